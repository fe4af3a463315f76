// The local database and its plain store access. Only the record core talks to Dexie.
import Dexie, { type DexieOptions, type Table } from 'dexie';
import { catalogueModules, descripteurApplication, dispositionStore } from './catalogue';
import { CLE_FORMATION_VERIFIEE, suiviEcritures } from './listes/suiviEcritures';
import { SCHEMA_CLOTURES } from './schemaCloture';
import { totauxJourMiddleware } from './totauxJour';

// The database library turns on its debugging aids when the page comes from localhost or 127.0.0.1,
// where this interface is always served: a console task made for each request, every callback run
// inside it, and a stack trace printed for each failed request, an expected one included. Off.
Dexie.debug = false;

/** "kalumo_" then the package identifier with every character other than a letter or digit as "_". */
export const NOM_BASE = 'kalumo_' + descripteurApplication.identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_');

/** Stores and index lists; the first name of each list is the primary key, held inside the record. */
export const schemaBase: Readonly<Record<string, string>> = Object.freeze({
  comptes: 'id, identifiant, role, actif',
  parametres: 'cle',
  journal: 'id, horodatage, action, cible',
  meta: 'cle',
  formation: 'id, apprenant_id, module_id, etat',
  ...Object.fromEntries(catalogueModules.map((m) => [m.table, dispositionStore(m)])),
});

/** The stock's movements (`core/stocks/`): each names its item and the record that caused it. */
export const schemaStock: Readonly<Record<string, string>> = Object.freeze({
  mouvements_stock: 'id, stock_id, source, cree_le',
});

/** Key/value entry of the stores "parametres" and "meta". */
export interface EntreeCleValeur<T = unknown> {
  cle: string;
  valeur: T;
}

export type StoreCleValeur = 'parametres' | 'meta';

/** The local database; its stores are reached by name. */
export type BaseLocale = Dexie;

/**
 * A database object with the application's schema (version 1, and version 2 adding the stock's movements). Every transaction asks
 * for strict durability: the browser syncs a write to the disk before the transaction completes, so a
 * save reported to a person survives a power cut, whichever write path opened it.
 */
export function creerBaseLocale(options?: DexieOptions): BaseLocale {
  // Nothing here watches queries live: the library's query cache and its tracking of every write's
  // keys and index values (sent to the other tabs after each commit) would only slow each write
  // down, an import of thousands of rows most. The writes are noted by `suiviEcritures` instead.
  const base = new Dexie(NOM_BASE, { ...options, cache: 'disabled', chromeTransactionDurability: 'strict' });
  base.unuse({ stack: 'dbcore', name: 'Observability' });
  base.unuse({ stack: 'dbcore', name: 'Cache' });
  base.version(1).stores(schemaBase);
  base.version(2).stores(schemaStock);
  base.version(3).stores(SCHEMA_CLOTURES);
  base.use(suiviEcritures);
  base.use(totauxJourMiddleware);
  // A new database holds no record written before the training notes: nothing to look for.
  base.on('populate', (trans) => {
    void trans.table('meta').add({ cle: CLE_FORMATION_VERIFIEE, valeur: true });
  });
  return base;
}

let instance: BaseLocale | null = null;

/** The database object, created once and kept for the life of the interface. */
export function baseLocale(): BaseLocale {
  instance ??= creerBaseLocale();
  return instance;
}

/** Opens the database, creating its stores on the first start. */
export async function ouvrirBaseLocale(): Promise<BaseLocale> {
  const base = baseLocale();
  if (!base.isOpen()) await base.open();
  return base;
}

/** Closes the database and forgets it; the next access opens it again. Used by tests and restore. */
export async function fermerBaseLocale(options: { supprimer?: boolean } = {}): Promise<void> {
  const base = instance;
  instance = null;
  if (!base) return;
  if (options.supprimer) await base.delete();
  else base.close();
}

