// The document actions of the workspace in the real interface: the statement's preview in the A4
// viewer (pages, zoom, orientation), its PDF saved from the viewer, the blank sheet, the record's
// sheet, and the orientation card of the settings. Screenshots of the viewer go to test-results/.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

const RESULTATS = resolve(import.meta.dirname, '../../test-results/documents');
const essai = interfaceDeTest(async ({ page, url }) => {
  mkdirSync(RESULTATS, { recursive: true });
  await page.goto(url);
  await creerProprietaire(page, 'Maquis Chez Awa — Cuisine Sénégalaise');
  await page.getByTestId('charger-exemples').click();
  // The button goes once the samples are written: the lists then open with their records.
  await page.getByTestId('charger-exemples').waitFor({ state: 'detached' });
  await page.getByTestId('acces-module2').waitFor();
});

async function ouvrirModule(id: string) {
  const { page } = essai;
  await page.getByTestId(`acces-${id}`).click();
  await page.getByTestId(`module-${id}`).waitFor();
}

/** Resolves once the viewer has fitted its sheet: images decoded, and the zoom unchanged over two frames. */
async function zoomStable(page: typeof essai.page) {
  await page.evaluate(() => Promise.all([...document.images].map((i) => i.decode().catch(() => undefined))));
  const zoom = () => page.getByTestId('doc-zoom-pct').textContent();
  const apresDeuxImages = () =>
    page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await expect
    .poll(async () => {
      const avant = await zoom();
      await apresDeuxImages();
      return avant === (await zoom());
    })
    .toBe(true);
}

