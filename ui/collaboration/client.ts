// The collaborator's browser talking to the main device: detection, joining, login, the shared
// records (whole, or the changes since the revision held), sending changes, logging out.
import { genererSel, hacherSecret } from '../acces/secret';
import { hotePresent } from '../core/hote';
import { TABLE_MOUVEMENTS } from '../core/stocks/regles';
import { CHEMIN_REJOINDRE } from './invitations';
import type { OperationEnAttente, ReponseMutation } from './fileAttente';
import {
  Assemblage,
  decouperReponse,
  lireFlux,
  longueurAnnoncee,
  type DemandeLecture,
  type MessageLecture,
} from './travailleurInstantane';
import urlLecteur from './travailleurInstantane.ts?worker&url';

export const CLE_JETON = 'kalumo-wifi-secondary-token';
const META_HOTE_WIFI = 'meta[name="kalumo-wifi-host"][content="1"]';

export interface InfoCollaboration {
  estSecondaire: boolean;
  app_nom?: string;
  app_version?: string;
  structure_nom?: string;
  revision?: number;
  inviteParam?: string;
}

type Corps = Record<string, unknown>;

async function lireJson(reponse: Response): Promise<Corps | null> {
  try {
    const corps: unknown = await reponse.json();
    return typeof corps === 'object' && corps !== null && !Array.isArray(corps) ? (corps as Corps) : null;
  } catch {
    return null;
  }
}

const texte = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

