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

// The read under way for each store, joined by a second opening instead of reading twice; `premieres`
// is what it has shown first, and `suivants` who waits for it.
interface LectureEnCours {
  generation: number;
  chargees: Promise<Chargees>;
  premieres: Fiche[] | null;
  suivants: Set<(fiches: Fiche[]) => void>;
}
const enCours = new Map<string, LectureEnCours>();

/** Forgets what was read: the next opening reads the stores again (restore, samples, received data). */
export function oublierFichesChargees(table?: string): void {
  if (table === undefined) {
    cache.clear();
    enCours.clear();
  } else {
    cache.delete(table);
    enCours.delete(table);
  }
}

function lireChargees(table: string): LectureEnCours {
  const generation = generationStore(table);
  const lecture: LectureEnCours = {
    generation,
    premieres: null,
    suivants: new Set(),
    chargees: lireStoreComplet(table, (fiches) => {
      lecture.premieres = ordreChargement(fiches);
      for (const suivant of lecture.suivants) suivant(lecture.premieres);
    })
      .then((l) => {
        const toutes = ordreChargement(l.fiches);
        entretenirCopie(table, { ...l, fiches: toutes });
        const chargees = { generation, toutes, parMode: new Map<boolean, Fiche[]>() };
        if (generationStore(table) === generation || !cache.has(table)) cache.set(table, chargees);
        return chargees;
      })
      .finally(() => {
        if (enCours.get(table) === lecture) enCours.delete(table);
      }),
  };
  enCours.set(table, lecture);
  return lecture;
}

async function fichesChargees(table: string, premieres?: (fiches: Fiche[]) => void): Promise<Chargees> {
  const connues = cache.get(table);
  if (connues && connues.generation === generationStore(table)) return connues;
  // A read started before a later write would miss it: only a read of the same state is joined.
  let lecture = enCours.get(table);
  if (!lecture || lecture.generation !== generationStore(table)) lecture = lireChargees(table);
  if (premieres) {
    if (lecture.premieres) premieres(lecture.premieres);
    else lecture.suivants.add(premieres);
  }
  try {
    return await lecture.chargees;
  } finally {
    if (premieres) lecture.suivants.delete(premieres);
  }
}

/** The records kept in memory for a store and mode, without checking the store; null when none. */
export function fichesEnMemoire(table: string, modeFormation: boolean): Fiche[] | null {
  return cache.get(table)?.parMode.get(modeFormation) ?? null;
}

const duMode = (fiches: readonly Fiche[], modeFormation: boolean) =>
  fiches.filter((f) => Boolean(f.est_formation) === modeFormation);

/**
 * The records of a store for the current mode, most recently modified first. When the store has to
 * be read, `premieres` gets some of its newest records of the mode first, to be shown meanwhile.
 */
export async function lireFichesModule(
  table: string,
  modeFormation: boolean,
  premieres?: (fiches: Fiche[]) => void,
): Promise<Fiche[]> {
  const chargees = await fichesChargees(
    table,
    premieres && ((fiches) => premieres(duMode(fiches, modeFormation))),
  );
  let liste = chargees.parMode.get(modeFormation);
  if (!liste) {
    liste = duMode(chargees.toutes, modeFormation);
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
  const apres = (liste: Fiche[], nouvelles: Fiche[]) => nouvelles.concat(sansIds(liste, retires));
  chargees.toutes = apres(chargees.toutes, [...ajoutees]);
  for (const [mode, liste] of chargees.parMode) {
    const duMode = ajoutees.filter((f) => Boolean(f.est_formation) === mode);
    const nouvelle = apres(liste, duMode);
    reporterTris(module, liste, nouvelle, retires, duMode);
    chargees.parMode.set(mode, nouvelle);
  }
}