describe('documents of the workspace', () => {
  it('previews the statement in the viewer, pages and zoom, and saves its PDF', async () => {
    const { page } = essai;
    await ouvrirModule('module2');
    await page.getByTestId('apercu-module2').click();
    const viewer = page.getByTestId('visualiseur-a4-interne');
    await viewer.waitFor();
    expect(await viewer.getAttribute('aria-label')).toMatch(/^Visualiseur PDF A4 : État — Service en salle/);
    expect(await page.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('landscape');
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toMatch(/^Page 1 \/ \d+$/);

    // Zoom: "+" switches to manual, "Page" fits again.
    await page.getByTestId('doc-zoom-plus').click();
    expect(await page.getByTestId('doc-zoom-fit').getAttribute('aria-pressed')).toBe('false');
    await page.getByTestId('doc-zoom-page').click();
    expect(await page.getByTestId('doc-zoom-page').getAttribute('aria-pressed')).toBe('true');

    // Portrait from the viewer: remembered for statements.
    await page.getByTestId('orientation-apercu-portrait').click();
    await expect
      .poll(() => page.getByTestId('apercu-feuille-a4').getAttribute('data-orientation'))
      .toBe('portrait');
    expect(
      await page.evaluate(() => JSON.parse(localStorage.getItem('kalumo-doc-orientation-v1')!).liste),
    ).toBe('portrait');
    await page.getByTestId('orientation-apercu-landscape').click();

    const [telechargement] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('apercu-telecharger-pdf').click(),
    ]);
    expect(telechargement.suggestedFilename()).toMatch(/^module2-landscape-\d+\.pdf$/);
    const chemin = join(mkdtempSync(join(tmpdir(), 'kalumo-doc-')), 'etat.pdf');
    await telechargement.saveAs(chemin);
    expect(execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' })).toContain(
      'ÉTAT — SERVICE EN SALLE',
    );
    await expect
      .poll(() => page.getByTestId('barre-doc-inferieure').textContent())
      .toContain('téléchargé. (Paysage (A4 horizontal))');

    await page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached' });
  });

  it('shows the viewer at a desktop and a phone width in both themes', async () => {
    const { page } = essai;
    for (const theme of ['clair', 'sombre'] as const) {
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
      for (const [largeur, hauteur] of [
        [1280, 800],
        [390, 844],
      ] as const) {
        await page.setViewportSize({ width: largeur, height: hauteur });
        if (largeur < 640) await page.getByTestId('btn-outils-mobile').click();
        await page.getByTestId('apercu-module2').click();
        await page.getByTestId('apercu-feuille-a4').waitFor();
        await zoomStable(page);
        await page.screenshot({ path: join(RESULTATS, `visualiseur-${largeur}x${hauteur}-${theme}.png`) });
        await page.getByTestId('fermer-apercu').click();
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(() => (document.documentElement.dataset.theme = 'clair'));
  });

  it("exports the blank sheet and a record's sheet, named after the module and the orientation", async () => {
    const { page } = essai;
    const [vierge] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('fiche-vierge-module2').click(),
    ]);
    expect(vierge.suggestedFilename()).toBe('fiche-vierge-module2-landscape.pdf');

    await page
      .getByTestId('liste-module2')
      .getByRole('button', { name: 'Ouvrir', exact: true })
      .first()
      .click();
    await page.getByTestId('fiche-module2').waitFor();
    const [fiche] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('pdf-module2').click(),
    ]);
    expect(fiche.suggestedFilename()).toMatch(/^module2-portrait-\d+\.pdf$/);
    await expect
      .poll(() => page.getByTestId('message-info-module').textContent())
      .toContain('téléchargé. (Portrait (A4 vertical))');
  });

  it('remembers the orientations chosen in the settings and restores the recommended ones', async () => {
    const { page } = essai;
    await page.getByTestId('bouton-parametres').click();
    await page.getByTestId('param-orientation-fiche-landscape').click();
    await page.getByText('Orientation des fiches individuelles enregistrée : Paysage.').waitFor();
    expect(await page.getByTestId('param-orientation-fiche-landscape').getAttribute('aria-checked')).toBe(
      'true',
    );
    await page.getByTestId('btn-reset-orientation').click();
    await page
      .getByText(
        'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
      )
      .waitFor();
    expect(await page.evaluate(() => localStorage.getItem('kalumo-doc-orientation-v1'))).toBeNull();
    expect(await page.getByTestId('param-orientation-fiche-portrait').getAttribute('aria-checked')).toBe(
      'true',
    );
    expect(await page.getByTestId('param-orientation-vierge-landscape').getAttribute('aria-checked')).toBe(
      'true',
    );
  });

  it('aligns a cell from the toolbar, a column from its header, and counts the settings', async () => {
    const { page } = essai;
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor();
    const bascule = page.getByTestId('alignement-cellules-module1');
    await bascule.click();
    const cible = page.getByTestId('align-cible-label');
    expect(await cible.textContent()).toBe('Ligne 1 · Code plat');
    await page.getByTestId('align-h-right').click();
    const premiere = page.getByTestId('liste-module1').locator('tbody tr:not(.kalumo-espaceur) td').nth(1);
    expect(await premiere.evaluate((td) => td.style.textAlign)).toBe('right');
    expect(await bascule.textContent()).toBe('Alignement (1)');

    // In alignment mode a header click targets the column instead of sorting.
    await page.getByTestId('liste-module1').locator('th', { hasText: 'Plat traditionnel' }).click();
    expect(await cible.textContent()).toBe('En-tête · Plat traditionnel / Boisson');
    expect(await page.getByTestId('align-portee-colonne').getAttribute('aria-pressed')).toBe('true');
    await page.getByTestId('align-v-top').click();
    await page.getByTestId('align-pad-confort').click();
    expect(await bascule.textContent()).toBe('Alignement (2)');
    await page.screenshot({ path: join(RESULTATS, 'liste-alignement-1280x800.png') });
    await page.getByTestId('align-reset').click();
    expect(await bascule.textContent()).toBe('Alignement');
    await bascule.click();
    await page.getByTestId('barre-alignement-cellules').waitFor({ state: 'detached' });
  });

  it("opens a row's A4 sheet in the viewer from the phone's row actions", async () => {
    const { page } = essai;
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('btn-actions-ligne-module1').first().click();
    await page.getByTestId('action-pdf-ligne-module1').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    expect(await page.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
    expect(await page.getByTestId('apercu-partager').isVisible()).toBe(true);
    await page.getByTestId('doc-btn-retour').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
    await page.getByTestId('btn-actions-ligne-module1').first().click();
    await page.getByTestId('action-ouvrir-module1').click();
    await page.getByTestId('fiche-module1').waitFor();
    await page.screenshot({ path: join(RESULTATS, 'fiche-390x844.png'), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
