// Reading a module store whole: through its list copy when one is usable (the copy, then the records
// written since), else record by record; and writing a fresh copy in the background when the store is
// large and has none, or when too many records changed since it was made.
//
// Every save holds "meta" in its transaction, so nothing here keeps "meta" long: the parts of a copy
// are read and written by small batches, one short transaction each (a copy's parts never change once
// written, and a part found missing means the copy was replaced meanwhile), and only the final steps,
// which bring the copy up to date or make it the store's copy, take the store's tracking in one
// transaction.
import { baseLocale } from '../base';
import {
  cleCopie,
  cleGroupe,
  clePartie,
  cleSuivi,
  copieUtilisable,
  decoderPartie,
  ECART_MAX,
  ECART_RECOPIE,
  encoderPartie,
  finPrefixe,
  FICHES_PAR_PARTIE,
  PARTIES_PAR_LOT,
  prefixeCopie,
  prefixeGroupes,
  prefixeParties,
  recomposer,
  SEUIL_COPIE,
  type EnteteCopie,
  type EtatSuivi,
} from './copieListe';
import type { Fiche } from '../fiches';
import { nouvelUuid } from '../temps';

export interface LectureStore {
  fiches: Fiche[];
  /** Write sequence of the store when it was read. */
  sequence: number;
  /** Records read again on top of the copy, or null when the store was read record by record. */
  ecart: number | null;
}

interface Entree {
  cle: string;
  valeur: unknown;
}

const meta = () => baseLocale().table<Entree, string>('meta');

async function valeurMeta<T>(cle: string): Promise<T | undefined> {
  return (await meta().get(cle))?.valeur as T | undefined;
}

const entreesPrefixe = (prefixe: string) => meta().where('cle').between(prefixe, finPrefixe(prefixe));

/**
 * The records of a copy, batch after batch (the next is fetched while one is unpacked); null when a
 * part is gone. The copy is in loading order: `premieres` gets the first batch, the newest records.
 */
async function lireCopie(
  table: string,
  entete: EnteteCopie,
  premieres?: (fiches: Fiche[]) => void,
): Promise<Fiche[] | null> {
  const lot = (debut: number) =>
    meta().bulkGet(
      Array.from({ length: Math.min(PARTIES_PAR_LOT, entete.parties - debut) }, (_, k) =>
        clePartie(table, entete.marque, debut + k),
      ),
    );
  const fiches: Fiche[] = [];
  let suivant = lot(0);
  for (let debut = 0; debut < entete.parties; debut += PARTIES_PAR_LOT) {
    const entrees = await suivant;
    if (debut + PARTIES_PAR_LOT < entete.parties) suivant = lot(debut + PARTIES_PAR_LOT);
    for (const entree of entrees) {
      if (typeof entree?.valeur !== 'string') return null;
      for (const f of decoderPartie<Fiche>(entree.valeur)) fiches.push(f);
    }
    if (debut === 0) premieres?.(fiches.slice());
  }
  return fiches;
}

/** Records shown first when a store without a usable copy is read: the newest created. */
export const PREMIERES_FICHES = 1000;
/** Records read per transaction when a store is read record by record. */
const FICHES_PAR_LECTURE = 5000;

/**
 * The records of a store read directly. For a screen (`premieres` given): the newest created records
 * first, then every record by short transactions in key order, so that the page it shows stays
 * free between them; else in one go.
 */
async function lireFiches(table: string, premieres?: (fiches: Fiche[]) => void): Promise<Fiche[]> {
  const store = baseLocale().table<Fiche, string>(table);
  if (!premieres) return store.toArray();
  const recentes = await store.orderBy('cree_le').reverse().limit(PREMIERES_FICHES).toArray();
  // A small store is read whole by then (the count tells, records without a creation instant included).
  if (recentes.length < PREMIERES_FICHES && (await store.count()) === recentes.length) return recentes;
  premieres(recentes);
  const fiches: Fiche[] = [];
  for (let derniere: string | null = null; ;) {
    const lot: Fiche[] = await (derniere === null ? store.orderBy(':id') : store.where(':id').above(derniere))
      .limit(FICHES_PAR_LECTURE)
      .toArray();
    for (const f of lot) fiches.push(f);
    if (lot.length < FICHES_PAR_LECTURE) return fiches;
    derniere = lot[lot.length - 1]!.id;
  }
}

/**
 * Every record of a module store, in no particular order, with the store's write sequence. Read by
 * short steps; `premieres`, when given, gets some of the newest records first, for a screen to show
 * while the rest is read.
 */
