// Database middleware noting every write to a module store, in the write's own transaction, so that
// the list copies (copieListe.ts) can tell exactly which records changed since they were made,
// whatever wrote them: a save, a delete, samples, a restore, received changes or another tab. The
// stock movements are noted the same way, for the sharing cycle to publish only the new ones. It also
// notes which stores received training records, for the dashboard's counts.
import type {
  DBCore,
  DBCoreKeyRange,
  DBCoreMutateRequest,
  DBCoreTable,
  DBCoreTransaction,
  Middleware,
} from 'dexie';
import { estTableModule } from '../catalogue';
import { TABLE_MOUVEMENTS } from '../stocks/regles';
import {
  cleGroupe,
  cleSuivi,
  ECART_MAX,
  finPrefixe,
  GROUPES_MAX,
  prefixeGroupes,
  type EtatSuivi,
} from './copieListe';

const META = 'meta';

/** The stores whose writes are noted. */
const estSuivie = (table: string): boolean => estTableModule(table) || table === TABLE_MOUVEMENTS;

/** The ids a write touches, or null when it cannot be noted one by one (a range, too many records). */
function idsTouches(requete: DBCoreMutateRequest): string[] | null {
  if (requete.type === 'deleteRange' || ('criteria' in requete && requete.criteria)) return null;
  const cles: unknown[] =
    requete.type === 'delete'
      ? requete.keys
      : (requete.keys ?? requete.values.map((v) => (v as { id?: unknown } | null)?.id));
  if (cles.length > ECART_MAX || !cles.every((c) => typeof c === 'string')) return null;
  return cles as string[];
}

function plage(debut: string, fin: string): DBCoreKeyRange {
  // 2 is Dexie's range type "Range" (a const enum that isolated modules cannot name).
  return { type: 2 as DBCoreKeyRange['type'], lower: debut, upper: fin };
}

/** The tracking state of `table`, read inside the transaction. */
function lireEtat(meta: DBCoreTable, trans: DBCoreTransaction, table: string): Promise<EtatSuivi> {
  const lue = meta.get({ trans, key: cleSuivi(table) }) as Promise<{ valeur?: EtatSuivi } | undefined>;
  return lue.then((entree) => entree?.valeur ?? { n: 0, base: 0 });
}

/**
 * Notes one write after `etat` and gives the new state at once. The writes of the notes are not
 * awaited, so that a save waits for no extra round trip; one that fails aborts the transaction, and
 * the save with it.
 */
function noterEcriture(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  table: string,
  etat: EtatSuivi,
  ids: string[] | null,
): EtatSuivi {
  const echec = () => trans.abort();
  const n = etat.n + 1;
  let base = etat.base;
  const valeurs: { cle: string; valeur: unknown }[] = [];
  if (ids === null) {
    base = n;
    const prefixe = prefixeGroupes(table);
    meta.mutate({ type: 'deleteRange', trans, range: plage(prefixe, finPrefixe(prefixe)) }).catch(echec);
  } else {
    valeurs.push({ cle: cleGroupe(table, n), valeur: ids });
    if (n - base > GROUPES_MAX) {
      base = n - GROUPES_MAX;
      meta.mutate({ type: 'delete', trans, keys: [cleGroupe(table, base)] }).catch(echec);
    }
  }
  const suivant: EtatSuivi = { ...etat, n, base };
  valeurs.push({ cle: cleSuivi(table), valeur: suivant });
  meta.mutate({ type: 'put', trans, values: valeurs }).catch(echec);
  return suivant;
}

// The tracking state of each noted store of a read-write transaction, read as it opens and then
// carried from write to write: writes of one transaction, even started together, are noted one
// after the other.
const etatsParTransaction = new WeakMap<DBCoreTransaction, Map<string, Promise<EtatSuivi>>>();

/**
 * The tracking state of each noted store as this page's last completed transaction left it, per
 * database. A store's first write in a transaction sends its note at once, guessed from it, beside the
 * write itself and a read of the real state, which checks the guess in the same round
 * (`noterSurSupposition`); with no state known, the note waits for that read.
 */
