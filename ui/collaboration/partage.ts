// The main device's side of sharing: the host's Wi-Fi commands, the snapshot of everything the
// collaborators may see.
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import { ouvrirCompresseur } from '../core/compression';
import { base64ParTranches } from '../core/fichierSauvegarde';
import { pontHote } from '../core/hote';
import { ecrireJsonParTranches } from '../core/jsonParTranches';
import {
  lireComptes,
  lireInvitations as lireInvitationsStockees,
  lireStructure,
  lireTombstones,
} from '../core/lectures';
import { lireStoreComplet } from '../core/listes/lectureListe';
import { TABLE_MOUVEMENTS } from '../core/stocks/regles';
import type { Structure } from '../core/structure';
import { creerCedeur } from '../core/tranches';
import { instantExpiration, lireListeInvitations, type Invitation } from './invitations';
import { lireTirage, type ResultatTirage } from './tirage';
import type { DemandeTirage, MessageTirage } from './travailleurTirage';
import urlTirage from './travailleurTirage.ts?worker&url';

export type { ResultatTirage } from './tirage';

export interface SessionVisible {
  token: string;
  compte_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  derniere_activite_ms: number;
}

/** The host's last word on sharing. */
export interface EtatPartage {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: SessionVisible[];
  revision: number;
}

export const etatPartageParDefaut: Readonly<EtatPartage> = Object.freeze({
  actif: false,
  ip: '127.0.0.1',
  port: 47820,
  url_base: '',
  sessions: [],
  revision: 0,
});

export const PORT_PARTAGE = 47820;
/** A device may listen on another port (a second copy on the same machine, the tests). */
export const CLE_PORT_PARTAGE = 'kalumo-wifi-port';

export function portPartage(
  stockage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage,
): number {
  const lu = Number(stockage?.getItem(CLE_PORT_PARTAGE));
  return Number.isInteger(lu) && lu > 0 && lu < 65536 ? lu : PORT_PARTAGE;
}

async function commande(nom: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const pont = pontHote();
  if (!pont) throw new Error('Hôte absent.');
  const texte = await pont(nom, args);
  return typeof texte === 'string' ? JSON.parse(texte) : texte;
}

function lireEtat(valeur: unknown): EtatPartage {
  const v = (typeof valeur === 'object' && valeur !== null ? valeur : {}) as Partial<EtatPartage>;
  return {
    actif: v.actif === true,
    ip: typeof v.ip === 'string' ? v.ip : etatPartageParDefaut.ip,
    port: typeof v.port === 'number' ? v.port : etatPartageParDefaut.port,
    url_base: typeof v.url_base === 'string' ? v.url_base : '',
    sessions: Array.isArray(v.sessions) ? v.sessions : [],
    revision: typeof v.revision === 'number' ? v.revision : 0,
  };
}

/** `instantane` is the Base64 of the snapshot's gzip (`lireInstantane`). */
export async function demarrerPartage(instantane: string, port = PORT_PARTAGE): Promise<EtatPartage> {
  if (!pontHote()) return { ...etatPartageParDefaut, url_base: location.origin };
  return lireEtat(
    await commande('demarrer_serveur_wifi', { port, snapshotJson: '', snapshotGzip: instantane }),
  );
}

export async function arreterPartage(): Promise<void> {
  if (pontHote()) await commande('arreter_serveur_wifi');
}

export async function lireEtatPartage(): Promise<EtatPartage> {
  if (!pontHote()) return { ...etatPartageParDefaut };
  try {
    return lireEtat(await commande('etat_serveur_wifi'));
  } catch {
    return { ...etatPartageParDefaut };
  }
}

/** `instantane` is the Base64 of the snapshot's gzip (`lireInstantane`). */
export async function publierInstantane(instantane: string): Promise<number> {
  const r = (await commande('maj_snapshot_wifi', { snapshotJson: '', snapshotGzip: instantane })) as {
    revision?: number;
  };
  return typeof r.revision === 'number' ? r.revision : 0;
}

/**
 * Publishes the changes since the host's last publication; fails when the host did not take that
 * publication (restarted, a publish lost): everything must then be published again.
 */
export async function publierChangements(texte: string): Promise<number> {
  const r = (await commande('publier_changements_wifi', { changementsJson: texte })) as {
    revision?: number;
  };
  return typeof r.revision === 'number' ? r.revision : 0;
}

export async function tirerMutations(): Promise<ResultatTirage> {
  return lireTirage(await commande('tirer_mutations_wifi'));
}

/** The check running in a worker (`travailleurTirage.ts`), stopped by `arreter`. */
export interface TirageDistant {
  arreter(): void;
}

/**
 * Starts checking every `periode` ms in a worker whether a pull would bring something, and calls
 * `tirer` when it would; `echec` is told once when the worker cannot reach the host (no worker, no
 * loopback endpoint: the window's bridge), after which the page pulls by itself. Null where no
 * worker starts.
 */