/** Tells a collaborator's page (served by a main device, or opened from an invitation) from the main device. */
export async function detecterCollaboration(
  adresse: URL = new URL(location.href),
  doc: Pick<Document, 'querySelector'> = document,
  hote: boolean = hotePresent(),
): Promise<InfoCollaboration> {
  const invite = (adresse.searchParams.get('invite') ?? '').trim();
  const pageRejoindre = adresse.pathname.includes(CHEMIN_REJOINDRE);
  const marqueur = doc.querySelector(META_HOTE_WIFI) !== null;
  if (hote && !pageRejoindre && invite === '') return { estSecondaire: false };
  if (!marqueur && !pageRejoindre && invite === '') return { estSecondaire: false };
  const parAdresse: InfoCollaboration = {
    estSecondaire: pageRejoindre || invite !== '',
    inviteParam: invite,
  };
  try {
    const r = await fetch('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
    if (!r.ok) return parAdresse;
    if (!(r.headers.get('content-type') ?? '').includes('application/json')) return { estSecondaire: false };
    const info = await lireJson(r);
    if (info?.mode_principal !== true) return parAdresse;
    return {
      estSecondaire: true,
      app_nom: texte(info.app_nom),
      app_version: texte(info.app_version),
      structure_nom: texte(info.structure_nom),
      revision: typeof info.revision === 'number' ? info.revision : undefined,
      inviteParam: invite,
    };
  } catch {
    return parAdresse;
  }
}

export function descriptionAppareil(agent: string = navigator.userAgent): string {
  const a = agent.toLowerCase();
  if (a.includes('android')) return 'Téléphone / Tablette Android';
  if (a.includes('iphone') || a.includes('ipad') || a.includes('ios')) return 'iPhone / iPad';
  if (a.includes('windows')) return 'Ordinateur Windows';
  if (a.includes('mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

/* The token of this tab ------------------------------------------------------------------------------ */

export function lireJeton(): string {
  try {
    return sessionStorage.getItem(CLE_JETON) ?? '';
  } catch {
    return '';
  }
}

function garderJeton(jeton: string): void {
  try {
    if (jeton) sessionStorage.setItem(CLE_JETON, jeton);
    else sessionStorage.removeItem(CLE_JETON);
  } catch {
    // Without session storage the session lasts as long as the page.
  }
}

export const oublierJeton = () => garderJeton('');

/* The identifier remembered on this device ---------------------------------------------------------- */

/**
 * The last identifier that logged in on this device: after the 5-minute idle close the same phone
 * asks only for the secrets. The identifier alone is kept, never a secret nor a hash of one.
 */
export const CLE_IDENTIFIANT = 'kalumo-wifi-identifiant';

export function lireIdentifiantRetenu(): string {
  try {
    return (localStorage.getItem(CLE_IDENTIFIANT) ?? '').trim().toLowerCase().slice(0, 128);
  } catch {
    return '';
  }
}

export function retenirIdentifiant(identifiant: string): void {
  try {
    if (identifiant) localStorage.setItem(CLE_IDENTIFIANT, identifiant.trim().toLowerCase());
    else localStorage.removeItem(CLE_IDENTIFIANT);
  } catch {
    // Without local storage the identifier is simply typed again.
  }
}

/* Joining and logging in ----------------------------------------------------------------------------- */

export async function rejoindreEquipe(code: string, description: string): Promise<Corps> {
  const r = await fetch('/api/wifi/rejoindre', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code: code.trim(), device_label: description }),
  });
  return (await lireJson(r)) ?? {};
}

export async function lireSel(identifiant: string): Promise<Corps> {
  const r = await fetch(
    `/api/wifi/salt?identifiant=${encodeURIComponent(identifiant.trim().toLowerCase())}`,
    {
      cache: 'no-store',
    },
  );
  return (await lireJson(r)) ?? {};
}

export interface DemandeConnexion {
  identifiant: string;
  sel: string;
  pin: string;
  motDePasse?: string;
  code?: string;
  nouveauPin?: string;
  nouveauMotDePasse?: string;
}

/**
 * Logs in with hashes of the secrets (never the secrets); the token is kept for this tab. The first
 * load's reader starts while the hashes are computed, and the first load is asked as soon as the
 * token arrives (`chargerInstantane` takes it up).
 */
export async function connecterCollaborateur(d: DemandeConnexion, iterations?: number): Promise<Corps> {
  preparerLecteur();
  const hacher = (secret: string, sel: string) => hacherSecret(secret, sel, iterations);
  const nouveau = d.nouveauPin !== undefined && /^\d{6}$/.test(d.nouveauPin);
  const nouveauSel = nouveau ? genererSel() : '';
  const [pin, mdp, nouveauPin, nouveauMdp] = await Promise.all([
    hacher(d.pin, d.sel),
    d.motDePasse !== undefined ? hacher(d.motDePasse, d.sel) : Promise.resolve(''),
    nouveau ? hacher(d.nouveauPin!, nouveauSel) : Promise.resolve(''),
    nouveau && (d.nouveauMotDePasse ?? '').length >= 6
      ? hacher(d.nouveauMotDePasse!, nouveauSel)
      : Promise.resolve(''),
  ]);
  const r = await fetch('/api/wifi/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      identifiant: d.identifiant.trim().toLowerCase(),
      pin_hash_hex: pin,
      mot_de_passe_hash_hex: mdp,
      code_invite: d.code ?? '',
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: nouveauPin,
      nouveau_mdp_hash_hex: nouveauMdp,
      device_label: descriptionAppareil(),
    }),
  });
  const corps = (await lireJson(r)) ?? {};
  if (corps.ok === true && typeof corps.token === 'string') {
    garderJeton(corps.token);
    if (typeof corps.compte === 'object' && corps.compte !== null)
      premierChargement = lancerPremierChargement(corps.token, 0);
  }
  return corps;
}

export async function deconnecterCollaborateur(jeton: string): Promise<void> {
  oublierJeton();
  try {
    await fetch('/api/wifi/logout', { method: 'POST', headers: { Authorization: `Bearer ${jeton}` } });
  } catch {
    // The server ends an unused session after 5 minutes anyway.
  }
}

/* Shared records ------------------------------------------------------------------------------------- */

export interface ReponseInstantane {
  ok: boolean;
  revoque?: boolean;
  erreur?: string;
  /** The answer's body when it could be read. */
  corps?: Corps;
}

/** Answers smaller than this are read on the page; larger ones in a worker. */
const SEUIL_LECTURE_EN_LOTS = 256 * 1024;

/** Reads a body while telling how much arrived; a large one is parsed in a worker. */
async function lireAvecProgression(
  reponse: Response,
  progression: (recus: number, total: number) => void = () => undefined,
): Promise<Corps | null> {
  if (!reponse.body) return lireJson(reponse);
  const total = longueurAnnoncee(reponse.headers);
  const texte = await lireFlux(reponse.body, (recus) => progression(recus, total));
  return (texte.length >= SEUIL_LECTURE_EN_LOTS ? lireEnLots(texte) : undefined) ?? lireSurLaPage(texte);
}

