// Instants, business dates and identifiers shared by the whole record core.

/** The current instant as ISO 8601 UTC text with milliseconds, e.g. 2026-11-29T10:15:30.123Z. */
export function maintenantIso(date: Date = new Date()): string {
  return date.toISOString();
}

function deuxChiffres(n: number): string {
  return String(n).padStart(2, '0');
}

/** Today's local date as JJ/MM/AAAA, day and month zero-padded. */
export function dateDuJour(date: Date = new Date()): string {
  return `${deuxChiffres(date.getDate())}/${deuxChiffres(date.getMonth() + 1)}/${date.getFullYear()}`;
}

/**
 * A record number: prefix, local year, and the last four digits of the epoch milliseconds
 * (CAR-2026-4821). The digits repeat every 10 000 ms; nothing checks that a number is unique.
 */
export function numeroAutomatique(prefixe: string, date: Date = new Date()): string {
  return `${prefixe}-${date.getFullYear()}-${String(date.getTime()).slice(-4).padStart(4, '0')}`;
}

/**
 * A lower-case UUID v4. `crypto.randomUUID` only exists in secure contexts; a collaborator's browser
 * that reaches the main device over plain HTTP on the LAN still has `getRandomValues`.
 */
export function nouvelUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const octets = crypto.getRandomValues(new Uint8Array(16));
  octets[6] = (octets[6]! & 0x0f) | 0x40;
  octets[8] = (octets[8]! & 0x3f) | 0x80;
  const hex = Array.from(octets, (o) => o.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/**
 * The instant of a new journal entry: now, or one millisecond after the previous entry when the clock
 * has not moved past it (same millisecond, or a clock set back). Entries are thus strictly ordered.
 */
export function instantSuivant(maintenant: Date, precedent: string | undefined): string {
  const dernier = precedent === undefined ? Number.NaN : Date.parse(precedent);
  if (Number.isFinite(dernier) && dernier >= maintenant.getTime()) return new Date(dernier + 1).toISOString();
  return maintenant.toISOString();
}
