// Version rule between two copies of the same records: a synchronisation package merged into the
// local stores, and the choice made in the conflict dialog.
import type { Fiche } from '../core/fiches';
import type { Conflit } from '../core/fusionVersions';
import { estFicheRecue } from '../core/mutationsRecues';

export { estFicheRecue, type Conflit };

export interface ResultatFusion {
  ajoutes: Record<string, unknown>[];
  remplaces: Record<string, unknown>[];
  conflits: Conflit[];
}

/** The record's version, 1 when it has none (the first save of any record is version 1). */
export function versionDe(fiche: Record<string, unknown>): number {
  const v = fiche.version_enregistrement;
  return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

/** The record's text without the fields every save renews, to tell a real difference from a re-save. */
function contenu(fiche: Record<string, unknown>): string {
  return JSON.stringify({ ...fiche, modifie_le: '', op_uuid: '' });
}

/**
 * Sorts incoming records against the local ones: unknown ids are added, newer versions replace,
 * a different content at the same version is a conflict, anything else is left alone.
 */
export function fusionnerPaquet(
  locaux: readonly Record<string, unknown>[],
  entrants: readonly unknown[],
  table: string,
): ResultatFusion {
  const parId = new Map(locaux.filter(estFicheRecue).map((f) => [f.id, f]));
  const resultat: ResultatFusion = { ajoutes: [], remplaces: [], conflits: [] };
  for (const distant of entrants) {
    if (!estFicheRecue(distant)) continue;
    const local = parId.get(distant.id);
    if (!local) resultat.ajoutes.push(distant);
    else if (versionDe(distant) > versionDe(local)) resultat.remplaces.push(distant);
    else if (versionDe(distant) === versionDe(local) && contenu(distant) !== contenu(local))
      resultat.conflits.push({ table, id: distant.id, local, distant, source: 'paquet' });
  }
  return resultat;
}

/** Adds conflicts to the open ones; a newer conflict of a record takes the place of the older one. */
export function ajouterConflits(ouverts: readonly Conflit[], nouveaux: readonly Conflit[]): Conflit[] {
  const cle = (c: Conflit) => `${c.table}|${c.id}`;
  const remplaces = new Set(nouveaux.map(cle));
  return [...ouverts.filter((c) => !remplaces.has(cle(c))), ...nouveaux];
}

export type ChoixConflit = 'local' | 'distant';

/** The record a resolution writes: the chosen side, one version above both, as a new operation. */
export function ficheResolue(
  conflit: Conflit,
  choix: ChoixConflit,
  opUuid: string,
  maintenant: string,
): Fiche {
  const version = Math.max(versionDe(conflit.local), versionDe(conflit.distant)) + 1;
  const choisie = choix === 'local' ? conflit.local : conflit.distant;
  return { ...choisie, version_enregistrement: version, op_uuid: opUuid, modifie_le: maintenant } as Fiche;
}