export async function lireStoreComplet(
  table: string,
  premieres?: (fiches: Fiche[]) => void,
): Promise<LectureStore> {
  const base = baseLocale();
  const entete = await valeurMeta<EnteteCopie>(cleCopie(table));
  const copiees = entete ? await lireCopie(table, entete, premieres) : null;
  if (entete && copiees) {
    // The records written since the copy was made, read in the same transaction as the tracking.
    const depuis = await base.transaction('r', [table, 'meta'], async () => {
      const etat = await valeurMeta<EtatSuivi>(cleSuivi(table));
      if (!copieUtilisable(entete, etat)) return null;
      const groupes = await meta()
        .where('cle')
        .between(cleGroupe(table, entete.sequence + 1), finPrefixe(prefixeGroupes(table)))
        .toArray();
      const changees = new Set(groupes.flatMap((g) => g.valeur as string[]));
      if (changees.size > ECART_MAX) return null;
      const relues = await base.table<Fiche, string>(table).bulkGet([...changees]);
      return { sequence: etat!.n, changees, relues };
    });
    if (depuis)
      return {
        fiches: recomposer(copiees, depuis.changees, depuis.relues),
        sequence: depuis.sequence,
        ecart: depuis.changees.size,
      };
  }
  // The sequence is read before the records: a write it misses is in the records and will be read
  // again from the store at the next use of a copy made from them, which is harmless. The records
  // are read by several transactions: a write between two of them is after the sequence too.
  const etat = await valeurMeta<EtatSuivi>(cleSuivi(table));
  return {
    fiches: await lireFiches(table, copiees ? undefined : premieres),
    sequence: etat?.n ?? 0,
    ecart: null,
  };
}

let copiesEnCours: Promise<unknown> = Promise.resolve();

/** Settles once the copies asked for so far are written (or given up). */
export function copiesTerminees(): Promise<unknown> {
  return copiesEnCours;
}

/**
 * After a whole read: writes a fresh copy of what was read when it is worth it. `lecture.fiches` is
 * kept in the order given, so hand it sorted as the lists want it.
 */
export function entretenirCopie(table: string, lecture: LectureStore): void {
  const utile =
    lecture.ecart === null ? lecture.fiches.length >= SEUIL_COPIE : lecture.ecart >= ECART_RECOPIE;
  if (!utile) return;
  copiesEnCours = copiesEnCours
    .then(() => ecrireCopie(table, lecture.fiches, lecture.sequence))
    .catch((e: unknown) => console.warn(`Copie de liste « ${table} » non écrite :`, e));
}

const pause = () => new Promise((ok) => setTimeout(ok, 0));

/**
 * Writes the copy of `fiches`, read at write sequence `sequence`, one batch of parts at a time with a
 * pause between batches so that the page stays responsive; false when it was not kept.
 */
export async function ecrireCopie(
  table: string,
  fiches: readonly Fiche[],
  sequence: number,
): Promise<boolean> {
  const marque = nouvelUuid();
  let parties = 0;
  let complete = true;
  const parLot = FICHES_PAR_PARTIE * PARTIES_PAR_LOT;
  for (let i = 0; i < fiches.length && complete; i += parLot) {
    await pause();
    const entrees: Entree[] = [];
    for (let j = i; j < Math.min(fiches.length, i + parLot) && complete; j += FICHES_PAR_PARTIE) {
      const texte = encoderPartie(fiches.slice(j, j + FICHES_PAR_PARTIE));
      if (texte === null) complete = false;
      else entrees.push({ cle: clePartie(table, marque, parties++), valeur: texte });
    }
    await meta().bulkPut(entrees);
  }
  return baseLocale().transaction('rw', ['meta'], async () => {
    const etat = (await valeurMeta<EtatSuivi>(cleSuivi(table))) ?? { n: 0, base: 0 };
    const ancienne = await valeurMeta<EnteteCopie>(cleCopie(table));
    const cles = await entreesPrefixe(prefixeParties(table)).primaryKeys();
    const gardee =
      complete &&
      // Another page's copy, written meanwhile, may have taken parts of this one away.
      cles.filter((c) => c.startsWith(prefixeCopie(table, marque))).length === parties &&
      // Writes made since the read must all be noted, or the copy could never be brought up to date.
      etat.base <= sequence &&
      sequence <= etat.n &&
      !(ancienne && copieUtilisable(ancienne, etat) && ancienne.sequence >= sequence);
    // Only the parts of the store's copy stay: those of replaced or abandoned copies go.
    const restent = gardee ? marque : ancienne?.marque;
    await meta().bulkDelete(
      cles.filter((c) => restent === undefined || !c.startsWith(prefixeCopie(table, restent))),
    );
    if (!gardee) return false;
    const entete: EnteteCopie = { marque, sequence, parties, nombre: fiches.length };
    await meta().put({ cle: cleCopie(table), valeur: entete });
    await meta().where('cle').between(prefixeGroupes(table), cleGroupe(table, sequence), true, true).delete();
    await meta().put({
      cle: cleSuivi(table),
      valeur: { n: etat.n, base: sequence, marque } satisfies EtatSuivi,
    });
    return true;
  });
}
