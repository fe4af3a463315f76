// Loading a module's records for its list: every record of a store as last read or written here,
// checked against the store's write count, and this page's own writes brought into the kept lists
// and their sort orders without reading the store again. See README.md in this folder.
import { generationStore } from '../base';
import { moduleParTable, type ValeursFiche } from '../catalogue';
import type { Fiche } from '../fiches';
import { entretenirCopie, lireStoreComplet } from './lectureListe';
import { ordreChargement, reporterTris, sansIds } from './liste';

// Every record of a store as last read or written here, most recently modified first, and the same
// records split by training flag. The store's write count tells whether anything else wrote to it
// since (received changes, samples, restore, another tab); counting the records of a large store costs
// hundreds of milliseconds, so it is not asked. Lists are replaced, never changed in place, so a list
// seen by a screen stays as it was.
interface Chargees {
  generation: number;
  toutes: Fiche[];
  parMode: Map<boolean, Fiche[]>;
}
const cache = new Map<string, Chargees>();

/** Forgets what was read: the next opening reads the stores again (restore, samples, received data). */
export function oublierFichesChargees(table?: string): void {
  if (table === undefined) cache.clear();
  else cache.delete(table);
}

// The read of a store under way, so that two screens asking at the same count share it.
const enCours = new Map<string, { generation: number; lecture: Promise<Chargees> }>();

async function lireChargees(table: string, generation: number): Promise<Chargees> {
  const lecture = await lireStoreComplet(table);
  const toutes = ordreChargement(lecture.fiches);
  entretenirCopie(table, { ...lecture, fiches: toutes });
  const chargees = { generation, toutes, parMode: new Map<boolean, Fiche[]>() };
  cache.set(table, chargees);
  return chargees;
}

function fichesChargees(table: string): Promise<Chargees> {
  const generation = generationStore(table);
  const connues = cache.get(table);
  if (connues && connues.generation === generation) return Promise.resolve(connues);
  const attendue = enCours.get(table);
  if (attendue && attendue.generation === generation) return attendue.lecture;
  const lecture = lireChargees(table, generation).finally(() => {
    if (enCours.get(table)?.lecture === lecture) enCours.delete(table);
  });
  enCours.set(table, { generation, lecture });
  return lecture;
}

/** The records kept in memory for a store and mode, without checking the store; null when none. */
export function fichesEnMemoire(table: string, modeFormation: boolean): Fiche[] | null {
  return cache.get(table)?.parMode.get(modeFormation) ?? null;
}

/** The records of a store for the current mode, most recently modified first. */
export async function lireFichesModule(table: string, modeFormation: boolean): Promise<Fiche[]> {
  const chargees = await fichesChargees(table);
  let liste = chargees.parMode.get(modeFormation);
  if (!liste) {
    liste = chargees.toutes.filter((f) => Boolean(f.est_formation) === modeFormation);
    chargees.parMode.set(modeFormation, liste);
  }
  return liste;
}

/** The records received from the main device for a store: training records left out. */
export function fichesExternes(
  tables: Readonly<Record<string, readonly ValeursFiche[]>>,
  table: string,
  trier: boolean,
): ValeursFiche[] {
  const liste = (tables[table] ?? []).filter((f) => f.est_formation !== true);
  return trier ? ordreChargement(liste) : liste;
}

/**
 * Applies this page's own change to the kept lists: `retires` out, `ajoutees` (just written) in front
 * of their mode. When any other write reached the store meanwhile, the lists are dropped instead and
 * the next opening reads the store again.
 */
export function reporterChangement(
  table: string,
  retires: ReadonlySet<string>,
  ajoutees: readonly Fiche[],
): void {
  const chargees = cache.get(table);
  const module = moduleParTable(table);
  if (!chargees || !module) return;
  if (generationStore(table) !== chargees.generation + 1) {
    cache.delete(table);
    return;
  }
  chargees.generation += 1;
  const apres = (liste: Fiche[], nouvelles: Fiche[]) => {
    const nouvelle = sansIds(liste, retires);
    nouvelle.unshift(...nouvelles);
    return nouvelle;
  };
  chargees.toutes = apres(chargees.toutes, [...ajoutees]);
  for (const [mode, liste] of chargees.parMode) {
    const duMode = ajoutees.filter((f) => Boolean(f.est_formation) === mode);
    const nouvelle = apres(liste, duMode);
    reporterTris(module, liste, nouvelle, retires, duMode);
    chargees.parMode.set(mode, nouvelle);
  }
}
