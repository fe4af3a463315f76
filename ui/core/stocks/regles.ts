// The stock's rules: what a purchase or a dining-room line takes from or adds to the stock, the state
// an item's quantity gives it, the weighted average cost, the recipe of a dish and the difference a
// count finds. Pure: no database, no screen.
//
// The quantity on hand of an item is the sum of its movements. Each movement names its cause and the
// record that caused it ("<store>:<id>"); a record's effect on the stock is the sum of the movements
// it caused, so that an edit moves only the difference and a deletion or a cancellation takes the
// whole effect back. A dish's recipe may ask for parts of a unit (0.25 Kg of fish a portion): the
// exact sum is kept beside the item's whole "Stock actuel" (`stock_exact`), which shows it rounded
// to the nearest whole unit and never below 0.
import { valeurNumerique, type ValeursFiche } from '../catalogue';

export const TABLE_STOCKS = 'stocks_vivres';
export const TABLE_ACHATS = 'achats_marche';
export const TABLE_CARTE = 'carte_plats';
export const TABLE_SALLE = 'commandes_salle';
export const TABLE_MOUVEMENTS = 'mouvements_stock';

export type CauseMouvement = 'achat' | 'vente' | 'inventaire' | 'correction';

export const LIBELLES_CAUSES: Readonly<Record<CauseMouvement, string>> = {
  achat: 'Achat marché',
  vente: 'Vente (recette)',
  inventaire: 'Inventaire',
  correction: 'Correction manuelle',
};

/** One change of an item's quantity, with what caused it. */
export interface MouvementStock {
  id: string;
  /** The stock item's record id. */
  stock_id: string;
  cause: CauseMouvement;
  /** Signed quantity, in the item's unit; may hold parts of a unit. */
  quantite: number;
  /** The record that caused it, "<store>:<id>" ("inventaire:<id>" for a count). */
  source: string;
  cree_le: string;
  auteur: string;
}

export const ETAT_DISPONIBLE = 'Disponible';
export const ETAT_BAS = 'Stock bas';
export const ETAT_A_ACHETER = 'À acheter au marché';
export const ETAT_RUPTURE = 'Rupture';

/** Dining-room line states whose dishes have left the kitchen's stock, by the deduction setting. */
const ETATS_REGLES = ['Servi & Encaissé', 'Note en compte'];
const ETATS_CUISINE = ['En cuisine', ...ETATS_REGLES];

/** When a line's recipe leaves the stock: at its payment, or as soon as it is sent to the kitchen. */
export type MomentDeduction = 'encaissement' | 'cuisine';
export const CLE_MOMENT_DEDUCTION = 'stock_moment_deduction';

const arrondi = (n: number) => Math.round(n * 1000) / 1000;

/** The exact quantity of an item: the kept sum of its movements, else its whole "Stock actuel". */
export function quantiteExacte(stock: ValeursFiche | undefined): number {
  if (!stock) return 0;
  return typeof stock.stock_exact === 'number' && Number.isFinite(stock.stock_exact)
    ? stock.stock_exact
    : valeurNumerique(stock.quantite_stock);
}

/** The whole quantity the "Stock actuel" field shows for an exact quantity. */
export const quantiteAffichee = (exacte: number): number => Math.max(0, Math.round(exacte));

/**
 * The state an item's quantity gives it: "Rupture" at 0 or below, "Stock bas" at or under the
 * threshold, "Disponible" above. "À acheter au marché", set by hand, stays while the quantity is
 * above 0 and at or under the threshold.
 */
export function etatStock(exacte: number, seuil: number, etatDemande: unknown): string {
  if (exacte <= 0) return ETAT_RUPTURE;
  if (exacte > seuil) return ETAT_DISPONIBLE;
  return etatDemande === ETAT_A_ACHETER ? ETAT_A_ACHETER : ETAT_BAS;
}

/**
 * The unit cost after a purchase of `quantite` at `prix`: the average of what is on hand (at its
 * cost, nothing when the quantity is 0 or below) and what was bought, weighted by quantities, to the
 * nearest franc.
 */
export function coutMoyenPondere(exacte: number, cout: number, quantite: number, prix: number): number {
  const enMain = Math.max(0, exacte);
  if (quantite <= 0 || enMain + quantite <= 0) return cout;
  return Math.round((enMain * cout + quantite * prix) / (enMain + quantite));
}

/** One ingredient of a dish: a stock item (its record id) and the quantity one portion uses. */
export interface Ingredient {
  stock_id: string;
  quantite: number;
}

export const MAX_INGREDIENTS = 30;
const QUANTITE_MAX = 1_000_000;

/**
 * The recipe a dish record carries in its `recette` value (a JSON list of ingredients); anything
 * malformed, unbounded or repeated is left out, so a hostile value never moves the stock.
 */
export function lireRecette(valeur: unknown): Ingredient[] {
  if (typeof valeur !== 'string' || valeur === '' || valeur.length > 10_000) return [];
  let brut: unknown;
  try {
    brut = JSON.parse(valeur);
  } catch {
    return [];
  }
  if (!Array.isArray(brut)) return [];
  const vus = new Set<string>();
  const recette: Ingredient[] = [];
  for (const e of brut.slice(0, MAX_INGREDIENTS)) {
    const o = (typeof e === 'object' && e !== null ? e : {}) as Record<string, unknown>;
    const { stock_id: id, quantite: q } = o;
    if (typeof id !== 'string' || id === '' || id.length > 200 || vus.has(id)) continue;
    if (typeof q !== 'number' || !Number.isFinite(q) || q <= 0 || q > QUANTITE_MAX) continue;
    vus.add(id);
    recette.push({ stock_id: id, quantite: arrondi(q) });
  }
  return recette;
}

