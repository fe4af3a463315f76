// What the dashboard and the charts read: the day totals kept in "meta" (rebuilt from the stores when a
// restore left them stale), the stock lines at or under their threshold, and the last Z.
import { baseLocale } from './base';
import type { ValeursFiche } from './catalogue';
import type { Z } from './cloture';
import { STORE_CLOTURES } from './schemaCloture';
import { dateDuJour } from './temps';
import {
  CLE_ETAT_TOTAUX,
  cleTotaux,
  PREFIXE_TOTAUX,
  totauxDepuisStores,
  type TotauxJour,
} from './totauxJour';

const STORES_TOTALISES = ['commandes_salle', 'achats_marche', 'caisse_restaurant'];

function meta() {
  return baseLocale().table<{ cle: string; valeur: unknown }, string>('meta');
}

async function totauxValides(): Promise<boolean> {
  const etat = (await meta().get(CLE_ETAT_TOTAUX))?.valeur as { valide?: boolean } | undefined;
  return etat?.valide === true;
}

/**
 * Rebuilds every day's totals from the stores, in one transaction: no write can slip between the
 * reading and the new totals. Runs after a restore, or on a database that never had them.
 */
export async function reconstruireTotaux(): Promise<void> {
  await baseLocale().transaction('rw', [...STORES_TOTALISES, 'meta'], async () => {
    const listes = await Promise.all(
      STORES_TOTALISES.map((t) => baseLocale().table<ValeursFiche, string>(t).toArray()),
    );
    const parJour = totauxDepuisStores(Object.fromEntries(STORES_TOTALISES.map((t, i) => [t, listes[i]!])));
    // Day keys are "totaux_jour_" then a year's digit: the state entry ("…_etat") is not among them.
    await meta().where('cle').between(`${PREFIXE_TOTAUX}0`, `${PREFIXE_TOTAUX}:`).delete();
    await meta().bulkPut([...parJour].map(([jour, valeur]) => ({ cle: cleTotaux(jour), valeur })));
    await meta().put({ cle: CLE_ETAT_TOTAUX, valeur: { valide: true } });
  });
}

/** The totals of the days from `debut` to `fin` (both "AAAA-MM-JJ", included), by day. */
export async function lireTotaux(debut: string, fin: string): Promise<Map<string, TotauxJour>> {
  if (!(await totauxValides())) await reconstruireTotaux();
  const entrees = await meta().where('cle').between(cleTotaux(debut), cleTotaux(fin), true, true).toArray();
  return new Map(entrees.map((e) => [e.cle.slice(PREFIXE_TOTAUX.length), e.valeur as TotauxJour]));
}

export interface TableauDuJour {
  date: string;
  totaux: TotauxJour | null;
  /** Stock lines at or under their threshold: name, quantity, threshold. */
  alertesStock: { designation: string; quantite: number; seuil: number }[];
  derniereZ: Z | null;
  /** The Zs of today (not corrections). */
  zDuJour: Z[];
}

export async function lireTableauDuJour(maintenant = new Date()): Promise<TableauDuJour> {
  const date = dateDuJour(maintenant);
  const jour = `${date.slice(6)}-${date.slice(3, 5)}-${date.slice(0, 2)}`;
  const clotures = baseLocale().table<Z, string>(STORE_CLOTURES);
  const [totaux, stocks, derniereZ, zDuJour] = await Promise.all([
    lireTotaux(jour, jour),
    baseLocale().table<ValeursFiche, string>('stocks_vivres').toArray(),
    clotures.orderBy('rang').last(),
    clotures.where('date').equals(date).toArray(),
  ]);
  const alertesStock = stocks
    .filter((s) => s.est_formation !== true && s.statut !== 'Annulée')
    .map((s) => ({
      designation: String(s.designation ?? s.code_stock ?? ''),
      quantite: Number(s.quantite_stock) || 0,
      seuil: Number(s.seuil_alerte) || 0,
    }))
    .filter((s) => s.quantite <= s.seuil)
    .sort((a, b) => a.quantite - a.seuil - (b.quantite - b.seuil));
  return {
    date,
    totaux: totaux.get(jour) ?? null,
    alertesStock,
    derniereZ: derniereZ ?? null,
    zDuJour: zDuJour.filter((z) => z.corrige === undefined),
  };
}

/** The menu's dishes and drinks (a few dozen records), for names and costs. */
export async function lireCarte(): Promise<ValeursFiche[]> {
  return (await baseLocale().table<ValeursFiche, string>('carte_plats').toArray()).filter(
    (f) => f.est_formation !== true,
  );
}
