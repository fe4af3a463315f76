// The audit journal: append-only entries, each chained to the previous one with SHA-256.
import Dexie from 'dexie';
import { baseLocale } from './base';
import { attendre, derouler, type Etape } from './etapes';
import { sha256Hex, sha256HexImmediat } from './empreinte';
import { instantSuivant, nouvelUuid } from './temps';
import { creerCedeur, ecrireParTranches } from './tranches';

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface ResultatVerification {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

export const HASH_INITIAL = '0'.repeat(64);

/** Entries shown by the journal screen. */
export const ENTREES_AFFICHEES = 80;

/** The text whose digest is an entry's hash: its fields joined by "|" in chain order, unescaped. */
export function contenuChaine(e: Omit<EntreeJournal, 'id' | 'hash_courant'>): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

let fileJournal: Promise<unknown> = Promise.resolve();

/**
 * Runs the operations that append to the journal one after the other, so that two appends never
 * read the same predecessor. An operation run here must not wait for another one queued here.
 */
export function enFileJournal<T>(operation: () => PromiseLike<T>): Promise<T> {
  const resultat = fileJournal.then(() => operation());
  fileJournal = resultat.catch(() => undefined);
  return resultat;
}

function tableJournal() {
  return baseLocale().table<EntreeJournal, string>('journal');
}

/**
 * Appends an entry inside the caller's read-write transaction over "journal": reads the last entry,
 * chains to it, adds the new one.
 */
export async function ajouterJournalDansTransaction(
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const [entree] = await ajouterJournauxDansTransaction([{ utilisateur, action, cible, details }]);
  return entree!;
}

/** What an entry says, before it is dated and chained. */
export type EntreeDemandee = Pick<EntreeJournal, 'utilisateur' | 'action' | 'cible' | 'details'>;

type Tete = Pick<EntreeJournal, 'id' | 'horodatage' | 'hash_courant'>;

/**
 * The last entry this page appended, as far as it knows: the next chain can be worked out after it
 * before its transaction opens. It is only a guess (another tab may append, a transaction may fail):
 * the transaction reads the real last entry and uses a prepared chain only when it follows that one.
 */
let teteConnue: Tete | undefined;

/** The next entry of the chain after `precedente`, its digest worked out at once. */
function chainerUne(d: EntreeDemandee, precedente: Tete | undefined): EntreeJournal {
  const sansHash = {
    id: nouvelUuid(),
    horodatage: instantSuivant(new Date(), precedente?.horodatage),
    ...d,
    hash_precedent: precedente?.hash_courant ?? HASH_INITIAL,
  };
  return { ...sansHash, hash_courant: sha256HexImmediat(contenuChaine(sansHash)) };
}

/** The entries chained in order after `precedente`, in one step. */
function chainer(demandees: readonly EntreeDemandee[], precedente: Tete | undefined): EntreeJournal[] {
  const entrees: EntreeJournal[] = [];
  for (const d of demandees) {
    const entree = chainerUne(d, precedente);
    entrees.push(entree);
    precedente = entree;
  }
  return entrees;
}

/** Entries chained per step of `preparerJournaux`, between which the page gets its turn. */
const ENTREES_PAR_ETAPE = 200;

/** Entries chained ahead of the transaction that will add them. */
export interface JournauxPrepares {
  apres: Tete | undefined;
  entrees: EntreeJournal[];
}

/**
 * Works the chain of the given entries out before their transaction, after the last entry this page
 * knows (read once when it knows none). Called from the journal's queue, right before the
 * transaction, the page answering between slices of a long chain.
 */
export async function preparerJournaux(demandees: readonly EntreeDemandee[]): Promise<JournauxPrepares> {
  teteConnue ??= await tableJournal().orderBy('horodatage').last();
  const apres = teteConnue;
  const entrees: EntreeJournal[] = [];
  const cede = creerCedeur();
  for (let debut = 0; debut < demandees.length; debut += ENTREES_PAR_ETAPE) {
    entrees.push(...chainer(demandees.slice(debut, debut + ENTREES_PAR_ETAPE), entrees.at(-1) ?? apres));
    await cede();
  }
  return { apres, entrees };
}

function memeTete(a: Tete | undefined, b: Tete | undefined): boolean {
  return a?.id === b?.id && a?.hash_courant === b?.hash_courant;
}

function memesDemandes(preparees: readonly EntreeJournal[], demandees: readonly EntreeDemandee[]): boolean {
  return (
    preparees.length === demandees.length &&
    demandees.every((d, i) => {
      const p = preparees[i]!;
      return (
        p.utilisateur === d.utilisateur &&
        p.action === d.action &&
        p.cible === d.cible &&
        p.details === d.details
      );
    })
  );
}

/**
 * The database transaction under way, shared by a transaction and those opened inside it (which all
 * write through the same one), or undefined outside any.
 */
export function transactionEnCours(): object | undefined {
  const transaction = Dexie.currentTransaction;
  return transaction ? (transaction.idbtrans ?? transaction) : undefined;
}

/** The last entry each transaction under way appended: the head its later appends follow. */
const ajouteesParTransaction = new WeakMap<object, Tete>();

/** The transactions under way that have started appending. */
const commencesParTransaction = new WeakSet<object>();

/** The journal's last entry as each transaction under way read it. */
const dernieresParTransaction = new WeakMap<object, DerniereEntree>();

/** The journal's last entry, read inside the caller's transaction. */
export type DerniereEntree = PromiseLike<Tete | undefined>;

/**
 * Asks for the journal's last entry inside the caller's transaction over "journal", to be handed to
 * `ajouterJournauxDansTransaction`: asked as the transaction opens, it is read while the transaction's
 * other requests are, instead of after them.
 */
export function lireDerniereEntree(): DerniereEntree {
  // Read once per transaction: its later appends follow the entries it added itself (below).
  const transaction = transactionEnCours();
  const connue = transaction && dernieresParTransaction.get(transaction);
  if (connue) return connue;
  const lecture = tableJournal().orderBy('horodatage').last();
  // A transaction that fails before the entry is added aborts this read too: that failure is what
  // the caller hears.
  lecture.catch(() => undefined);
  if (transaction) dernieresParTransaction.set(transaction, lecture);
  return lecture;
}

/**
 * Thrown when a chain prepared ahead and sent with the transaction's first requests did not follow the
 * real last entry (another tab appended meanwhile): the transaction is given up, nothing of it is
 * written, and the caller runs it again without a prepared chain.
 */
export class ChaineDepassee extends Error {
  constructor() {
    super("Le journal a changé pendant l'enregistrement.");
  }
}

/**
 * Appends several entries inside the caller's read-write transaction over "journal", chained in
 * order after the last one (`dernier`, read at once when not given), and adds them at once. A chain
 * prepared ahead (`preparerJournaux`) that says exactly the same is added at once, beside the read of
 * the last entry, which then checks that it follows it (`ChaineDepassee` otherwise); without one, the
 * chain is worked out after that read, in one step (the transaction cannot wait for anything but its
 * own requests). `avancer` hears how many entries each added slice held.
 */
export function ajouterJournauxDansTransaction(
  demandees: readonly EntreeDemandee[],
  preparees?: JournauxPrepares,
  derniere: DerniereEntree = lireDerniereEntree(),
  avancer?: (nombre: number) => void,
): Promise<EntreeJournal[]> {
  if (demandees.length === 0) return Dexie.Promise.resolve([]);
  return derouler(etapesAjout(demandees, preparees, derniere, avancer));
}

function* etapesAjout(
  demandees: readonly EntreeDemandee[],
  preparees: JournauxPrepares | undefined,
  derniere: DerniereEntree,
  avancer?: (nombre: number) => void,
): Etape<EntreeJournal[]> {
  const table = tableJournal();
  const transaction = transactionEnCours();
  // The chain after `apres`, noted at once as the transaction's head: an append started beside this
  // one and chained after it follows it.
  const chainerApres = (apres: Tete | undefined): EntreeJournal[] => {
    const entrees =
      preparees && memeTete(preparees.apres, apres) && memesDemandes(preparees.entrees, demandees)
        ? preparees.entrees
        : chainer(demandees, apres);
    if (transaction) ajouteesParTransaction.set(transaction, entrees[entrees.length - 1]!);
    return entrees;
  };
  // An entry appended earlier in this transaction (a stock movement's, before its record's) is the
  // head, whenever the last entry was read. The transaction's first append guesses that a prepared
  // chain follows the entry this page appended last, which is checked below; a later one started
  // before the earlier ones were chained waits for them.
  const ajoutee = transaction && ajouteesParTransaction.get(transaction);
  const premier = transaction !== undefined && !commencesParTransaction.has(transaction);
  if (transaction && premier) {
    commencesParTransaction.add(transaction);
    // The head this page knows is only what a completed transaction left.
    (transaction as Partial<IDBTransaction>).addEventListener?.('abort', () => (teteConnue = undefined));
  }
  const supposee =
    premier && preparees && memesDemandes(preparees.entrees, demandees) ? preparees : undefined;
  let entrees: EntreeJournal[];
  if (supposee) entrees = chainerApres(supposee.apres);
  else if (ajoutee) entrees = chainerApres(ajoutee);
  else {
    const lue = yield* attendre(derniere);
    entrees = chainerApres((transaction && ajouteesParTransaction.get(transaction)) ?? lue);
  }
  const ajout = ecrireParTranches(entrees, (tranche) => table.bulkAdd(tranche), avancer);
  const tete = entrees[entrees.length - 1]!;
  if (supposee && !memeTete(supposee.apres, yield* attendre(derniere))) {
    teteConnue = undefined;
    // The transaction is given up: its add fails with it, which nobody waits for.
    ajout.catch(() => undefined);
    throw new ChaineDepassee();
  }
  yield ajout;
  // Appends of one transaction may finish in any order: the head is the transaction's last entry.
  teteConnue = (transaction && ajouteesParTransaction.get(transaction)) ?? tete;
  return entrees;
}

/** Appends one entry in its own short transaction, after any append already under way. */
export function ajouterJournal(
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  return enFileJournal(() =>
    baseLocale().transaction('rw', 'journal', () =>
      ajouterJournalDansTransaction(utilisateur, action, cible, details),
    ),
  );
}

/**
 * Every entry in chain order: the order of the "horodatage" index (instant, then id), sorted here
 * from one read of the store, which is several times quicker than reading through the index. An
 * entry whose instant is not text (never written by this journal) falls back on the index itself.
 */
async function entreesDansLOrdre(): Promise<EntreeJournal[]> {
  const entrees = await tableJournal().toArray();
  if (!entrees.every((e) => typeof e.horodatage === 'string')) {
    return tableJournal().orderBy('horodatage').toArray();
  }
  const avant = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  return entrees.sort((a, b) => avant(a.horodatage, b.horodatage) || avant(a.id, b.id));
}

/** Checks every entry in chain order; reports the position of the first one that fails. */
export async function verifierJournal(): Promise<ResultatVerification> {
  const entrees = await entreesDansLOrdre();
  // Every input is known: the digests are all asked at once and worked out side by side.
  const empreintes = await Promise.all(entrees.map((e) => sha256Hex(contenuChaine(e))));
  let attendu = HASH_INITIAL;
  for (const [i, e] of entrees.entries()) {
    if (e.hash_precedent !== attendu || empreintes[i] !== e.hash_courant) {
      return { intact: false, total: entrees.length, anomalieIndex: i };
    }
    attendu = e.hash_courant;
  }
  return { intact: true, total: entrees.length };
}

/** The most recent entries, newest first. */
export function lireDernieresEntrees(nombre = ENTREES_AFFICHEES): Promise<EntreeJournal[]> {
  return tableJournal().orderBy('horodatage').reverse().limit(nombre).toArray();
}
