// Changes instead of everything: what the main device publishes since its last publish, and how a
// phone brings its copy up to date from the changes since the revision it holds.
import type { EtatSuivi } from '../core/listes/copieListe';
import { estTombstone } from '../core/tombstones';
import { estFicheRecue } from './fusion';
import { remplacerOuAjouter, type TablesCollaborateur } from './fileAttente';

/** The changes of one store: records written (whole) and ids deleted. */
export interface ChangementsTable {
  maj: Record<string, unknown>[];
  suppr: string[];
}

export type Changements = Record<string, ChangementsTable>;

/**
 * The ids written in a store since the write sequence `publie`, each once however often it was
 * written; null when they cannot all be known (notes dropped, a bulk write, a reset store), in
 * which case the whole store must be published.
 */
export function idsDepuis(
  publie: number,
  etat: EtatSuivi,
  groupes: ReadonlyMap<number, readonly string[]>,
): string[] | null {
  if (publie === etat.n) return [];
  if (publie > etat.n || publie < etat.base) return null;
  const ids = new Set<string>();
  for (let n = publie + 1; n <= etat.n; n += 1) {
    const groupe = groupes.get(n);
    if (!groupe) return null;
    for (const id of groupe) ids.add(id);
  }
  return [...ids];
}

/**
 * The changes of a store from the ids written and the records now stored under them (undefined for
 * a deleted one). Training records are never shared: one that replaced a shared record deletes it.
 */
export function changementsDeTable(
  ids: readonly string[],
  fiches: readonly (Record<string, unknown> | undefined)[],
): ChangementsTable {
  const changements: ChangementsTable = { maj: [], suppr: [] };
  ids.forEach((id, i) => {
    const fiche = fiches[i];
    if (fiche && fiche.est_formation !== true) changements.maj.push(fiche);
    else changements.suppr.push(id);
  });
  return changements;
}

export function changementsVides(changements: Changements): boolean {
  return Object.values(changements).every((c) => c.maj.length === 0 && c.suppr.length === 0);
}

/**
 * Reads the changes of an answer, keeping only well-formed entries of the stores the phone shows:
 * rows that `valable` accepts for their store, each with a text id (any record with one by default).
 */
export function lireChangements(
  valeur: unknown,
  tablesConnues: readonly string[],
  valable: (table: string) => (v: unknown) => boolean = () => estFicheRecue,
): Changements {
  const brut = (typeof valeur === 'object' && valeur !== null ? valeur : {}) as Record<string, unknown>;
  const changements: Changements = {};
  for (const table of tablesConnues) {
    const c = brut[table] as Partial<Record<keyof ChangementsTable, unknown>> | undefined;
    if (!c || typeof c !== 'object') continue;
    changements[table] = {
      maj: Array.isArray(c.maj) ? (c.maj.filter(valable(table)) as Record<string, unknown>[]) : [],
      suppr: Array.isArray(c.suppr) ? c.suppr.filter((id): id is string => typeof id === 'string') : [],
    };
  }
  return changements;
}

/** The phone's copy with the changes applied: a written record replaces its row, a deleted id goes. */
export function appliquerChangements(
  tables: TablesCollaborateur,
  changements: Changements,
): TablesCollaborateur {
  const resultat: TablesCollaborateur = { ...tables };
  for (const [table, c] of Object.entries(changements)) {
    const supprimes = new Set(c.suppr);
    let lignes = (resultat[table] ?? []).filter((l) => !supprimes.has(String(l.id)));
    if (c.maj.length > 20) {
      // Many records: one pass over the rows instead of one search per record.
      const parId = new Map(c.maj.filter(estFicheRecue).map((f) => [f.id, f]));
      lignes = lignes.map((l) => {
        const nouvelle = parId.get(String(l.id));
        if (nouvelle) parId.delete(String(l.id));
        return nouvelle ?? l;
      });
      lignes = [...[...parId.values()].reverse(), ...lignes];
    } else {
      for (const fiche of c.maj) if (estFicheRecue(fiche)) lignes = remplacerOuAjouter(lignes, fiche);
    }
    resultat[table] = lignes;
  }
  return resultat;
}

const cleTrace = (t: { table: string; id: string; deleted_at?: unknown }) =>
  `${t.table}|${t.id}|${String(t.deleted_at ?? '')}`;

/**
 * Adds to the changes the deletions of the received tombstones that the phone did not know yet
 * (a record deleted and written again since is in the changes' records, applied after).
 */
export function ajouterSuppressions(
  changements: Changements,
  connues: readonly unknown[],
  recues: readonly unknown[],
  tablesConnues: readonly string[],
): Changements {
  const deja = new Set(connues.filter(estTombstone).map(cleTrace));
  const resultat: Changements = { ...changements };
  for (const t of recues) {
    if (!estTombstone(t) || !tablesConnues.includes(t.table) || deja.has(cleTrace(t))) continue;
    const c = resultat[t.table] ?? { maj: [], suppr: [] };
    resultat[t.table] = { maj: c.maj, suppr: [...c.suppr, t.id] };
  }
  return resultat;
}