const etatsConnusParBase = new WeakMap<IDBDatabase, Map<string, EtatSuivi>>();

function etatsConnus(trans: DBCoreTransaction): Map<string, EtatSuivi> {
  const base = (trans as unknown as IDBTransaction).db;
  let etats = etatsConnusParBase.get(base);
  if (!etats) etatsConnusParBase.set(base, (etats = new Map()));
  return etats;
}

/** The states a transaction has read or written, kept as known once it completes. */
const etatsFinauxParTransaction = new WeakMap<DBCoreTransaction, Map<string, EtatSuivi>>();

/** Noted writes beyond `GROUPES_MAX` left to a guessed note, dropped together by a later one. */
const GROUPES_EN_SURPLUS = 64;

function memeEtat(a: EtatSuivi, b: EtatSuivi): boolean {
  return a.n === b.n && a.base === b.base && a.marque === b.marque;
}

/** Follows a transaction's states, and keeps those of a completed one as known. */
function suivreTransaction(trans: DBCoreTransaction, tables: readonly string[]): void {
  const finaux = new Map<string, EtatSuivi>();
  etatsFinauxParTransaction.set(trans, finaux);
  const natif = trans as unknown as IDBTransaction;
  const connus = etatsConnus(trans);
  natif.addEventListener('complete', () => finaux.forEach((etat, table) => connus.set(table, etat)));
  const oublier = () => tables.forEach((table) => connus.delete(table));
  natif.addEventListener('abort', oublier);
  natif.addEventListener('error', oublier);
}

/** Keeps `etat` as the transaction's latest state of `table`, and gives it back. */
function retenir(trans: DBCoreTransaction, table: string, etat: EtatSuivi): EtatSuivi {
  etatsFinauxParTransaction.get(trans)?.set(table, etat);
  return etat;
}

/**
 * The note of a store's first write in a transaction, sent at once after the known state `connu`;
 * gives the state after the write once the state read beside it (`lu`) has checked the guess. A copy
 * written meanwhile only moves the base and its mark, which the state then takes. When another writer
 * noted writes meanwhile (another tab), the guessed group may have taken one of its notes: every note
 * of the store is then dropped, as after a write too large to note, so that no copy made before
 * trusts them.
 */
function noterSurSupposition(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  table: string,
  lu: Promise<EtatSuivi>,
  connu: EtatSuivi,
  ids: string[],
): Promise<EtatSuivi> {
  const echec = () => trans.abort();
  const suppose: EtatSuivi = { ...connu, n: connu.n + 1 };
  meta
    .mutate({
      type: 'put',
      trans,
      values: [
        { cle: cleGroupe(table, suppose.n), valeur: ids },
        { cle: cleSuivi(table), valeur: suppose },
      ],
    })
    .catch(echec);
  // One step once the state is read, with no further promise: the database library follows its
  // transaction through a bounded number of them.
  return lu.then((etat) => {
    if (!memeEtat(etat, connu)) {
      if (etat.n !== connu.n) return retenir(trans, table, noterEcriture(meta, trans, table, etat, null));
      // A copy written meanwhile moved only the base and its mark: the guessed group stands.
      const apres: EtatSuivi = { ...etat, n: suppose.n };
      meta.mutate({ type: 'put', trans, values: [{ cle: cleSuivi(table), valeur: apres }] }).catch(echec);
      return retenir(trans, table, apres);
    }
    if (suppose.n - suppose.base <= GROUPES_MAX + GROUPES_EN_SURPLUS) return retenir(trans, table, suppose);
    // The oldest notes go together, once in a while.
    const base = suppose.n - GROUPES_MAX;
    meta
      .mutate({
        type: 'deleteRange',
        trans,
        range: plage(cleGroupe(table, suppose.base), cleGroupe(table, base)),
      })
      .catch(echec);
    const apres: EtatSuivi = { ...suppose, base };
    meta.mutate({ type: 'put', trans, values: [{ cle: cleSuivi(table), valeur: apres }] }).catch(echec);
    return retenir(trans, table, apres);
  });
}

