// The stock keeping itself, end to end on the real executable in browser mode sharing on 127.0.0.1: a
// purchase typed on a phone raises the rice on the main device and its movement comes back to the
// phone, a table paid with two dishes whose recipes use rice lowers it, its state and the "Stock bas"
// filter follow, and a count with a loss writes its movement, its journal entry and its A4 sheet.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHoteNavigateur, Maitre, portLibre, Telephone } from './outils/equipe';
import { SORTIE_TESTS } from './outils/hote';
import { photographierTailles, texteDe } from './outils/ecran';

const ATTENTE = { timeout: 15_000 };
const RIZ = 'Riz parfumé cassé (Sac 50 kg)';

let hote: Awaited<ReturnType<typeof demarrerHoteNavigateur>>;
let maitre: Maitre;
let telephone: Telephone;

/** The cells of the rice's row in the stock list, as shown. */
async function ligneRiz(page: Page): Promise<string[]> {
  await page.getByTestId('nav-module3').click();
  await page.getByTestId('liste-module3').waitFor();
  await page.getByTestId('recherche-module3').fill('STK-SBL-002');
  const ligne = page.getByTestId('liste-module3').locator('tbody tr', { hasText: 'STK-SBL-002' });
  return (await ligne.locator('td').allTextContents()).map((t) => t.trim());
}

async function creerPlat(page: Page, code: string, designation: string, sacs: string) {
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-code_plat').fill(code);
  await page.getByTestId('champ-designation').fill(designation);
  await page.getByTestId('champ-cout_revient').fill('300');
  await page.getByTestId('champ-prix_unitaire').fill('2000');
  await page.getByTestId('champ-portions_jour').fill('40');
  await page.getByTestId('recette-ajout').selectOption({ label: `${RIZ} (Sacs)` });
  await page.getByLabel(`Quantité par portion de ${RIZ}`).fill(sacs);
  await page.getByTestId('alerte-sous-cout').waitFor();
  if (code === 'PLT-R2') await photographierTailles(page, 'stock-recette');
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('liste-module1').waitFor();
}

beforeAll(async () => {
  await mkdir(SORTIE_TESTS, { recursive: true });
  hote = await demarrerHoteNavigateur();
  maitre = await Maitre.ouvrir(hote.url, await portLibre());
  await maitre.page.getByTestId('charger-exemples').click();
  await maitre.page.getByTestId('acces-module3').waitFor();
  await maitre.equipe();
  const base = `http://127.0.0.1:${await maitre.partager()}`;
  const code = await maitre.creerCollaborateur('Awa Traoré', 'awa', 'gestionnaire');
  telephone = await Telephone.ouvrir();
  await telephone.rejoindre(base, code);
});

afterAll(async () => {
  await telephone?.fermer();
  await maitre?.fermer();
  hote?.processus.kill('SIGTERM');
  await hote?.home.supprimer();
});

