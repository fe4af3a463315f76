// Rebuilding the day totals from the stores, for a database that never had them or after a clear.
// Three years of records take seconds to read, so the rebuild reads each store in key order by short
// reads, a few in each transaction, and adds them up in memory; the page paints and answers between
// two reads. Each transaction also writes how far it has read into the state entry: a write made
// meanwhile goes into the stored totals only for a record already read (see `compteDansTotaux`), so
// the sum of the stored entries and of what the rebuild added up is exact when it ends. The last step
// adds them together in one transaction and marks the totals as kept.
//
// One rebuild at a time per page. Another page finding one under way waits for it, and takes it over
// when it has stopped moving (its page was closed); a rebuild whose state was taken over or reset by a
// clear starts again.
import { baseLocale } from './base';
import type { ValeursFiche } from './catalogue';
import { nouvelUuid } from './temps';
import { pause } from './tranches';
import {
  additionner,
  CLE_ETAT_TOTAUX,
  cleTotaux,
  porterFiches,
  PREFIXE_TOTAUX,
  STORES_TOTALISES,
  type EtatTotaux,
  type Reconstruction,
  type TotauxJour,
} from './totauxJour';

/**
 * How the rebuild cuts its work. A read of `fichesParLecture` records keeps the page's share (the
 * records' values made from what the database sends, then added up) within tens of milliseconds even
 * on a busy machine; the page paints between two reads. A transaction makes `lecturesParTransaction`
 * reads, so that its commit, which waits for the disk, is paid a few times rather than at each read,
 * and a save waits for one of them at most (about a second). The end writes the days by
 * `joursParEcriture` (a day's entry holds its dishes, a few kilobytes).
 */
export const REGLAGES_RECONSTRUCTION = {
  fichesParLecture: 2000,
  lecturesParTransaction: 10,
  joursParEcriture: 100,
};
/**
 * A rebuild that has not moved for this long was left by a closed page. One transaction of a live one
 * takes a second or two on a busy machine, longer when it waits for the start-up's reading of a store.
 */
export const DELAI_ABANDON_MS = 10_000;
const ATTENTE_MS = 250;

/** How far a rebuild is, from 0 to 1. */
export type AvancementTotaux = (fraction: number) => void;

interface Entree {
  cle: string;
  valeur: unknown;
}

const meta = () => baseLocale().table<Entree, string>('meta');
const fiches = (table: string) => baseLocale().table<ValeursFiche, string>(table);
// Day keys are "totaux_jour_" then a year's digit: the state entry ("…_etat") is not among them.
const jours = () => meta().where('cle').between(`${PREFIXE_TOTAUX}0`, `${PREFIXE_TOTAUX}:`);

async function lireEtat(): Promise<EtatTotaux | undefined> {
  return (await meta().get(CLE_ETAT_TOTAUX))?.valeur as EtatTotaux | undefined;
}

function ecrireEtat(etat: EtatTotaux): Promise<string> {
  return meta().put({ cle: CLE_ETAT_TOTAUX, valeur: etat });
}

/** Whether the day totals are kept up to date (no rebuild needed). */
export async function totauxTenus(): Promise<boolean> {
  return (await lireEtat())?.valide === true;
}

type Depart = 'fait' | 'attendre' | Reconstruction;

/** Starts a rebuild of this page unless the totals are kept or a live one runs elsewhere. */
function demarrer(): Promise<Depart> {
  return baseLocale().transaction('rw', ['meta'], async (): Promise<Depart> => {
    const etat = await lireEtat();
    if (etat?.valide === true) return 'fait';
    const autre = etat?.reconstruction;
    if (autre && Date.now() - autre.vu < DELAI_ABANDON_MS) return 'attendre';
    const r: Reconstruction = { marque: nouvelUuid(), etape: 0, apres: null, vu: Date.now() };
    await jours().delete();
    await ecrireEtat({ valide: false, reconstruction: r });
    return r;
  });
}

/**
 * Reads on in the store the rebuild is at, adds what it reads to `parJour` and moves the state on;
 * false when the rebuild was reset or taken over.
 */
