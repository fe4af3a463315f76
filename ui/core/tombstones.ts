// Traces of deletions kept for the peers that hold copies of the records.

export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
}

/** The list keeps the latest entries only. */
export const MAX_TOMBSTONES = 2000;

function cleTombstone(t: Pick<Tombstone, 'table' | 'id'>): string {
  return `${t.table}|${t.id}`;
}

/** Only entries that name a table and an id can be recognised again; anything else is dropped. */
export function estTombstone(valeur: unknown): valeur is Tombstone {
  if (!valeur || typeof valeur !== 'object') return false;
  const t = valeur as Partial<Tombstone>;
  return typeof t.table === 'string' && typeof t.id === 'string';
}

/**
 * Merges `ajouts` into `existantes`: two tombstones with the same table and id are the same one; a
 * known one keeps its position and takes the new value, a new one goes to the end. Keeps the last
 * MAX_TOMBSTONES entries, oldest first.
 */
export function fusionnerListes(existantes: readonly unknown[], ajouts: readonly unknown[]): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  for (const t of [...existantes, ...ajouts]) if (estTombstone(t)) parCle.set(cleTombstone(t), t);
  return [...parCle.values()].slice(-MAX_TOMBSTONES);
}

/** The list without the tombstones of those records of one store, or null when it holds none of them. */
export function retirerTombstones(
  liste: readonly unknown[],
  table: string,
  ids: ReadonlySet<string>,
): unknown[] | null {
  const reste = liste.filter((t) => !(estTombstone(t) && t.table === table && ids.has(t.id)));
  return reste.length < liste.length ? reste : null;
}
