// What the stock screens read: the stock items (training records left out) and the deduction setting.
import { lireTout, lireValeur } from '../base';
import type { Fiche } from '../fiches';
import { CLE_MOMENT_DEDUCTION, TABLE_STOCKS, type MomentDeduction } from './regles';

/** The stock items, by designation. */
export async function lireArticlesStock(): Promise<Fiche[]> {
  const fiches = (await lireTout<Fiche>(TABLE_STOCKS)).filter((f) => f.est_formation !== true);
  return fiches.sort((a, b) => String(a.designation ?? '').localeCompare(String(b.designation ?? ''), 'fr'));
}

/** When a dining-room line's recipe leaves the stock. */
export async function lireMomentDeduction(): Promise<MomentDeduction> {
  return (await lireValeur<unknown>('meta', CLE_MOMENT_DEDUCTION)) === 'cuisine' ? 'cuisine' : 'encaissement';
}
