// The print page in real Chromium: written into its hidden frame as the print button does, it shows
// the totals row in its own fill, and it runs no script, neither from an image value made to close its
// attribute (what a crafted backup carried) nor from anything that would slip into the page.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { servirBancDocuments } from './banc-documents/serveur';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';

const RESULTATS = resolve(import.meta.dirname, '../../test-results/documents');
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
// Each would mark the application's page if it ran in the print frame.
const MARQUER = "parent.document.body.dataset.pirate='1'";

let serveur: ServeurStatique;
let navigateur: Navigateur;

beforeAll(async () => {
  serveur = await servirBancDocuments();
  navigateur = await ouvrirNavigateur();
  await navigateur.page.goto(`${serveur.url}banc-documents/`);
  await navigateur.page.waitForFunction(() => window.bancDocuments !== undefined);
  mkdirSync(RESULTATS, { recursive: true });
});
afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
});

/** Waits until the print frame's page and its images are loaded, and gives the frame. */
async function cadreCharge(page: Page) {
  const cadre = page.locator('iframe[aria-hidden=true]').last();
  await cadre.waitFor({ state: 'attached' });
  const frame = (await cadre.elementHandle())!.contentFrame();
  const contenu = (await frame)!;
  await contenu.waitForFunction(
    () => document.readyState === 'complete' && [...document.images].every((i) => i.complete),
  );
  return contenu;
}

const pirate = (page: Page) => page.evaluate(() => document.body.dataset.pirate ?? null);

describe('print page', () => {
  it('runs no script from a crafted logo, signature or stamp, and prints the checked images', async () => {
    const { page } = navigateur;
    await page.evaluate(
      async ([png, marquer]) => {
        const b = window.bancDocuments;
        await b.imprimerDocument({
          titre: `<script>${marquer}</script>État`,
          dateDocument: '05/03/2026',
          structure: {
            ...b.structureParDefaut,
            niveaux: [],
            afficherLogo: true,
            logoDataUrl: `${png}" onerror="${marquer}`,
            apposerSignature: true,
            signatureDataUrl: `x"><script>${marquer}</script>`,
            apposerCachet: true,
            cachetDataUrl: png,
          },
          entetes: ['Plat', 'Prix'],
          lignes: [[`<img src=x onerror="${marquer}">`, '1 000']],
          signable: true,
          orientation: 'portrait',
        });
      },
      [PNG, MARQUER] as const,
    );
    const cadre = await cadreCharge(page);
    expect(await cadre.locator('img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('alt')))).toEqual([
      'Cachet',
    ]);
    expect(await cadre.locator('td').first().textContent()).toBe(
      '<img src=x onerror="parent.document.body.dataset.pirate=\'1\'">',
    );
    expect(await pirate(page)).toBeNull();
  });

  it('blocks by its content security policy a script that would slip into the page', async () => {
    const { page } = navigateur;
    await page.evaluate(
      ([png, marquer]) => {
        const b = window.bancDocuments;
        const html = b.pageImpression({
          titre: 'État',
          dateDocument: '05/03/2026',
          structure: { ...b.structureParDefaut, niveaux: [] },
          entetes: ['Plat'],
          lignes: [['Yassa']],
          signable: false,
        });
        b.imprimerPage(html.replace('</body>', `<img src="${png}x" onerror="${marquer}"></body>`));
      },
      [PNG, MARQUER] as const,
    );
    const cadre = await cadreCharge(page);
    // The image failed to load with its handler in place: only the policy kept it from running.
    expect(await cadre.locator('img[onerror]').count()).toBe(1);
    expect(await pirate(page)).toBeNull();
  });

  it('keeps the totals fill on an even row, over the zebra fill', async () => {
    const { page } = navigateur;
    await page.evaluate(() => {
      const b = window.bancDocuments;
      void b.imprimerDocument({
        titre: 'État — Carte',
        dateDocument: '05/03/2026',
        structure: { ...b.structureParDefaut, niveaux: [] },
        entetes: ['Plat', 'Prix'],
        lignes: [
          ['Yassa', '3 000'],
          ['Mafé', '2 500'],
          ['Attiéké', '2 000'],
        ],
        ligneTotaux: ['TOTAL (3)', '7 500'],
        signable: true,
        orientation: 'portrait',
      });
    });
    const cadre = await cadreCharge(page);
    const fonds = await cadre
      .locator('tbody tr')
      .evaluateAll((lignes) => lignes.map((l) => getComputedStyle(l.querySelector('td')!).backgroundColor));
    // Rows 2 and 4 (the totals) are even rows.
    expect(fonds).toEqual([
      'rgba(0, 0, 0, 0)',
      'rgb(248, 250, 252)',
      'rgba(0, 0, 0, 0)',
      'rgb(228, 231, 236)',
    ]);
    const ecran = await cadre.evaluate(() => document.documentElement.outerHTML);
    const apercu = await navigateur.page.context().newPage();
    await apercu.setContent(ecran);
    await apercu.screenshot({ path: resolve(RESULTATS, 'page-impression-totaux.png'), fullPage: true });
    await apercu.close();
  });
});
