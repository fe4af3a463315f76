// Two changes of the same record made from the same version: the fields only one side changed are
// merged, the same field changed differently on both sides is a conflict for the person to settle.
// Pure.
import type { DefinitionModule, ValeursFiche } from './catalogue';
import { CHAMPS_ENVELOPPE } from './controleFiche';

/** One record changed in two places; both versions go side by side in the conflict dialog. */
export interface Conflit {
  table: string;
  id: string;
  /** The record as this device has it (or as the person here typed it). */
  local: Record<string, unknown>;
  /** The other version: the package's, the phone's, or the one stored meanwhile. */
  distant: Record<string, unknown>;
  source: 'paquet' | 'wifi';
}

export interface IssueFusion {
  /** The values to write over `stockee`: those of `mienne` that the store did not change meanwhile. */
  valeurs: ValeursFiche;
  /** Fields changed differently on both sides, in the order of `mienne`. */
  conflits: string[];
}

/** Values compared as the person reads them: absent, null and empty text are the same. */
export function memeValeur(a: unknown, b: unknown): boolean {
  const texte = (v: unknown) =>
    v === undefined || v === null ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v);
  return texte(a) === texte(b);
}

const ENVELOPPE: ReadonlySet<string> = new Set(CHAMPS_ENVELOPPE);

/**
 * Merges `mienne` (a change made from `ancetre`) into `stockee` (a newer version of the same record).
 * Without an ancestor every field that differs counts as changed on both sides. Envelope and computed
 * fields are left out: the write works the latter out again.
 */
export function fusionnerVersions(
  module: DefinitionModule,
  ancetre: ValeursFiche | undefined,
  mienne: ValeursFiche,
  stockee: ValeursFiche,
): IssueFusion {
  const calcules = new Set(module.champs.filter((c) => c.type === 'calcule').map((c) => c.cle));
  const valeurs: ValeursFiche = {};
  const conflits: string[] = [];
  for (const [cle, v] of Object.entries(mienne)) {
    if (ENVELOPPE.has(cle) || calcules.has(cle)) continue;
    const s = stockee[cle];
    if (memeValeur(v, s)) valeurs[cle] = v;
    else if (ancetre && memeValeur(v, ancetre[cle])) continue;
    else if (ancetre && memeValeur(s, ancetre[cle])) valeurs[cle] = v;
    else conflits.push(cle);
  }
  return { valeurs, conflits };
}
