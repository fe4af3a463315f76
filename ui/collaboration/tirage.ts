// What the main device pulls from the host every two seconds while sharing: the collaborators'
// changes, account and invitation changes, and who is connected. Read here without any database or
// screen, so that the pull can also run in a worker.
import type { SessionVisible } from './partage';

/** The pulled changes, account and invitation changes, and who is connected. */
export interface ResultatTirage {
  mutations: unknown[];
  comptes_maj: unknown[] | null;
  invitations_maj: unknown[] | null;
  sessions: SessionVisible[];
  revision: number;
}

/** The host's answer (JSON text, or the value already read) as a pull result. */
export function lireTirage(valeur: unknown): ResultatTirage {
  let v: unknown = valeur;
  if (typeof v === 'string') v = JSON.parse(v);
  const r = (typeof v === 'object' && v !== null ? v : {}) as Partial<ResultatTirage>;
  return {
    mutations: Array.isArray(r.mutations) ? r.mutations : [],
    comptes_maj: Array.isArray(r.comptes_maj) ? r.comptes_maj : null,
    invitations_maj: Array.isArray(r.invitations_maj) ? r.invitations_maj : null,
    sessions: Array.isArray(r.sessions) ? r.sessions : [],
    revision: typeof r.revision === 'number' ? r.revision : 0,
  };
}

const cleAppareil = (s: SessionVisible) => `${s.token}|${s.identifiant}|${s.role}|${s.device_label}`;

/** Whether two lists hold the same devices, in the same order (their activity times aside). */
export function memesAppareils(a: readonly SessionVisible[], b: readonly SessionVisible[]): boolean {
  return a.length === b.length && a.every((s, i) => cleAppareil(s) === cleAppareil(b[i]!));
}

/**
 * The longest the page goes without the sessions' activity times while nothing else changes: they
 * move at every phone's request, and are shown only on the team screen.
 */
export const ACTIVITE_MAX_MS = 30_000;

/**
 * Whether a pull brings the page something to do or show, against the last one it was given (null
 * before the first): changes, accounts, invitations, a new revision, a device come or gone, or
 * activity times older than ACTIVITE_MAX_MS.
 */
export function tirageUtile(
  t: ResultatTirage,
  dernier: { tirage: ResultatTirage; instant: number } | null,
  maintenant: number,
): boolean {
  if (t.mutations.length > 0 || t.comptes_maj !== null || t.invitations_maj !== null) return true;
  if (!dernier || t.revision !== dernier.tirage.revision) return true;
  if (!memesAppareils(t.sessions, dernier.tirage.sessions)) return true;
  return maintenant - dernier.instant >= ACTIVITE_MAX_MS;
}
