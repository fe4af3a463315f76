// The one result of every operation and check across layers: a value, or a French message for the
// person in front of the screen. A success may carry a note (for example "saved offline, will be
// sent later"); a refusal may say that it is a conflict with a newer version. Pure.

export type Resultat<T> =
  { ok: true; valeur: T; message?: string } | { ok: false; message: string; conflit?: boolean };

export function reussite<T>(valeur: T, message?: string): Resultat<T> {
  return message === undefined ? { ok: true, valeur } : { ok: true, valeur, message };
}

export function echec<T = never>(message: string, conflit?: boolean): Resultat<T> {
  return conflit ? { ok: false, message, conflit } : { ok: false, message };
}
