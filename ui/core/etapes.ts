// Work inside a database transaction written as generators that yield the database's own promises,
// stepped by `derouler` through Dexie's promise chain. Awaiting those promises natively (an async
// function) keeps the transaction in Dexie's view only by a run of empty microtasks, up to a hundred
// pairs per await, that it queues while each request is under way: more than two hundred per save.
// Awaiting native promises of nested async functions may also let the transaction slip from Dexie's
// view in the middle of a payment, whose later lines would then be written outside it.
import Dexie from 'dexie';

export type Etape<T> = Generator<PromiseLike<unknown>, T, unknown>;

/** Waits for one database promise inside a step: `const x = yield* attendre(table.get(id))`. */
export function* attendre<T>(promesse: PromiseLike<T>): Generator<PromiseLike<unknown>, T, unknown> {
  return (yield promesse) as T;
}

/** Runs the steps of `etape` one after the other, each once the promise it yielded is settled. */
export function derouler<T>(etape: Etape<T>): Promise<T> {
  const suivre = (r: IteratorResult<PromiseLike<unknown>, T>): PromiseLike<T> | T =>
    r.done
      ? r.value
      : Dexie.Promise.resolve(r.value).then(
          (v) => suivre(etape.next(v)),
          (e: unknown) => suivre(etape.throw(e)),
        );
  return Dexie.Promise.resolve().then(() => suivre(etape.next()));
}
