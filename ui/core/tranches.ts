// Long work on the page's only thread, cut into short slices: between two slices the page paints and
// answers the user. Used for the text of big backups (building, encoding, parsing).
import Dexie from 'dexie';

/** Longest stretch of work before the page gets its turn, in milliseconds. */
export const DUREE_TRANCHE_MS = 12;

/** Lets the page run: the next macrotask, without the delay that nested timers get. */
export function pause(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((ok) => setTimeout(ok, 0));
  return new Promise((ok) => {
    const canal = new MessageChannel();
    canal.port1.onmessage = () => {
      canal.port1.close();
      ok();
    };
    canal.port2.postMessage(null);
  });
}

/**
 * A checkpoint to call between small steps of a long job: it pauses when the current slice has run
 * for its time, and otherwise returns at once.
 */
export function creerCedeur(dureeMs = DUREE_TRANCHE_MS): () => Promise<void> | undefined {
  let debut = performance.now();
  return () => {
    if (performance.now() - debut < dureeMs) return undefined;
    return pause().then(() => {
      debut = performance.now();
    });
  };
}

/** Progress of a long job: what it is doing and how far it is, from 0 to 1. */
export type Progression = (etape: string, fraction: number) => void;

/** Entries handed to the database per request batch by `ecrireParTranches`. */
export const ENTREES_PAR_TRANCHE = 500;

/**
 * Hands thousands of entries to `ecrire` slice by slice inside the caller's transaction, two slices
 * under way at a time: the database always has the next one waiting, while the page gets its turn
 * between two slices instead of handing everything over in one long step. `avancer` hears how many
 * entries each finished slice held.
 */
export function ecrireParTranches<T>(
  entrees: readonly T[],
  ecrire: (tranche: T[]) => PromiseLike<unknown>,
  avancer?: (nombre: number) => void,
): Promise<void> {
  let debut = 0;
  // The database's own promises, followed without native awaits (see `etapes.ts`).
  const suite = (): PromiseLike<void> => {
    if (debut >= entrees.length) return Dexie.Promise.resolve();
    const tranche = entrees.slice(debut, (debut += ENTREES_PAR_TRANCHE));
    return Dexie.Promise.resolve(ecrire(tranche)).then(() => {
      avancer?.(tranche.length);
      return suite();
    });
  };
  return Dexie.Promise.all([suite(), suite()]).then(() => undefined);
}
