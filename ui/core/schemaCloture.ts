// The store of the day's closes (schema version 3): each Z numbered by a unique rank, found by day and
// by number. Apart so that the database's opening does not load the close's rules.
export const STORE_CLOTURES = 'clotures';

export const SCHEMA_CLOTURES: Readonly<Record<string, string>> = Object.freeze({
  [STORE_CLOTURES]: 'id, &rang, date, numero',
});
