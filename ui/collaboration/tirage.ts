// What the main device pulls from the host every two seconds while sharing: the collaborators'
// changes, account and invitation changes, and who is connected; and the host's state that tells,
// without handing anything over, whether a pull would bring something. Read here without any
// database or screen, so that the check can run in a worker.
import type { SessionVisible } from './partage';

/** The pulled changes, account and invitation changes, and who is connected. */
export interface ResultatTirage {
  mutations: unknown[];
  comptes_maj: unknown[] | null;
  invitations_maj: unknown[] | null;
  sessions: SessionVisible[];
  revision: number;
}

/** The host's answer (JSON text, or the value already read) as an object whose fields are checked. */
function objetLu<T>(valeur: unknown): Partial<T> {
  const v: unknown = typeof valeur === 'string' ? JSON.parse(valeur) : valeur;
  return (typeof v === 'object' && v !== null ? v : {}) as Partial<T>;
}

/** The host's answer (JSON text, or the value already read) as a pull result. */
export function lireTirage(valeur: unknown): ResultatTirage {
  const r = objetLu<ResultatTirage>(valeur);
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
 * What the host's sharing state says without handing anything over (`etat_serveur_wifi`): whether a
 * pull would bring changes, accounts or invitations, the revision and who is connected.
 */
export interface ApercuTirage {
  a_tirer: boolean;
  sessions: SessionVisible[];
  revision: number;
}

/** The host's state answer (JSON text, or the value already read) as a pull's preview. */
export function lireApercu(valeur: unknown): ApercuTirage {
  const r = objetLu<ApercuTirage>(valeur);
  return {
    a_tirer: r.a_tirer === true,
    sessions: Array.isArray(r.sessions) ? r.sessions : [],
    revision: typeof r.revision === 'number' ? r.revision : 0,
  };
}

/**
 * The longest the page goes without the sessions' activity times while nothing else changes: they
 * move at every phone's request, and are shown only on the team screen.
 */
export const ACTIVITE_MAX_MS = 30_000;

/**
 * Whether a pull would bring the page something to do or show, against the last preview that led to
 * one (null before the first): changes, accounts or invitations waiting, a new revision, a device
 * come or gone, or activity times older than ACTIVITE_MAX_MS.
 */
export function tirageUtile(
  a: ApercuTirage,
  dernier: { apercu: ApercuTirage; instant: number } | null,
  maintenant: number,
): boolean {
  if (a.a_tirer || !dernier || a.revision !== dernier.apercu.revision) return true;
  if (!memesAppareils(a.sessions, dernier.apercu.sessions)) return true;
  return maintenant - dernier.instant >= ACTIVITE_MAX_MS;
}