/** Reads an answer on the page, records in rows or in columns alike. */
function lireSurLaPage(texte: string): Corps | null {
  const assemblage = new Assemblage();
  let fin: { corps: Corps | null } | undefined;
  for (const m of decouperReponse(texte)) fin = assemblage.recevoir(m) ?? fin;
  return fin?.corps ?? null;
}

/** A reader started ahead, its script loaded and run before the answer it reads is asked for. */
let lecteurPret: Worker | null = null;

function prendreLecteur(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  const pret = lecteurPret;
  lecteurPret = null;
  try {
    return pret ?? new Worker(urlLecteur, { name: 'kalumo-instantane' });
  } catch {
    return null;
  }
}

/** Starts the reader of a first load ahead of it; nothing where no worker can start. */
function preparerLecteur(): void {
  lecteurPret ??= prendreLecteur();
}

/**
 * Runs one answer through a reader: its records come back by batches. `suivre` is told the bytes
 * received while a body the reader asks for itself arrives. undefined when no worker starts.
 */
function parLeLecteur(
  source: string | DemandeLecture,
  suivre: (recus: number, total: number) => void = () => undefined,
): Promise<{ statut: number; corps: Corps | null }> | undefined {
  const travailleur = prendreLecteur();
  if (!travailleur) return undefined;
  return new Promise((ok) => {
    const assemblage = new Assemblage();
    let statut = 0;
    let total = 0;
    travailleur.onmessage = (e: MessageEvent<MessageLecture>) => {
      const m = e.data;
      if (m.type === 'statut') ({ statut, total } = m);
      else if (m.type === 'progression') suivre(m.recus, total);
      const fin = assemblage.recevoir(m);
      if (!fin) return;
      travailleur.terminate();
      ok({ statut, corps: fin.corps });
    };
    // A body read already is read again on the page; one the reader was receiving is lost with it.
    travailleur.onerror = () => {
      travailleur.terminate();
      ok({ statut, corps: typeof source === 'string' ? lireSurLaPage(source) : null });
    };
    travailleur.postMessage(source);
  });
}

/** Reads a big body already received in a worker; undefined when none starts. */
function lireEnLots(texte: string): Promise<Corps | null> | undefined {
  return parLeLecteur(texte)?.then((r) => r.corps);
}

/** The request of the shared records, the stock movements with them. */
function demandeInstantane(jeton: string, depuis?: number): DemandeLecture {
  // The stock movements come too: the main device writes them, the phone only reads them.
  const depuisRevision = depuis !== undefined ? `depuis=${depuis}&` : '';
  return {
    adresse: `/api/wifi/snapshot?${depuisRevision}avec=${TABLE_MOUVEMENTS}`,
    entetes: { Authorization: `Bearer ${jeton}`, Accept: 'application/json' },
  };
}

/**
 * A first load, everything expected, asked and read by a reader from start to end: the page's thread,
 * busy with the screens the login opens, only receives the records by batches.
 */
interface PremierChargement {
  jeton: string;
  resultat: Promise<{ statut: number; corps: Corps | null }>;
  /** Who is told the bytes received from now on. */
  suivreAvec(progression: (recus: number, total: number) => void): void;
}

/** The first load asked right after the login, for the same token's first `chargerInstantane`. */
let premierChargement: PremierChargement | null = null;

function lancerPremierChargement(jeton: string, depuis?: number): PremierChargement | null {
  let suivre = (_recus: number, _total: number): void => undefined;
  const resultat = parLeLecteur(demandeInstantane(jeton, depuis), (recus, total) => suivre(recus, total));
  if (!resultat) return null;
  return { jeton, resultat, suivreAvec: (progression) => (suivre = progression) };
}