export function demarrerTirageDistant(
  periode: number,
  tirer: () => void,
  echec: () => void,
): TirageDistant | null {
  if (typeof Worker === 'undefined' || !pontHote()) return null;
  let travailleur: Worker;
  try {
    travailleur = new Worker(urlTirage, { name: 'kalumo-tirage' });
  } catch {
    return null;
  }
  const arreter = () => travailleur.terminate();
  travailleur.onmessage = (e: MessageEvent<MessageTirage>) => {
    if (e.data.type === 'utile') tirer();
    else {
      arreter();
      echec();
    }
  };
  travailleur.onerror = (e) => {
    e.preventDefault();
    arreter();
    echec();
  };
  travailleur.postMessage({ periode } satisfies DemandeTirage);
  return { arreter };
}

export async function revoquerAppareil(token: string): Promise<void> {
  if (pontHote()) await commande('revoquer_session_wifi', { token });
}

/* What the collaborators see ------------------------------------------------------------------------ */

export async function lireInvitations(): Promise<Invitation[]> {
  return lireListeInvitations(await lireInvitationsStockees());
}

/** The settings the collaborators get: the stored record over the defaults. */
async function structurePartagee(): Promise<Structure> {
  return (await lireStructure()).structure;
}

/** Everything but the records, as the collaborators get it. */
export async function partiesCommunes() {
  const invitations = (await lireInvitations()).map((i) => ({ ...i, expire_le_ms: instantExpiration(i) }));
  return {
    comptes: await lireComptes(),
    invitations,
    structure: await structurePartagee(),
  };
}

export type PartiesCommunes = Awaited<ReturnType<typeof partiesCommunes>>;

/**
 * The stores the main device publishes: the five module stores, in catalogue order, then the stock
 * movements, which the host gives read-only to the phones that ask for them.
 */
export const TABLES_PUBLIEES: readonly string[] = [...catalogueModules.map((m) => m.table), TABLE_MOUVEMENTS];

/**
 * Every non-training record of each published store, with the write sequence of each store when it
 * was read (the changes after it are published next).
 */
export async function lireTablesPartagees(stores: readonly string[] = TABLES_PUBLIEES): Promise<{
  tables: Record<string, unknown[]>;
  sequences: Record<string, number>;
}> {
  const tables: Record<string, unknown[]> = {};
  const sequences: Record<string, number> = {};
  // The stores are read together: each read mostly waits for the database.
  const lus = await Promise.all(stores.map((table) => lireStoreComplet(table)));
  stores.forEach((table, i) => {
    tables[table] = lus[i]!.fiches.filter((f) => f.est_formation !== true);
    sequences[table] = lus[i]!.sequence;
  });
  return { tables, sequences };
}

/** The five module stores' records, as a sync package carries them (never the movements). */
export async function tablesPartagees(): Promise<Record<string, unknown[]>> {
  return (await lireTablesPartagees(catalogueModules.map((m) => m.table))).tables;
}

/** Texts of an object's members, joined into the object's JSON text (each member written once). */
export function objetJson(membres: Readonly<Record<string, string>>): string {
  return `{${Object.entries(membres)
    .map(([cle, texte]) => `${JSON.stringify(cle)}:${texte}`)
    .join(',')}}`;
}

/**
 * The snapshot handed to the host: the application, the settings, accounts, invitations, records and
 * deletions, with the publication number when one is given. Its JSON text (tens of megabytes for a
 * big restaurant) is written store by store in slices, compressed in a worker while it is written,
 * and handed over as the Base64 of its gzip, a tenth of the text. `textes` are the JSON texts of its
 * parts besides the records, kept to tell later what changed.
 */
export async function lireInstantane(publication?: number): Promise<{
  gzip: string;
  sequences: Record<string, number>;
  textes: Record<keyof PartiesCommunes | 'tombstones', string>;
}> {
  const [communes, { tables, sequences }, tombstones] = await Promise.all([
    partiesCommunes(),
    lireTablesPartagees(),
    lireTombstones(),
  ]);
  const textes = {
    comptes: JSON.stringify(communes.comptes),
    invitations: JSON.stringify(communes.invitations),
    structure: JSON.stringify(communes.structure),
    tombstones: JSON.stringify(tombstones),
  };
  const entete = objetJson({
    app_nom: JSON.stringify(descripteurApplication.nom),
    app_version: JSON.stringify(descripteurApplication.version),
    identifiant_paquet: JSON.stringify(descripteurApplication.identifiantPaquet),
    ...(publication !== undefined ? { publication: String(publication) } : {}),
    ...textes,
  });
  const cede = creerCedeur();
  const compresseur = await ouvrirCompresseur();
  let octets: Uint8Array;
  try {
    // The parts above, then the records under "tables", in the same object.
    await compresseur.ecrire(`${entete.slice(0, -1)},"tables":`);
    await ecrireJsonParTranches(
      Object.entries(tables).map(([cle, fiches]) => ({
        cle,
        lots: async function* () {
          yield fiches;
        },
        nombre: fiches.length,
      })),
      (morceau) => compresseur.ecrire(morceau),
      cede,
    );
    await compresseur.ecrire('}');
    octets = await compresseur.terminer();
  } catch (e) {
    await compresseur.abandonner(e);
    throw e;
  }
  return { gzip: await base64ParTranches(octets, cede), sequences, textes };
}
