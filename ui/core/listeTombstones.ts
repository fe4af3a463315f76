// The stored tombstone list ("meta"), read and written inside the caller's transaction. A save of a
// record whose id is named drops that record's tombstone, and the list holds up to 2 000 entries:
// reading it whole at every such save (an edit, every paid line) cost about 3 ms once it was full. A
// small version entry, moved by every write of the list, tells whether the list this page last saw is
// still the stored one; when it is and holds none of the saved records, nothing more is read.
import Dexie from 'dexie';
import { baseLocale } from './base';
import { transactionEnCours } from './journal';
import { estTombstone } from './tombstones';

export const CLE_TOMBSTONES = 'tombstones_sync';
const CLE_VERSION = 'tombstones_sync_version';

/** The list as stored, with its version (none in a database written before the version existed). */
export interface ListeLue {
  liste: unknown[];
  version: number | undefined;
}

/** The keys of the list this page last read or wrote, in which database and at which version. */
let connue: { base: object; version: number; cles: Set<string> } | null = null;

const cle = (table: string, id: string) => `${table}|${id}`;
const meta = () => baseLocale().table<{ cle: string; valeur: unknown }, string>('meta');

function retenir(version: number, liste: readonly unknown[]): void {
  const cles = new Set(liste.filter(estTombstone).map((t) => cle(t.table, t.id)));
  connue = { base: baseLocale(), version, cles };
}

// Each step returns the database library's own promise, never a native one: the caller's transaction
// stays in the library's view however the caller chains them.

/** The stored list and its version. */
export function lireListeTombstones(): PromiseLike<ListeLue> {
  return meta()
    .bulkGet([CLE_TOMBSTONES, CLE_VERSION])
    .then(([l, v]) => {
      const liste = Array.isArray(l?.valeur) ? (l.valeur as unknown[]) : [];
      const version = typeof v?.valeur === 'number' ? v.valeur : undefined;
      if (version !== undefined) retenir(version, liste);
      return { liste, version };
    });
}

/** Stores the list with the next version after the one read; this page knows it once it commits. */
export function ecrireListeTombstones(liste: readonly unknown[], lue: ListeLue): PromiseLike<unknown> {
  const version = (lue.version ?? 0) + 1;
  connue = null;
  (transactionEnCours() as Partial<IDBTransaction> | undefined)?.addEventListener?.('complete', () =>
    retenir(version, liste),
  );
  return meta().bulkPut([
    { cle: CLE_TOMBSTONES, valeur: liste },
    { cle: CLE_VERSION, valeur: version },
  ]);
}

/**
 * Whether the stored list may hold a tombstone of these records of `table`: false only when the
 * stored version is that of the list this page knows, and that list holds none of them.
 */
export function listePeutTenir(table: string, ids: Iterable<string>): PromiseLike<boolean> {
  const c = connue;
  if (!c || c.base !== baseLocale()) return Dexie.Promise.resolve(true);
  const cles = [...ids].map((id) => cle(table, id));
  return meta()
    .get(CLE_VERSION)
    .then((v) => v?.valeur !== c.version || cles.some((k) => c.cles.has(k)));
}
