// The day's close end to end in Chromium: samples, a day of bills paid in cash and by two operators,
// the dashboard's takings, the close with the cash 500 FCFA short and a remark, the takings written
// in the cash register, the Z's PDF read back with pdftotext, a second close refused, and the charts.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { SORTIE_TESTS } from './outils/hote';
import { photographierTailles, texteDe } from './outils/ecran';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest();
let dossier = '';

const largeurDebordante = (page: Page) =>
  page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

async function addition(page: Page, table: string, prix: string, mode: string) {
  await page.getByTestId('nav-module2').click();
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-numero_table').fill(table);
  await page.getByTestId('champ-code_plat').fill('PLT-SBL-002');
  await page.getByTestId('champ-nb_couverts').fill('1');
  await page.getByTestId('champ-quantite').fill('1');
  await page.getByTestId('champ-prix_unitaire').fill(prix);
  await page.getByTestId('champ-montant_verse').fill(prix);
  await page.getByTestId('champ-mode_paiement').selectOption(mode);
  await page.getByTestId('champ-statut').selectOption('Servi & Encaissé');
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('liste-module2').waitFor();
}

async function accueil(page: Page) {
  await page.getByTestId('nav-accueil').click();
  await page.getByTestId('tableau-jour').waitFor();
}

beforeAll(async () => {
  await mkdir(SORTIE_TESTS, { recursive: true });
  dossier = await mkdtemp(join(tmpdir(), 'kalumo-cloture-'));
  const { page } = essai;
  await page.goto(essai.url);
  await creerProprietaire(page);
  await page.getByTestId('charger-exemples').click();
  await page.getByTestId('acces-module2').waitFor();
  await addition(page, 'Table 1', '14000', 'Espèces');
  await addition(page, 'Table 2', '7000', 'MTN Mobile Money');
  await addition(page, 'Table 3', '4500', 'Wave');
});

afterAll(async () => {
  await rm(dossier, { recursive: true, force: true });
});

describe('closing the day', () => {
  it('the dashboard shows today’s takings by payment mode, as the bills say', async () => {
    const { page } = essai;
    await accueil(page);
    await expect.poll(() => texteDe(page, 'tableau-recettes')).toBe('25 500 FCFA');
    expect(await texteDe(page, 'tableau-mode-Espèces')).toBe('14 000 FCFA');
    expect(await texteDe(page, 'tableau-mode-MTN Mobile Money')).toBe('7 000 FCFA');
    expect(await texteDe(page, 'tableau-mode-Wave')).toBe('4 500 FCFA');
    expect(await texteDe(page, 'tableau-cloture')).toBe('Non clôturée');
    // The samples' pâte d'arachide is under its threshold.
    expect(await texteDe(page, 'tableau-alertes')).toBe('1');
    await photographierTailles(page, 'cloture-tableau', async () =>
      expect(await largeurDebordante(page)).toBeLessThanOrEqual(0),
    );
  });

  it('the close counts the cash 500 FCFA short, asks for a remark and writes the takings', async () => {
    const { page } = essai;
    await page.getByTestId('nav-module5').click();
    await page.getByTestId('cloture-journee').click();
    await page.getByTestId('cloture-attendu').waitFor();
    expect(await texteDe(page, 'attendu-tiroir')).toBe('14 000 FCFA');
    await page.getByTestId('cloture-especes').fill('13500');
    await page.getByTestId('cloture-operateur-MTN Mobile Money').fill('7000');
    await page.getByTestId('cloture-operateur-Wave').fill('4500');
    expect(await texteDe(page, 'ecart-Espèces')).toBe('-500 FCFA (manque)');
    await photographierTailles(page, 'cloture-formulaire', async () =>
      expect(await largeurDebordante(page)).toBeLessThanOrEqual(0),
    );
    await page.getByRole('button', { name: 'Valider la clôture' }).click();
    expect(await texteDe(page, 'cloture-erreur')).toContain('remarque est obligatoire');
    await page.getByTestId('cloture-remarque').fill('Billet de 500 introuvable');
    await page.getByTestId('cloture-signataire').fill('Awa Ndiaye');
    await page.getByRole('button', { name: 'Valider la clôture' }).click();
    await page.getByTestId('vue-z').waitFor();
    expect(await texteDe(page, 'z-numero')).toContain('Z-0001');
    await photographierTailles(page, 'cloture-z', async () =>
      expect(await largeurDebordante(page)).toBeLessThanOrEqual(0),
    );
  });

  it('the Z’s PDF names each mode with its expected, counted and difference', async () => {
    const { page } = essai;
    const [telechargement] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('z-pdf').click(),
    ]);
    expect(telechargement.suggestedFilename()).toMatch(/^Z-0001-\d\d-\d\d-\d{4}\.pdf$/);
    const chemin = join(dossier, telechargement.suggestedFilename());
    await telechargement.saveAs(chemin);
    const texte = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' }).replace(
      /[\u00a0\u202f]/g,
      ' ',
    );
    const ligne = (mode: string) =>
      texte
        .split('\n')
        .find((l) => l.trimStart().startsWith(mode))
        ?.replace(/\s+/g, ' ');
    expect(ligne('Espèces')).toBe('Espèces 14 000 FCFA 13 500 FCFA -500 FCFA');
    expect(ligne('MTN Mobile Money')).toBe('MTN Mobile Money 7 000 FCFA 7 000 FCFA 0 FCFA');
    expect(ligne('Wave')).toBe('Wave 4 500 FCFA 4 500 FCFA 0 FCFA');
    expect(texte).toContain('Billet de 500 introuvable');
    expect(texte).toMatch(/Fait à .+, le \d\d\/\d\d\/\d{4}/);
    expect(texte).toContain('Awa Ndiaye');
  });

  it('the cash register holds one validated takings record per mode, and the day cannot close twice', async () => {
    const { page } = essai;
    await page.getByTestId('nav-module5').click();
    await page.getByTestId('recherche-module5').fill('Z-0001');
    const lignes = page.getByTestId('liste-module5').getByText(/Clôture Z-0001/);
    await expect.poll(() => lignes.count()).toBe(3);
    await page.getByTestId('recherche-module5').fill('');
    await page.getByTestId('cloture-journee').click();
    await page.getByTestId('cloture-deja').waitFor();
    expect(await texteDe(page, 'cloture-deja')).toContain('est déjà clôturée (Z-0001)');
    expect(await page.getByRole('button', { name: 'Valider la clôture' }).isDisabled()).toBe(true);
    await accueil(page);
    await expect.poll(() => texteDe(page, 'tableau-cloture')).toBe('Journée clôturée');
  });

  it('Pilotage draws its charts from the day totals', async () => {
    const { page } = essai;
    await page.getByTestId('accueil-pilotage').click();
    await page.getByTestId('graphique-jours').locator('canvas').waitFor();
    for (const id of ['graphique-mois', 'graphique-achats', 'graphique-services'])
      await page.getByTestId(id).locator('canvas').waitFor();
    expect(await page.getByTestId('classement-quantite').locator('li').count()).toBeGreaterThan(0);
    await photographierTailles(page, 'cloture-pilotage', async () =>
      expect(await largeurDebordante(page)).toBeLessThanOrEqual(0),
    );
  });
});