// Stores of a transaction that already made a write too large to note (a clear): any copy made
// before the transaction is unusable, so the later writes of that store in it (the records a
// restore puts back, batch after batch) need no notes either and only move the base along.
const invalideesParTransaction = new WeakMap<DBCoreTransaction, Set<string>>();

function idsANoter(trans: DBCoreTransaction, table: string, requete: DBCoreMutateRequest): string[] | null {
  let invalidees = invalideesParTransaction.get(trans);
  if (invalidees?.has(table)) return null;
  const ids = idsTouches(requete);
  if (ids === null) {
    if (!invalidees) invalideesParTransaction.set(trans, (invalidees = new Set()));
    invalidees.add(table);
  }
  return ids;
}

/**
 * The "meta" entry saying that a store holds, or held, training records: the dashboard's counts then
 * read that store to leave them out; a store without it is counted without being read.
 */
export function cleFormationPresente(table: string): string {
  return `formation_presente:${table}`;
}

/** The "meta" entry saying that every store was checked for training records written before the notes. */
export const CLE_FORMATION_VERIFIEE = 'formation_verifiee';

const estFormation = (v: unknown) => (v as { est_formation?: unknown } | null)?.est_formation === true;

/** Notes, in the write's transaction, that the store now holds training records. */
function noterFormation(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  table: string,
  requete: DBCoreMutateRequest,
) {
  if ((requete.type !== 'put' && requete.type !== 'add') || !requete.values.some(estFormation)) return;
  meta
    .mutate({ type: 'put', trans, values: [{ cle: cleFormationPresente(table), valeur: true }] })
    .catch(() => trans.abort());
}

/**
 * Adds "meta" to every read-write transaction over a noted store, and notes each write there, with
 * the stores that received training records.
 */
export const suiviEcritures: Middleware<DBCore> = {
  stack: 'dbcore',
  name: 'suiviEcritures',
  // Right above the database itself, under Dexie's own layers: it speaks to the bare transaction.
  level: -1,
  create(down) {
    const meta = () => down.table(META);
    return {
      ...down,
      transaction(stores, mode, options) {
        const suivies = mode === 'readwrite' ? stores.filter(estSuivie) : [];
        if (suivies.length === 0) return down.transaction(stores, mode, options);
        const trans = down.transaction(stores.includes(META) ? stores : [...stores, META], mode, options);
        suivreTransaction(trans, suivies);
        return trans;
      },
      table(nom) {
        const table = down.table(nom);
        if (!estSuivie(nom)) return table;
        return {
          ...table,
          async mutate(requete) {
            // The notes are asked beside the write, not after it: the write's transaction then waits
            // for no further round trip. A write that fails leaves a note of ids it did not change,
            // which only makes a copy read those records again.
            const ecriture = table.mutate(requete);
            const { trans } = requete;
            noterFormation(meta(), trans, nom, requete);
            let etats = etatsParTransaction.get(trans);
            if (!etats) etatsParTransaction.set(trans, (etats = new Map()));
            const ids = idsANoter(trans, nom, requete);
            const precedent = etats.get(nom);
            let apres: Promise<EtatSuivi>;
            if (precedent)
              apres = precedent.then((etat) =>
                retenir(trans, nom, noterEcriture(meta(), trans, nom, etat, ids)),
              );
            else {
              // The store's first write in the transaction reads its state; the note goes at once
              // when the state this page knows can be guessed on, after the read otherwise.
              const lu = lireEtat(meta(), trans, nom);
              const connu = etatsConnus(trans).get(nom);
              apres =
                connu && ids !== null
                  ? noterSurSupposition(meta(), trans, nom, lu, connu, ids)
                  : lu.then((etat) => retenir(trans, nom, noterEcriture(meta(), trans, nom, etat, ids)));
            }
            etats.set(nom, apres);
            const [reponse] = await Promise.all([ecriture, apres]);
            return reponse;
          },
        };
      },
    };
  },
};
