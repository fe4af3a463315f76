// The navigation surfaces around the workspace in real Chromium, at phone, tablet and desktop widths.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { servirBancEspace } from './banc-espace/serveur';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';

let serveur: ServeurStatique;
let navigateur: Navigateur | null = null;

beforeAll(async () => {
  serveur = await servirBancEspace();
});
afterAll(async () => {
  await serveur?.fermer();
});
afterEach(async () => {
  await navigateur?.fermer();
  navigateur = null;
});

async function ouvrir(largeur: number, hauteur: number): Promise<Page> {
  navigateur = await ouvrirNavigateur(largeur, hauteur);
  const { page } = navigateur;
  await page.goto(`${serveur.url}banc/?coquille=1&exemples=1&module=module1`);
  await page.evaluate(() => window.bancPret);
  await page.getByTestId('module-module1').waitFor();
  return page;
}

const visible = (page: Page, testId: string) => page.getByTestId(testId).isVisible();

it('on a phone, hides the bottom navigation while a form is open and shows it again on the list', async () => {
  const page = await ouvrir(390, 844);
  expect(await visible(page, 'barre-navigation-bas')).toBe(true);
  expect(await page.getByRole('navigation', { name: 'Navigation principale' }).count()).toBe(0);

  await page.getByTestId('ajouter-module1').click();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(false);
  expect(await visible(page, 'barre-contextuelle-module')).toBe(true);
  await page.getByTestId('btn-fermer-vue-module').click();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(true);

  // Typing in a field counts as an open keyboard.
  await page.getByTestId('recherche-module1').focus();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(false);
  await page.getByTestId('recherche-module1').blur();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(true);

  await page.getByTestId('btn-nav-plus').click();
  const plus = page.getByTestId('drawer-plus');
  expect(await plus.getByRole('button').allTextContents()).toEqual([
    ' Achats marché, mareyeurs et fournisseurs',
    ' Caisse midi/soir, charges et résultat',
    ' Tableau de bord',
    ' Paramètres',
    ' Équipe & Wi-Fi',
    ' Audit SHA-256',
    ' Formation',
    ' Aide',
    ' À propos',
    ' Mode sombre',
    ' Verrouiller',
  ]);
  await plus.getByRole('button', { name: 'Achats marché, mareyeurs et fournisseurs' }).click();
  await page.getByTestId('module-module4').waitFor();
  expect(await page.getByTestId('drawer-plus').count()).toBe(0);

  await page.getByTestId('bouton-menu-mobile').click();
  await page.getByTestId('drawer-modules').getByRole('button', { name: 'Aide interactive' }).click();
  await expect.poll(() => visible(page, 'barre-contextuelle-ecran')).toBe(true);
  expect(await visible(page, 'barre-navigation-bas')).toBe(false);
  await page.getByTestId('btn-retour-contextuel').click();
  await page.getByTestId('module-module4').waitFor();
  await page.evaluate(() => window.dispatchEvent(new Event('kalumo-back')));
  await page.getByTestId('module-module1').waitFor();
});

it('on a tablet, the back button stops at the unsaved-changes dialog of an open form', async () => {
  const page = await ouvrir(800, 1000);
  expect(await page.getByTestId('nav-module2').textContent()).toBe('Salle & Tables');
  await page.getByTestId('nav-module2').click();
  await page.getByTestId('module-module2').waitFor();
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-numero_table').fill('Table 07');
  await page.getByTestId('btn-retour-header').click();
  await page.getByTestId('modal-protection-saisie').waitFor();
  expect(await page.getByTestId('module-module2').count()).toBe(1);

  // A second back request (the device's back key: the dialog covers the header) closes the dialog.
  await page.evaluate(() => window.dispatchEvent(new Event('kalumo-back')));
  await expect.poll(() => page.getByTestId('modal-protection-saisie').count()).toBe(0);
  expect(await page.getByTestId('champ-numero_table').inputValue()).toBe('Table 07');

  await page.getByTestId('btn-retour-header').click();
  await page.getByTestId('btn-abandonner-saisie').click();
  await page.getByTestId('ajouter-module2').waitFor();
  await page.getByTestId('btn-retour-header').click();
  await page.getByTestId('module-module1').waitFor();
});

it('on a desktop, the sidebar shows full names and collapses from the header', async () => {
  const page = await ouvrir(1280, 800);
  expect(await page.getByTestId('nav-module1').textContent()).toBe(
    'Carte des plats traditionnels et boissons',
  );
  expect(await page.getByTestId('nav-module1').getAttribute('aria-current')).toBe('page');
  expect(await page.getByTestId('btn-retour-header').count()).toBe(0);
  expect(await page.getByTestId('bouton-menu-mobile').count()).toBe(0);
  await page.getByRole('button', { name: 'Masquer menu' }).click();
  expect(await page.getByRole('navigation', { name: 'Navigation principale' }).count()).toBe(0);
  await page.getByRole('button', { name: 'Afficher menu' }).click();
  await page.getByTestId('nav-aide').click();
  await page.getByTestId('ecran-aide').waitFor();
  expect(await page.getByTestId('barre-contextuelle-ecran').count()).toBe(0);
});
