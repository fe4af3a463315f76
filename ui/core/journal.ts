// The audit journal: append-only entries, each chained to the previous one with SHA-256.
import Dexie from 'dexie';
import { baseLocale } from './base';
import { sha256Hex } from './empreinte';
import { instantSuivant, nouvelUuid } from './temps';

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

/**
 * Appends several entries inside the caller's read-write transaction over "journal", chained in
 * order after the last one: the chain is worked out in memory (one wait for all the digests) and the
 * entries are added at once. The digests are awaited with Dexie.waitFor so that the transaction
 * stays alive meanwhile.
 */
export async function ajouterJournauxDansTransaction(
  demandees: readonly EntreeDemandee[],
): Promise<EntreeJournal[]> {
  if (demandees.length === 0) return [];
  const table = tableJournal();
  const dernier = await table.orderBy('horodatage').last();
  const chainer = async () => {
    const entrees: EntreeJournal[] = [];
    let precedente = dernier;
    for (const d of demandees) {
      const sansHash = {
        id: nouvelUuid(),
        horodatage: instantSuivant(new Date(), precedente?.horodatage),
        ...d,
        hash_precedent: precedente?.hash_courant ?? HASH_INITIAL,
      };
      precedente = { ...sansHash, hash_courant: await sha256Hex(contenuChaine(sansHash)) };
      entrees.push(precedente);
    }
    return entrees;
  };
  const entrees = await Dexie.waitFor(chainer());
  await table.bulkAdd(entrees);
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

/** Checks every entry in chain order; reports the position of the first one that fails. */
export async function verifierJournal(): Promise<ResultatVerification> {
  const entrees = await tableJournal().orderBy('horodatage').toArray();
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
