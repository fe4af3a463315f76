// What the stock screens read: the stock items (training records left out) and the deduction setting.
import { lireValeur } from '../base';
import type { Fiche } from '../fiches';
import { lireFichesModule } from '../listes/chargement';
import { CLE_MOMENT_DEDUCTION, TABLE_STOCKS, type MomentDeduction } from './regles';

// One collator for every comparison: a locale named on each call builds a new one each time, which
// made sorting 3 000 items take seconds.
const ordreFrancais = new Intl.Collator('fr');

/**
 * The stock items, by designation. They come from the stock's list as last read when the store has
 * not changed since, so the count opens from that list without reading 3 000 items again; they are
 * sorted on a copy, since the kept list is shared with the list screen.
 */
export async function lireArticlesStock(): Promise<Fiche[]> {
  const fiches = [...(await lireFichesModule(TABLE_STOCKS, false))];
  return fiches.sort((a, b) =>
    ordreFrancais.compare(String(a.designation ?? ''), String(b.designation ?? '')),
  );
}

/** When a dining-room line's recipe leaves the stock. */
export async function lireMomentDeduction(): Promise<MomentDeduction> {
  return (await lireValeur<unknown>('meta', CLE_MOMENT_DEDUCTION)) === 'cuisine' ? 'cuisine' : 'encaissement';
}
