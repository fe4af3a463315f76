// What a person sees: a block's text as read, and pictures of a screen in both themes (and at a
// phone's and a desktop's size) in the tests' output folder, for a person to look at.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SORTIE_TESTS } from './hote';

/** Visible text of a test id, with the no-break spaces of amounts as plain spaces. */
export const texteDe = async (page: Page, testId: string) =>
  ((await page.getByTestId(testId).textContent()) ?? '').replace(/[\u00a0\u202f]/g, ' ');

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

/**
 * Whole-page pictures at 390 × 844 and 1280 × 800 (`<nom>-390-clair.png`…), both themes; `verifier`
 * runs at each size once it is photographed.
 */
export async function photographierTailles(page: Page, nom: string, verifier?: () => Promise<void>) {
  for (const [largeur, hauteur] of [
    [390, 844],
    [1280, 800],
  ] as const) {
    await page.setViewportSize({ width: largeur, height: hauteur });
    await photographierThemes(page, `${nom}-${largeur}`, { pageEntiere: true });
    await verifier?.();
  }
}
