// The main device's side of sharing: the host's Wi-Fi commands, the snapshot of everything the
// collaborators may see.
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import { pontHote } from '../core/hote';
import {
  lireComptes,
  lireInvitations as lireInvitationsStockees,
  lireStructure,
  lireTombstones,
} from '../core/lectures';
import { lireStoreComplet } from '../core/listes/lectureListe';
import { TABLE_MOUVEMENTS } from '../core/stocks/regles';
import type { Structure } from '../core/structure';
import { instantExpiration, lireListeInvitations, type Invitation } from './invitations';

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

/** The pulled changes, account and invitation changes, and who is connected. */
export interface ResultatTirage {
  mutations: unknown[];
  comptes_maj: unknown[] | null;
  invitations_maj: unknown[] | null;
  sessions: SessionVisible[];
  revision: number;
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

export async function demarrerPartage(instantane: string, port = PORT_PARTAGE): Promise<EtatPartage> {
  if (!pontHote()) return { ...etatPartageParDefaut, url_base: location.origin };
  return lireEtat(await commande('demarrer_serveur_wifi', { port, snapshotJson: instantane }));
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

export async function publierInstantane(instantane: string): Promise<number> {
  const r = (await commande('maj_snapshot_wifi', { snapshotJson: instantane })) as { revision?: number };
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
  const r = (await commande('tirer_mutations_wifi')) as Partial<ResultatTirage>;
  return {
    mutations: Array.isArray(r.mutations) ? r.mutations : [],
    comptes_maj: Array.isArray(r.comptes_maj) ? r.comptes_maj : null,
    invitations_maj: Array.isArray(r.invitations_maj) ? r.invitations_maj : null,
    sessions: Array.isArray(r.sessions) ? r.sessions : [],
    revision: typeof r.revision === 'number' ? r.revision : 0,
  };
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
  for (const table of stores) {
    const { fiches, sequence } = await lireStoreComplet(table);
    tables[table] = fiches.filter((f) => f.est_formation !== true);
    sequences[table] = sequence;
  }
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
 * deletions, with the publication number when one is given; `textes` are the JSON texts of its
 * parts, kept to tell later what changed.
 */
export async function lireInstantane(publication?: number): Promise<{
  texte: string;
  sequences: Record<string, number>;
  textes: Record<keyof PartiesCommunes | 'tombstones', string>;
}> {
  const communes = await partiesCommunes();
  const { tables, sequences } = await lireTablesPartagees();
  const textes = {
    comptes: JSON.stringify(communes.comptes),
    invitations: JSON.stringify(communes.invitations),
    structure: JSON.stringify(communes.structure),
    tombstones: JSON.stringify(await lireTombstones()),
  };
  const texte = objetJson({
    app_nom: JSON.stringify(descripteurApplication.nom),
    app_version: JSON.stringify(descripteurApplication.version),
    identifiant_paquet: JSON.stringify(descripteurApplication.identifiantPaquet),
    ...(publication !== undefined ? { publication: String(publication) } : {}),
    ...textes,
    tables: JSON.stringify(tables),
  });
  return { texte, sequences, textes };
}
