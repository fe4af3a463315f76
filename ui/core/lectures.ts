// What the screens read outside the module lists: opening the database, the accounts, the settings
// record, the invitation list and the dashboard's counts. Screens read through here and change data
// only through the operations (`operations.ts`); the plain store access stays inside the core.
import { compter, lireTout, lireValeur, ouvrirBaseLocale } from './base';
import { catalogueModules } from './catalogue';
import { CLE_INVITATIONS, type Invitation } from './operations';
import type { Compte } from './roles';
import { CLE_STRUCTURE, completerStructure, type Structure } from './structure';

export { ouvrirBaseLocale };

/** All accounts, in `id` order (the store's key order). */
export function lireComptes(): Promise<Compte[]> {
  return lireTout<Compte>('comptes');
}

/** The record in use: the defaults overlaid with the stored record, when there is one. */
export async function lireStructure(): Promise<{ structure: Structure; stockee: boolean }> {
  const stockee = await lireValeur<unknown>('parametres', CLE_STRUCTURE);
  return { structure: completerStructure(stockee), stockee: stockee !== undefined };
}

/** The stored invitation list, newest first; empty when there is none. */
export async function lireInvitations(): Promise<Invitation[]> {
  const liste = await lireValeur<unknown>('meta', CLE_INVITATIONS);
  return Array.isArray(liste) ? (liste as Invitation[]) : [];
}

/** Every entry of the training results store, as stored (the training screen checks them). */
export function lireEntreesFormation(): Promise<unknown[]> {
  return lireTout('formation');
}

export const CLE_FORMATION_UTILISEE = 'kalumo-formation-utilisee';

/** Marks that this device holds training records: counts then leave them out by reading the stores. */
export function marquerFormationUtilisee(): void {
  try {
    localStorage.setItem(CLE_FORMATION_UTILISEE, '1');
  } catch {
    // Without local storage the counts simply keep reading the stores every time.
  }
}

function formationPossible(): boolean {
  try {
    return localStorage.getItem(CLE_FORMATION_UTILISEE) !== null;
  } catch {
    return true;
  }
}

/** Module id → number of records that are not training records, sample records included. */
export async function compterFichesModules(): Promise<Record<string, number>> {
  const lire = formationPossible();
  const comptes = await Promise.all(
    catalogueModules.map(async (m) =>
      lire
        ? (await lireTout(m.table)).filter((f) => f.est_formation !== true).length
        : await compter(m.table),
    ),
  );
  return Object.fromEntries(catalogueModules.map((m, i) => [m.id, comptes[i]!]));
}