/** The `recette` value of a recipe; an empty recipe is an empty text. */
export const texteRecette = (recette: readonly Ingredient[]): string =>
  recette.length === 0
    ? ''
    : JSON.stringify(recette.map((i) => ({ stock_id: i.stock_id, quantite: i.quantite })));

/** Values beyond the catalogue's fields that a record's form edits: a dish's recipe. */
export const VALEURS_SUPPLEMENTAIRES_FORMULAIRE: Readonly<Record<string, readonly string[]>> = {
  [TABLE_CARTE]: ['recette'],
};

/** A portion's cost: each ingredient's quantity at its item's unit cost, to the nearest franc. */
export function coutRecette(
  recette: readonly Ingredient[],
  stocks: ReadonlyMap<string, ValeursFiche>,
): number {
  return Math.round(
    recette.reduce((s, i) => s + i.quantite * valeurNumerique(stocks.get(i.stock_id)?.prix_unitaire), 0),
  );
}

/** Quantities by stock item id. */
export type Effet = Map<string, number>;

/** What a purchase adds: its quantity to its item, unless it is cancelled, empty or names none. */
export function effetAchat(achat: ValeursFiche | null, stockId: string | null): Effet {
  const effet: Effet = new Map();
  const q = valeurNumerique(achat?.quantite);
  if (achat && stockId && achat.statut !== 'Annulée' && q > 0) effet.set(stockId, q);
  return effet;
}

/** Whether a dining-room line's dishes have left the stock, by its state and the setting. */
export function ligneConsomme(ligne: ValeursFiche | null, moment: MomentDeduction): boolean {
  if (!ligne) return false;
  return (moment === 'cuisine' ? ETATS_CUISINE : ETATS_REGLES).includes(String(ligne.statut));
}

/** What a line takes: its quantity times its dish's recipe, when the line consumes. */
export function effetLigne(
  ligne: ValeursFiche | null,
  recette: readonly Ingredient[],
  moment: MomentDeduction,
): Effet {
  const effet: Effet = new Map();
  const portions = valeurNumerique(ligne?.quantite);
  if (!ligneConsomme(ligne, moment) || portions <= 0) return effet;
  for (const i of recette) effet.set(i.stock_id, arrondi(-i.quantite * portions));
  return effet;
}

/** The effect a record has had so far: the sum of the movements it caused, by item. */
export function effetDesMouvements(
  mouvements: readonly Pick<MouvementStock, 'stock_id' | 'quantite'>[],
): Effet {
  const effet: Effet = new Map();
  for (const m of mouvements) effet.set(m.stock_id, arrondi((effet.get(m.stock_id) ?? 0) + m.quantite));
  return effet;
}

/** The movements that bring a record's effect from what it was to what it must be, by item. */
export function ecarts(avant: Effet, apres: Effet): Effet {
  const resultat: Effet = new Map();
  for (const id of new Set([...avant.keys(), ...apres.keys()])) {
    const d = arrondi((apres.get(id) ?? 0) - (avant.get(id) ?? 0));
    if (d !== 0) resultat.set(id, d);
  }
  return resultat;
}

/** An item's record after a change of its exact quantity: its shown quantity and state follow. */
export function stockApres(
  stock: ValeursFiche,
  exacte: number,
  etatDemande: unknown = stock.statut,
): ValeursFiche {
  const e = arrondi(exacte);
  const quantite = quantiteAffichee(e);
  return {
    ...stock,
    stock_exact: e,
    quantite_stock: quantite,
    valeur_stock: Math.max(0, quantite * valeurNumerique(stock.prix_unitaire)),
    statut: etatStock(e, valeurNumerique(stock.seuil_alerte), etatDemande),
  };
}

/** One line of a count: what the stock expects, what was counted, and the gap in quantity and FCFA. */
export interface LigneInventaire {
  stock_id: string;
  attendu: number;
  compte: number | null;
  ecart: number;
  ecartValeur: number;
}

/** The gap of a counted item (nothing when it was not counted); a loss is a negative gap. */
export function ligneInventaire(
  stock: ValeursFiche & { id: string },
  compte: number | null,
): LigneInventaire {
  const attendu = quantiteExacte(stock);
  const ecart = compte === null ? 0 : arrondi(compte - attendu);
  return {
    stock_id: stock.id,
    attendu,
    compte,
    ecart,
    ecartValeur: Math.round(ecart * valeurNumerique(stock.prix_unitaire)),
  };
}

const CAUSES: ReadonlySet<string> = new Set(Object.keys(LIBELLES_CAUSES));

/** A movement read from outside (a backup): every field of its kind, bounded; anything else is refused. */
export function estMouvement(m: unknown): m is MouvementStock {
  if (typeof m !== 'object' || m === null || Array.isArray(m)) return false;
  const o = m as Record<string, unknown>;
  const texte = (v: unknown) => typeof v === 'string' && v !== '' && v.length <= 400;
  return (
    texte(o.id) &&
    texte(o.stock_id) &&
    texte(o.source) &&
    typeof o.cree_le === 'string' &&
    o.cree_le.length <= 40 &&
    typeof o.auteur === 'string' &&
    o.auteur.length <= 200 &&
    CAUSES.has(String(o.cause)) &&
    typeof o.quantite === 'number' &&
    Number.isFinite(o.quantite)
  );
}
