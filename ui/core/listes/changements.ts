// What changed in the module stores since a write sequence, from the write notes (suiviEcritures.ts):
// the sharing cycle publishes those records instead of every record.
import { baseLocale } from '../base';
import type { Fiche } from '../fiches';
import { cleGroupe, cleSuivi, type EtatSuivi } from './copieListe';

interface Entree {
  cle: string;
  valeur: unknown;
}

const meta = () => baseLocale().table<Entree, string>('meta');

const ETAT_VIDE: EtatSuivi = { n: 0, base: 0 };

/** The tracking state of each store (its last write sequence), in one short read. */
export async function lireEtatsSuivi(tables: readonly string[]): Promise<Record<string, EtatSuivi>> {
  const entrees = await meta().bulkGet(tables.map(cleSuivi));
  return Object.fromEntries(tables.map((t, i) => [t, (entrees[i]?.valeur as EtatSuivi) ?? ETAT_VIDE]));
}

/**
 * The ids noted for each write of the store after sequence `apres`, with the tracking state they
 * were read with; no notes when `apres` is outside what is still noted.
 */
export async function lireNotesDepuis(
  table: string,
  apres: number,
): Promise<{ etat: EtatSuivi; groupes: Map<number, string[]> }> {
  return baseLocale().transaction('r', 'meta', async () => {
    const etat = ((await meta().get(cleSuivi(table)))?.valeur as EtatSuivi | undefined) ?? ETAT_VIDE;
    const groupes = new Map<number, string[]>();
    if (apres < etat.base || apres >= etat.n) return { etat, groupes };
    const entrees = await meta()
      .where('cle')
      .between(cleGroupe(table, apres + 1), cleGroupe(table, etat.n), true, true)
      .toArray();
    for (const e of entrees) {
      const sequence = Number(e.cle.slice(e.cle.lastIndexOf(':') + 1));
      if (Array.isArray(e.valeur)) groupes.set(sequence, e.valeur as string[]);
    }
    return { etat, groupes };
  });
}

/** The records stored under these ids, in their order (undefined for an id no longer stored). */
export function lireFichesParIds(table: string, ids: readonly string[]): Promise<(Fiche | undefined)[]> {
  return baseLocale()
    .table<Fiche, string>(table)
    .bulkGet([...ids]);
}
