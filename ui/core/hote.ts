// The bridge between the interface and the host: the command-invoke function (the window's injected
// one, or the loopback endpoint of browser mode), and the conversions that turn produced content into
// command arguments.
import { descripteurApplication } from './catalogue';

/** Calls one host command; resolves to its result, rejects with its French error text. */
export type PontHote = (commande: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The meta element that marks the entry page served by browser mode (it carries no secret). */
export const META_BOUCLE_LOCALE = 'kalumo-boucle-locale';
/**
 * The loopback endpoint of browser mode. The run's session travels in an HttpOnly cookie that the
 * page cannot read: only the browser that the executable opened holds it.
 */
export const CHEMIN_COMMANDES_HOTE = '/hote/commande';

/** What `pontHote` looks at: the page's global scope (window in the interface). */
export interface PorteeHote {
  kalumoHote?: { core?: { invoke?: unknown } };
  __kalumoHoteInterne?: { invoke?: unknown };
  document?: Pick<Document, 'querySelector'>;
  fetch?: typeof fetch;
}

function enTexteErreur(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'object' && e !== null && 'message' in e) return String(e.message);
  return String(e);
}

/** Wraps an injected invoke so that a failure always arrives as the command's error text. */
function pontDepuisInvoke(
  invoke: (commande: string, args: Record<string, unknown>) => Promise<unknown>,
): PontHote {
  return async (commande, args = {}) => {
    try {
      return await invoke(commande, args);
    } catch (e) {
      throw new Error(enTexteErreur(e), { cause: e });
    }
  };
}

/** Browser mode: the same commands over loopback HTTP, with the session cookie of this run. */
export function pontBoucleLocale(appelerFetch: typeof fetch): PontHote {
  return async (commande, args = {}) => {
    let reponse: Response;
    try {
      reponse = await appelerFetch(CHEMIN_COMMANDES_HOTE, {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ commande, arguments: args }),
      });
    } catch {
      throw new Error("L'application KALUMO Sobalo ne répond plus : relancez-la puis rechargez cette page.");
    }
    const corps = (await reponse.json().catch(() => null)) as {
      ok?: boolean;
      valeur?: unknown;
      erreur?: string;
    } | null;
    if (!corps || corps.ok !== true) {
      throw new Error(corps?.erreur ?? `Réponse inattendue de l'application (HTTP ${reponse.status}).`);
    }
    return corps.valeur ?? null;
  };
}

/**
 * The host's command-invoke function: the window's injected one (public namespace first, then the
 * internal one), else browser mode's loopback endpoint when browser mode served the page; undefined
 * in a collaborator's browser.
 */
export function pontHote(portee: PorteeHote = globalThis as PorteeHote): PontHote | undefined {
  const injecte = portee.kalumoHote?.core?.invoke ?? portee.__kalumoHoteInterne?.invoke;
  if (typeof injecte === 'function')
    return pontDepuisInvoke(injecte as Parameters<typeof pontDepuisInvoke>[0]);
  const boucleLocale = portee.document?.querySelector(`meta[name="${META_BOUCLE_LOCALE}"]`);
  if (boucleLocale && portee.fetch) return pontBoucleLocale(portee.fetch.bind(portee));
  return undefined;
}

/** True on the main device: the page can reach the host's commands. */
export function hotePresent(portee?: PorteeHote): boolean {
  return pontHote(portee) !== undefined;
}

const TRANCHE_BASE64 = 32768;

/** Standard Base64 of the bytes, converted to characters slice by slice so large contents fit. */
export function base64DepuisOctets(octets: Uint8Array): string {
  let binaire = '';
  for (let debut = 0; debut < octets.length; debut += TRANCHE_BASE64) {
    binaire += String.fromCharCode(...octets.subarray(debut, debut + TRANCHE_BASE64));
  }
  return btoa(binaire);
}

/** Base64 of the text's UTF-8 encoding (CSV exports, backups, synchronisation packages). */
export function base64DepuisTexte(texte: string): string {
  return base64DepuisOctets(new TextEncoder().encode(texte));
}

/** The application folder's name: the product name without accents nor characters unsafe in a path. */
export function nomDossierApplication(nom: string = descripteurApplication.nom): string {
  const nettoye = nom
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return nettoye || 'KALUMO';
}
