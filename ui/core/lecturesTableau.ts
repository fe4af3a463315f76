// What the dashboard and the charts read: the day totals kept in "meta" (rebuilt from the stores when
// they are not kept, see reconstructionTotaux.ts), the stock lines at or under their threshold, and
// the last Z.
import { baseLocale, lireValeurs } from './base';
import type { ValeursFiche } from './catalogue';
import type { Z } from './cloture';
import { reconstruireTotaux, type AvancementTotaux } from './reconstructionTotaux';
import { STORE_CLOTURES } from './schemaCloture';
import { dateDuJour } from './temps';
import {
  CHAMPS_DATE,
  CLE_ETAT_TOTAUX,
  cleTotaux,
  jourIso,
  porterFiches,
  PREFIXE_TOTAUX,
  type EtatTotaux,
  type TotauxJour,
} from './totauxJour';

export { reconstruireTotaux };

function meta() {
  return baseLocale().table<{ cle: string; valeur: unknown }, string>('meta');
}

/**
 * The totals of the days from `debut` to `fin` (both "AAAA-MM-JJ", included), by day; when they are not
 * kept, after a rebuild that `avancement` follows.
 */
export async function lireTotaux(
  debut: string,
  fin: string,
  avancement?: AvancementTotaux,
): Promise<Map<string, TotauxJour>> {
  await reconstruireTotaux(avancement);
  const entrees = await meta().where('cle').between(cleTotaux(debut), cleTotaux(fin), true, true).toArray();
  return new Map(entrees.map((e) => [e.cle.slice(PREFIXE_TOTAUX.length), e.valeur as TotauxJour]));
}

/**
 * One day's totals ("JJ/MM/AAAA"): the kept entry, or, while the totals are not kept, the day's records
 * read through their date indexes (a rebuild is then started for the other screens). The records are
 * read without "meta", which the writes of a rebuild and of the list copies hold.
 */
export async function lireTotauxDuJour(date: string): Promise<{ totaux: TotauxJour | null; tenus: boolean }> {
  const jour = jourIso(date) ?? '';
  const [etat, entree] = (await lireValeurs('meta', [CLE_ETAT_TOTAUX, cleTotaux(jour)])) as [
    EtatTotaux | undefined,
    TotauxJour | undefined,
  ];
  if (etat?.valide === true) return { totaux: entree ?? null, tenus: true };
  const parJour = new Map<string, TotauxJour>();
  await baseLocale().transaction('r', Object.keys(CHAMPS_DATE), async () => {
    for (const [table, champ] of Object.entries(CHAMPS_DATE))
      porterFiches(
        parJour,
        table,
        await baseLocale().table<ValeursFiche, string>(table).where(champ).equals(date).toArray(),
        1,
      );
  });
  return { totaux: parJour.get(jour) ?? null, tenus: false };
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
  const clotures = baseLocale().table<Z, string>(STORE_CLOTURES);
  const [duJour, stocks, derniereZ, zDuJour] = await Promise.all([
    lireTotauxDuJour(date),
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
  // The other screens will want every day's totals: their rebuild starts now, in the background.
  if (!duJour.tenus)
    reconstruireTotaux().catch((e: unknown) => console.warn('Totaux par jour non reconstruits :', e));
  return {
    date,
    totaux: duJour.totaux,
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