// Counts the writes made to each store, by this page and by the other pages of the same origin (told
// through a broadcast channel), so that a screen keeping a store's entries in memory can tell whether
// they are still what the store holds without asking the database.
const generations = new Map<string, number>();

const auditeurs = new Set<(nom: string) => void>();

function compterEcriture(nom: string): void {
  generations.set(nom, generationStore(nom) + 1);
  for (const auditeur of auditeurs) auditeur(nom);
}

/** Calls `auditeur` with the store's name after each write counted; gives the way to stop. */
export function ecouterEcritures(auditeur: (nom: string) => void): () => void {
  auditeurs.add(auditeur);
  return () => void auditeurs.delete(auditeur);
}

const canalEcritures =
  typeof BroadcastChannel === 'function' ? new BroadcastChannel('kalumo-ecritures') : null;
canalEcritures?.addEventListener('message', (e: MessageEvent<unknown>) => {
  if (typeof e.data === 'string') compterEcriture(e.data);
});
// In Node (unit tests) an open channel would otherwise keep the process alive.
(canalEcritures as { unref?: () => void } | null)?.unref?.();

/** The number of writes made to the store so far, as this page knows them. */
export function generationStore(nom: string): number {
  return generations.get(nom) ?? 0;
}

// The other tabs hear of a burst of writes once per store, after the page's current work: a save
// does not wait while its message is copied to them.
const aAnnoncer = new Set<string>();
function annoncerAuxAutresOnglets(): void {
  for (const nom of aAnnoncer) canalEcritures?.postMessage(nom);
  aAnnoncer.clear();
}

/** Records that the store was written; every write of the record core calls it once committed. */
export function signalerEcriture(nom: string): void {
  compterEcriture(nom);
  if (!canalEcritures) return;
  if (aAnnoncer.size === 0) setTimeout(annoncerAuxAutresOnglets, 0);
  aAnnoncer.add(nom);
}

function store<T>(nom: string): Table<T, string> {
  return baseLocale().table<T, string>(nom);
}

/** Every entry of a store (records of a module, accounts, training results). */
export function lireTout<T = Record<string, unknown>>(nom: string): Promise<T[]> {
  return store<T>(nom).toArray();
}

/** Number of entries of a store, without reading them. */
export function compter(nom: string): Promise<number> {
  return store(nom).count();
}

/** One entry by primary key, or undefined. */
export function lireUn<T = Record<string, unknown>>(nom: string, cle: string): Promise<T | undefined> {
  return store<T>(nom).get(cle);
}

/** Writes one entry as it is (accounts, training results). */
export async function ecrireUn<T>(nom: string, entree: T): Promise<void> {
  await store<T>(nom).put(entree);
  signalerEcriture(nom);
}

/** Writes entries as they are, without versioning or journal: samples, restore, packet merge. */
export async function ecrireTous<T>(nom: string, entrees: readonly T[]): Promise<void> {
  await store<T>(nom).bulkPut(entrees as T[]);
  signalerEcriture(nom);
}

/** Removes entries by primary key, without tombstones or journal: sample erasure, restore. */
export async function effacerTous(nom: string, cles: readonly string[]): Promise<void> {
  await store(nom).bulkDelete(cles as string[]);
  signalerEcriture(nom);
}

/** The value of a "parametres" or "meta" entry, or undefined when absent. */
export async function lireValeur<T>(nom: StoreCleValeur, cle: string): Promise<T | undefined> {
  return (await store<EntreeCleValeur<T>>(nom).get(cle))?.valeur;
}

/** The values of several "parametres" or "meta" entries in one read, undefined for an absent one. */
export async function lireValeurs(nom: StoreCleValeur, cles: readonly string[]): Promise<unknown[]> {
  return (await store<EntreeCleValeur>(nom).bulkGet([...cles])).map((e) => e?.valeur);
}

export async function ecrireValeur<T>(nom: StoreCleValeur, cle: string, valeur: T): Promise<void> {
  await store<EntreeCleValeur<T>>(nom).put({ cle, valeur });
}