function tranche(
  r: Reconstruction,
  parJour: Map<string, TotauxJour>,
  lues: (n: number) => void,
): Promise<boolean> {
  const table = STORES_TOTALISES[r.etape]!;
  const { fichesParLecture, lecturesParTransaction } = REGLAGES_RECONSTRUCTION;
  return baseLocale().transaction('rw', [table, 'meta'], async () => {
    if ((await lireEtat())?.reconstruction?.marque !== r.marque) return false;
    for (let k = 0; k < lecturesParTransaction; k++) {
      const lot = await (
        r.apres === null ? fiches(table).orderBy(':id') : fiches(table).where(':id').above(r.apres)
      )
        .limit(fichesParLecture)
        .toArray();
      porterFiches(parJour, table, lot, 1);
      lues(lot.length);
      if (lot.length < fichesParLecture) {
        r.etape += 1;
        r.apres = null;
        break;
      }
      r.apres = String(lot.at(-1)!.id);
    }
    r.vu = Date.now();
    await ecrireEtat({ valide: false, reconstruction: r });
    return true;
  });
}

/**
 * Adds what the rebuild read to what the writes made meanwhile left, and keeps the totals from now on;
 * false when the rebuild was reset or taken over.
 */
function terminer(r: Reconstruction, parJour: Map<string, TotauxJour>): Promise<boolean> {
  const tous = [...parJour.keys()];
  const { joursParEcriture } = REGLAGES_RECONSTRUCTION;
  return baseLocale().transaction('rw', ['meta'], async () => {
    if ((await lireEtat())?.reconstruction?.marque !== r.marque) return false;
    for (let i = 0; i < tous.length; i += joursParEcriture) {
      const cles = tous.slice(i, i + joursParEcriture).map(cleTotaux);
      const ecrites = await meta().bulkGet(cles);
      await meta().bulkPut(
        cles.map((cle, k) => {
          const lu = parJour.get(tous[i + k]!)!;
          const ecrite = ecrites[k]?.valeur as TotauxJour | undefined;
          return { cle, valeur: ecrite ? additionner(ecrite, lu) : lu };
        }),
      );
    }
    await ecrireEtat({ valide: true });
    return true;
  });
}

/** One rebuild by this page, to its end; false when it was reset or taken over on the way. */
async function reconstruire(r: Reconstruction, avancer: AvancementTotaux): Promise<boolean> {
  const parJour = new Map<string, TotauxJour>();
  let total = 0;
  void Promise.all(STORES_TOTALISES.map((t) => fiches(t).count())).then(
    (n) => (total = n.reduce((a, b) => a + b, 0)),
    () => undefined,
  );
  let lues = 0;
  const compter = (n: number) => {
    lues += n;
    if (total > 0) avancer(Math.min(0.99, lues / total));
  };
  avancer(0);
  while (r.etape < STORES_TOTALISES.length) {
    if (!(await tranche(r, parJour, compter))) return false;
    await pause();
  }
  if (!(await terminer(r, parJour))) return false;
  avancer(1);
  return true;
}

async function jusquATenus(avancer: AvancementTotaux): Promise<void> {
  for (;;) {
    const depart = await demarrer();
    if (depart === 'fait') return;
    if (depart === 'attendre') await new Promise((ok) => setTimeout(ok, ATTENTE_MS));
    else if (await reconstruire(depart, avancer)) return;
  }
}

let enCours: Promise<void> | null = null;
const suiveurs = new Set<AvancementTotaux>();
let dernier = 0;

/**
 * Makes the day totals match the stores (a rebuild when they are not kept); resolves once they are.
 * `avancement` hears how far the rebuild is while it runs. Several callers share one rebuild.
 */
export async function reconstruireTotaux(avancement?: AvancementTotaux): Promise<void> {
  // Most of the time they are kept: one read, without waiting for the writers of "meta".
  if (!enCours && (await totauxTenus())) return;
  if (avancement) {
    suiveurs.add(avancement);
    if (enCours) avancement(dernier);
  }
  enCours ??= jusquATenus((f) => {
    dernier = f;
    for (const s of suiveurs) s(f);
  }).finally(() => {
    enCours = null;
    dernier = 0;
  });
  try {
    await enCours;
  } finally {
    if (avancement) suiveurs.delete(avancement);
  }
}