function reponseInstantane(statut: number, corps: Corps | null): ReponseInstantane {
  if (statut === 401 || statut === 403)
    return {
      ok: false,
      revoque: true,
      erreur: texte(corps?.erreur) ?? 'Session expirée ou révoquée par le Propriétaire.',
    };
  if (!corps) return { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' };
  return { ok: corps.ok === true, erreur: texte(corps.erreur), corps };
}

/**
 * The shared records, the stock movements with them: with `depuis`, the server may answer with the
 * changes since that revision (or that nothing changed) instead of everything.
 */
export async function chargerInstantane(
  jeton: string,
  depuis?: number,
  progression: (recus: number, total: number) => void = () => undefined,
): Promise<ReponseInstantane> {
  const lance = depuis === 0 && premierChargement?.jeton === jeton ? premierChargement : null;
  premierChargement = null;
  const premier = depuis === undefined || depuis === 0;
  const chargement = lance ?? (premier ? lancerPremierChargement(jeton, depuis) : null);
  if (chargement) {
    chargement.suivreAvec(progression);
    const { statut, corps } = await chargement.resultat;
    return reponseInstantane(statut, corps);
  }
  try {
    const { adresse, entetes } = demandeInstantane(jeton, depuis);
    const r = await fetch(adresse, { headers: entetes, cache: 'no-store' });
    const corps =
      r.status === 401 || r.status === 403 ? await lireJson(r) : await lireAvecProgression(r, progression);
    return reponseInstantane(r.status, corps);
  } catch {
    return { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' };
  }
}

export async function envoyerRequeteMutation(
  jeton: string,
  operation: OperationEnAttente,
  force = false,
): Promise<ReponseMutation> {
  let r: Response;
  let corps: Corps | null;
  try {
    r = await fetch('/api/wifi/mutate', {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${jeton}`,
        Accept: 'application/json',
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ ...operation, force }),
    });
    corps = await lireJson(r);
  } catch {
    return {
      ok: false,
      horsLigne: true,
      erreur: 'Hors ligne : opération mise en attente de synchronisation.',
    };
  }
  const erreur = texte(corps?.erreur);
  if (r.status === 401) return { ok: false, revoque: true, erreur: erreur ?? 'Session révoquée ou expirée.' };
  if (r.status === 403) return { ok: false, erreur: erreur ?? 'Action refusée pour votre rôle.' };
  if (r.status === 409)
    return {
      ok: false,
      conflit: true,
      current: corps?.current,
      revision: typeof corps?.revision === 'number' ? corps.revision : undefined,
      erreur: erreur ?? 'Conflit de version.',
    };
  if (!corps)
    return {
      ok: false,
      horsLigne: true,
      erreur: 'Hors ligne : opération mise en attente de synchronisation.',
    };
  return corps as ReponseMutation;
}

/** What the service route answers, as the client reads it. */
export interface ReponseService {
  ok: boolean;
  records?: Record<string, unknown>[];
  revoque?: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  erreur?: string;
}

/**
 * Sends the lines of one service change (a payment, an order sent to the kitchen…) in one request:
 * the main device takes them all or none. `op_uuid` makes a repeated request harmless.
 */
export async function envoyerRequeteService(
  jeton: string,
  demande: {
    op_uuid: string;
    motif: string;
    details: string;
    lignes: readonly Record<string, unknown>[];
    versions: Readonly<Record<string, number>>;
  },
): Promise<ReponseService> {
  let r: Response;
  let corps: Corps | null;
  try {
    r = await fetch('/api/wifi/service', {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${jeton}`,
        Accept: 'application/json',
        'Content-Type': 'application/json',
      },
      body: JSON.stringify(demande),
    });
    corps = await lireJson(r);
  } catch {
    return { ok: false, horsLigne: true };
  }
  const erreur = texte(corps?.erreur);
  if (r.status === 401) return { ok: false, revoque: true, erreur: erreur ?? 'Session révoquée ou expirée.' };
  if (!corps) return { ok: false, horsLigne: true };
  if (r.status === 409) return { ok: false, conflit: true, erreur };
  if (corps.ok !== true) return { ok: false, erreur: erreur ?? "Action refusée par l'appareil maître." };
  const records = Array.isArray(corps.records)
    ? corps.records.filter((f): f is Record<string, unknown> => typeof f === 'object' && f !== null)
    : undefined;
  return { ok: true, ...(records ? { records } : {}) };
}
