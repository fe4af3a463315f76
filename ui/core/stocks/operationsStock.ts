// The stock's own operations on this device: a count, validated as count movements with its journal
// entry in one transaction, and the setting of when a line's recipe leaves the stock.
import { baseLocale, signalerEcriture } from '../base';
import { ajouterJournalDansTransaction, enFileJournal } from '../journal';
import { echec, reussite, type Resultat } from '../resultat';
import { maintenantIso } from '../temps';
import { inventaireDansTransaction, storesEcriture, type Comptage } from './mouvements';
import {
  CLE_MOMENT_DEDUCTION,
  TABLE_MOUVEMENTS,
  TABLE_STOCKS,
  type MomentDeduction,
  type MouvementStock,
} from './regles';

export const MAX_COMPTAGES = 20_000;

export interface BilanInventaire {
  id: string;
  mouvements: MouvementStock[];
  ecartValeur: number;
}

/** The counted items, checked: known shape, whole or decimal quantities of 0 or more, no item twice. */
function comptagesValides(brut: unknown): Comptage[] | null {
  if (!Array.isArray(brut) || brut.length === 0 || brut.length > MAX_COMPTAGES) return null;
  const vus = new Set<string>();
  const comptages: Comptage[] = [];
  for (const c of brut as unknown[]) {
    const o = (typeof c === 'object' && c !== null ? c : {}) as Record<string, unknown>;
    if (typeof o.stock_id !== 'string' || o.stock_id === '' || vus.has(o.stock_id)) return null;
    if (typeof o.compte !== 'number' || !Number.isFinite(o.compte) || o.compte < 0 || o.compte > 1e9)
      return null;
    vus.add(o.stock_id);
    comptages.push({ stock_id: o.stock_id, compte: o.compte });
  }
  return comptages;
}

/** Validates a count: every gap a movement, all with one "INVENTAIRE_STOCK" entry, or nothing. */
export async function validerInventaire(
  brut: unknown,
  utilisateur: string,
): Promise<Resultat<BilanInventaire>> {
  const comptages = comptagesValides(brut);
  if (!comptages) return echec('Inventaire mal formé : aucune quantité comptée valable.');
  const bilan = await enFileJournal(() =>
    baseLocale().transaction('rw', storesEcriture(TABLE_STOCKS), () =>
      inventaireDansTransaction(comptages, utilisateur, maintenantIso()),
    ),
  );
  signalerEcriture(TABLE_STOCKS);
  signalerEcriture(TABLE_MOUVEMENTS);
  return reussite(bilan);
}

/** Sets when a dining-room line's recipe leaves the stock, with its journal entry. */
export async function reglerDeduction(
  moment: unknown,
  utilisateur: string,
): Promise<Resultat<MomentDeduction>> {
  if (moment !== 'encaissement' && moment !== 'cuisine') return echec('Réglage de stock inconnu.');
  await enFileJournal(() =>
    baseLocale().transaction('rw', ['meta', 'journal'], async () => {
      await baseLocale().table('meta').put({ cle: CLE_MOMENT_DEDUCTION, valeur: moment });
      await ajouterJournalDansTransaction(utilisateur, 'MAJ_PARAMETRES', CLE_MOMENT_DEDUCTION, moment);
    }),
  );
  return reussite(moment);
}
