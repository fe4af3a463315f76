// Pictures of a screen in both themes, for a person to look at, in the tests' output folder.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SORTIE_TESTS } from './hote';

/** Writes `<nom>-clair.png` and `<nom>-sombre.png`, then leaves the page in the light theme. */
export async function photographierThemes(page: Page, nom: string, options: { pageEntiere?: boolean } = {}) {
  // A picture taken before the images are decoded would show empty places where they stand.
  await page.evaluate(() => Promise.all([...document.images].map((i) => i.decode().catch(() => undefined))));
  for (const theme of ['clair', 'sombre']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
    await page.screenshot({ path: join(SORTIE_TESTS, `${nom}-${theme}.png`), fullPage: options.pageEntiere });
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'clair'));
}
