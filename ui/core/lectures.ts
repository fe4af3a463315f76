// What the screens read outside the module lists: opening the database, the accounts, the settings
// record, the invitation list and the dashboard's counts. Screens read through here and change data
// only through the operations (`operations.ts`); the plain store access stays inside the core.
import {
  baseLocale,
  compter,
  ecouterEcritures,
  ecrireValeur,
  generationStore,
  lireTout,
  lireValeur,
  lireValeurs,
  ouvrirBaseLocale,
} from './base';
import { catalogueModules } from './catalogue';
import type { Conflit } from './fusionVersions';
import { cleSuivi, type EtatSuivi } from './listes/copieListe';
import { CLE_FORMATION_VERIFIEE, cleFormationPresente } from './listes/suiviEcritures';
import { estFicheRecue } from './mutationsRecues';
import {
  CLE_CONFLITS_WIFI,
  CLE_INVITATIONS,
  CLE_MUTATIONS_ABANDONNEES,
  CLE_MUTATIONS_RETENUES,
  type Invitation,
} from './operations';
import type { Compte } from './roles';
import { CLE_STRUCTURE, completerStructure, type Structure } from './structure';

export { ecouterEcritures, generationStore, ouvrirBaseLocale };

const TABLES_MODULES = catalogueModules.map((m) => m.table);

/**
 * The dashboard's counts as last made, each with the write sequence of its store at that moment
 * (`EtatSuivi.n`): every write to a module store moves that sequence in its own transaction.
 */
const CLE_COMPTES = 'comptes_fiches';
interface CompteGarde {
  n: number;
  compte: number;
}
export { lireTombstones } from './fiches';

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

/** The collaborators' changes pulled and not applied yet, and those set aside, as stored. */
export async function lireMutationsWifi(): Promise<{ retenues: unknown; abandonnees: unknown }> {
  const [retenues, abandonnees] = await lireValeurs('meta', [
    CLE_MUTATIONS_RETENUES,
    CLE_MUTATIONS_ABANDONNEES,
  ]);
  return { retenues, abandonnees };
}

/** The collaborators' changes kept for the owner's choice because they met a newer version here. */
export async function lireConflitsWifi(): Promise<Conflit[]> {
  const liste = await lireValeur<unknown>('meta', CLE_CONFLITS_WIFI);
  if (!Array.isArray(liste)) return [];
  return liste.filter(
    (c): c is Conflit =>
      typeof c === 'object' &&
      c !== null &&
      typeof c.table === 'string' &&
      estFicheRecue(c.local) &&
      estFicheRecue(c.distant) &&
      c.local.id === c.distant.id &&
      c.id === c.local.id,
  );
}

/** Every entry of the training results store, as stored (the training screen checks them). */
export function lireEntreesFormation(): Promise<unknown[]> {
  return lireTout('formation');
}

/**
 * Each module store's write sequence, and its kept count when that count still holds: the kept counts
 * and the stores' tracking states read together.
 */
async function lireCompteurs(): Promise<{ n: number; garde?: CompteGarde }[]> {
  const [gardes, ...etats] = await lireValeurs('meta', [CLE_COMPTES, ...TABLES_MODULES.map(cleSuivi)]);
  const connus = (gardes ?? {}) as Partial<Record<string, CompteGarde>>;
  return catalogueModules.map((m, i) => {
    const n = (etats[i] as EtatSuivi | undefined)?.n ?? 0;
    const garde = connus[m.table];
    return garde && garde.n === n && Number.isInteger(garde.compte) ? { n, garde } : { n };
  });
}

/** Whether a store may hold training records; stores written before the notes are read once. */
async function formationPresente(): Promise<Set<string>> {
  const presentes = new Set<string>();
  const notes = await lireValeurs('meta', [
    ...catalogueModules.map((m) => cleFormationPresente(m.table)),
    CLE_FORMATION_VERIFIEE,
  ]);
  catalogueModules.forEach((m, i) => {
    if (notes[i]) presentes.add(m.table);
  });
  if (notes[catalogueModules.length]) return presentes;
  // A database older than the notes: look for training records once, and note what is found.
  for (const m of catalogueModules) {
    if (presentes.has(m.table)) continue;
    if ((await lireTout(m.table)).some((f) => f.est_formation === true)) {
      presentes.add(m.table);
      await ecrireValeur('meta', cleFormationPresente(m.table), true);
    }
  }
  await ecrireValeur('meta', CLE_FORMATION_VERIFIEE, true);
  return presentes;
}

/**
 * Module id → number of records that are not training records, sample records included. A store
 * that never received a training record is counted without being read.
 */
export async function compterFichesModules(): Promise<Record<string, number>> {
  // Most starts find every kept count still good: one read of "meta" then gives them all.
  const tous = await lireCompteurs();
  if (tous.every((c) => c.garde !== undefined))
    return Object.fromEntries(catalogueModules.map((m, i) => [m.id, tous[i]!.garde!.compte]));
  const presentes = await formationPresente();
  // One read over the five stores: the counts come back after every cycle that applied a change. A
  // count kept from an earlier start is used as long as no write reached its store since: counting
  // three years of bills takes the database a good part of a second.
  const { comptes, recomptes } = await baseLocale().transaction(
    'r',
    [...TABLES_MODULES, 'meta'],
    async () => {
      const lus = await lireCompteurs();
      let recomptes = false;
      const comptes = await Promise.all(
        catalogueModules.map(async (m, i): Promise<CompteGarde> => {
          const { n, garde } = lus[i]!;
          if (garde) return garde;
          recomptes = true;
          const compte = presentes.has(m.table)
            ? (await lireTout(m.table)).filter((f) => f.est_formation !== true).length
            : await compter(m.table);
          return { n, compte };
        }),
      );
      return { comptes, recomptes };
    },
  );
  if (recomptes) {
    const gardes = Object.fromEntries(catalogueModules.map((m, i) => [m.table, comptes[i]!]));
    // Only a help for the next start: a failure to keep them changes nothing now.
    await ecrireValeur('meta', CLE_COMPTES, gardes).catch(() => undefined);
  }
  return Object.fromEntries(catalogueModules.map((m, i) => [m.id, comptes[i]!.compte]));
}

/**
 * Module id → number of training records, for the training screen. Stores that never received a
 * training record (possibly years of bills) are not read.
 */
export async function compterFichesFormation(): Promise<Record<string, number>> {
  const presentes = await formationPresente();
  const comptes = await Promise.all(
    catalogueModules.map(async (m) =>
      presentes.has(m.table) ? (await lireTout(m.table)).filter((f) => f.est_formation === true).length : 0,
    ),
  );
  return Object.fromEntries(catalogueModules.map((m, i) => [m.id, comptes[i]!]));
}
