// What the stock screens read: the stock items (training records left out) and the deduction setting.
import { lireTout, lireValeur } from '../base';
import type { Fiche } from '../fiches';
import { CLE_MOMENT_DEDUCTION, TABLE_STOCKS, type MomentDeduction } from './regles';

// One collator for every comparison: a locale named on each call builds a new one each time, which
// made sorting 3 000 items take seconds.
const ordreFrancais = new Intl.Collator('fr');

/** The stock items, by designation. */
export async function lireArticlesStock(): Promise<Fiche[]> {
  const fiches = (await lireTout<Fiche>(TABLE_STOCKS)).filter((f) => f.est_formation !== true);
  return fiches.sort((a, b) =>
    ordreFrancais.compare(String(a.designation ?? ''), String(b.designation ?? '')),
  );
}

/** When a dining-room line's recipe leaves the stock. */
export async function lireMomentDeduction(): Promise<MomentDeduction> {
  return (await lireValeur<unknown>('meta', CLE_MOMENT_DEDUCTION)) === 'cuisine' ? 'cuisine' : 'encaissement';
}