describe('a stock that keeps itself', () => {
  it('a purchase of 2 sacks typed on the phone raises the rice from 3 to 5 on the main device', async () => {
    expect(await ligneRiz(maitre.page)).toContain('3');
    const page = telephone.page;
    await page.getByTestId('btn-nav-plus').click();
    await page
      .getByTestId('drawer-plus')
      .getByRole('button', { name: /Achats marché/ })
      .click();
    await page.getByTestId('ajouter-module4').click();
    await page.getByTestId('champ-fournisseur').fill('Grossiste Vivres & Riz du Centre');
    await page.getByTestId('champ-code_stock').fill('STK-SBL-002');
    await page.getByTestId('champ-quantite').fill('2');
    await page.getByTestId('champ-prix_unitaire').fill('24000');
    await page.getByTestId('champ-montant_verse').fill('48000');
    await page.getByTestId('bouton-enregistrer').click();
    await page.getByTestId('liste-module4').waitFor();
    await expect.poll(async () => (await ligneRiz(maitre.page))[4], ATTENTE).toBe('5');

    // The movement the main device wrote for that purchase comes back into the phone's copy.
    await page
      .getByTestId('barre-navigation-bas')
      .getByRole('button', { name: /Stocks Vivres/ })
      .click();
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('ouvrir-mouvements').click();
    await page.getByTestId('mouvements-article').selectOption({ label: RIZ });
    const achat = page.getByTestId('mouvements-stock').locator('tbody tr', { hasText: 'Achat marché' });
    await achat.waitFor(ATTENTE);
    expect((await achat.locator('td').allTextContents()).slice(1)).toEqual([RIZ, 'Achat marché', '+2']);
    await photographierTailles(page, 'stock-mouvements-telephone');
    await page.getByRole('button', { name: 'Retour à la liste' }).click();
  });

  it('a table paid with two dishes whose recipes take 1 and 2 sacks lowers it to 2: "Stock bas"', async () => {
    const page = maitre.page;
    await creerPlat(page, 'PLT-R1', 'Riz sauce feuille', '1');
    await creerPlat(page, 'PLT-R2', 'Riz gras au poisson', '2');
    await page.getByTestId('nav-service').click();
    await page.getByTestId('service-table').fill('Table 7');
    await page.getByTestId('service-table').press('Enter');
    await page.getByTestId('ajouter-PLT-R1').click();
    await page.getByTestId('ajouter-PLT-R2').click();
    await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
    await page.getByText('2 ligne(s) envoyée(s) en cuisine.').waitFor();
    await page.getByRole('button', { name: 'Encaisser' }).click();
    await page.getByTestId('paiement-mode').selectOption('Espèces');
    await page.getByTestId('paiement-recu').fill('4000');
    await page.getByRole('button', { name: "Valider l'encaissement" }).click();
    await page.getByRole('button', { name: 'Fermer' }).click();

    const cellules = await ligneRiz(page);
    expect(cellules[4]).toBe('2');
    await page.getByTestId('recherche-module3').fill('');
    await page.getByTestId('filtre-module3').selectOption('Stock bas');
    await page.getByTestId('liste-module3').locator('tbody tr', { hasText: 'STK-SBL-002' }).waitFor();
    await page.getByTestId('filtre-module3').selectOption('Disponible');
    await expect
      .poll(() => page.getByTestId('liste-module3').locator('tbody tr', { hasText: 'STK-SBL-002' }).count())
      .toBe(0);
    await page.getByTestId('filtre-module3').selectOption({ label: 'Tous' });
  });

  it('a count finding 1 sack writes the loss as a movement, in the journal and on the A4 sheet', async () => {
    const page = maitre.page;
    await page.getByTestId('nav-module3').click();
    await page.getByTestId('ouvrir-inventaire').click();
    await page.getByTestId('ecran-inventaire').waitFor();
    await page.getByLabel(`Quantité comptée : ${RIZ}`).fill('1');
    expect(await texteDe(page, 'total-inventaire')).toContain('Écart total : -24 000 FCFA');
    await photographierTailles(page, 'stock-inventaire');
    await page.getByRole('button', { name: "PDF de l'inventaire" }).click();
    await page
      .getByTestId('message-inventaire')
      .filter({ hasText: 'Fichier enregistré dans' })
      .waitFor(ATTENTE);
    const dossier = join(hote.home.dossier, 'Documents', 'KALUMO Sobalo');
    const fichier = readdirSync(dossier).find((f) => f.startsWith('inventaire-stocks-'))!;
    expect(existsSync(join(dossier, fichier))).toBe(true);
    const pdf = execFileSync('pdftotext', ['-layout', join(dossier, fichier), '-'], { encoding: 'utf8' });
    for (const attendu of ['Inventaire des stocks (comptage)', RIZ, '-24 000 FCFA'])
      expect(pdf).toContain(attendu);

    await page.getByTestId('valider-inventaire').click();
    await page
      .getByTestId('message-inventaire')
      .filter({ hasText: 'Inventaire validé : 1 mouvement(s)' })
      .waitFor();
    await page.getByRole('button', { name: 'Retour à la liste' }).click();
    expect((await ligneRiz(page))[4]).toBe('1');

    await page.getByTestId('nav-journal').click();
    const lignes = page.locator('tr');
    await lignes.filter({ hasText: 'INVENTAIRE_STOCK' }).first().waitFor();
    expect(await lignes.filter({ hasText: 'INVENTAIRE_STOCK' }).count()).toBe(1);
    expect(await lignes.filter({ hasText: 'MOUVEMENT_STOCK' }).count()).toBeGreaterThanOrEqual(3);
  });
});
