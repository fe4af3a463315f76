// Navigation of the real interface around the module workspace, in Chromium, at phone, tablet and
// desktop widths: bottom navigation and menus, the back rule, and the unsaved-changes guards.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { creerProprietaire } from './outils/acces';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';
import { servirInterface } from './outils/interface';

let serveur: ServeurStatique;
let navigateur: Navigateur | null = null;

beforeAll(async () => {
  serveur = await servirInterface();
});
afterAll(async () => {
  await serveur?.fermer();
});
afterEach(async () => {
  await navigateur?.fermer();
  navigateur = null;
});

/** A fresh installation with its owner logged in, on the dashboard. */
async function demarrer(largeur: number, hauteur: number): Promise<Page> {
  navigateur = await ouvrirNavigateur(largeur, hauteur);
  const { page } = navigateur;
  page.setDefaultTimeout(15_000);
  await page.goto(serveur.url);
  await creerProprietaire(page);
  return page;
}

const visible = (page: Page, testId: string) => page.getByTestId(testId).isVisible();

it('on a phone, the bottom navigation leaves while a form is open and the guard holds a menu navigation', async () => {
  const page = await demarrer(390, 844);
  const barre = page.getByTestId('barre-navigation-bas');
  expect(await barre.getByRole('button').allTextContents()).toEqual([
    'Carte & Plats',
    'Salle & Tables',
    'Stocks Vivres',
    'Service',
    'Plus',
  ]);
  await barre.getByRole('button', { name: 'Carte & Plats' }).click();
  await page.getByTestId('module-module1').waitFor();
  expect(await visible(page, 'barre-navigation-bas')).toBe(true);

  await page.getByTestId('ajouter-module1').click();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(false);
  await page.getByTestId('champ-designation').fill('Alloco');
  await page.getByTestId('champ-designation').blur();
  expect(await visible(page, 'barre-navigation-bas')).toBe(false);

  // The root's guard: a menu navigation waits for the user's choice.
  await page.getByTestId('bouton-menu-mobile').click();
  await page.getByTestId('drawer-modules').getByRole('button', { name: 'Aide interactive' }).click();
  const garde = page.getByRole('alertdialog', { name: 'Quitter le formulaire en cours' });
  await garde.waitFor();
  await garde.getByRole('button', { name: 'Continuer la saisie' }).click();
  expect(await page.getByTestId('champ-designation').inputValue()).toBe('Alloco');

  // The workspace's own guard on its context bar.
  await page.getByTestId('btn-retour-vue-module').click();
  await page.getByTestId('modal-protection-saisie').waitFor();
  await page.getByTestId('btn-abandonner-saisie').click();
  await page.getByTestId('ajouter-module1').waitFor();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(true);

  // Typing in the search counts as an open keyboard.
  await page.getByTestId('recherche-module1').focus();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(false);
  await page.getByTestId('recherche-module1').blur();
  await expect.poll(() => visible(page, 'barre-navigation-bas')).toBe(true);

  await page.getByTestId('btn-nav-plus').click();
  const plus = page.getByTestId('drawer-plus');
  expect(await plus.getByRole('button').allTextContents()).toEqual([
    ' Achats marché, mareyeurs et fournisseurs',
    ' Caisse midi/soir, charges et résultat',
    ' Cuisine',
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
  const page = await demarrer(800, 1000);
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
  await page.getByRole('heading', { name: 'Tableau de bord — Chez Awa' }).waitFor();
  expect(await page.getByTestId('btn-retour-header').count()).toBe(0);
});

it('on a desktop, the sidebar shows full names, collapses, and the workspace saves through the root', async () => {
  const page = await demarrer(1280, 800);
  expect(await page.getByTestId('bouton-menu-mobile').count()).toBe(0);
  expect(await page.getByTestId('nav-module1').textContent()).toBe(
    'Carte des plats traditionnels et boissons',
  );
  await page.getByTestId('nav-module1').click();
  expect(await page.getByTestId('nav-module1').getAttribute('aria-current')).toBe('page');
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-designation').fill('Mafé bœuf');
  await page.getByTestId('champ-cout_revient').fill('1250');
  await page.getByTestId('champ-prix_unitaire').fill('3000');
  await page.getByTestId('champ-portions_jour').fill('20');
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByText('Enregistrement créé avec succès.').waitFor();

  await page.getByRole('button', { name: 'Masquer menu' }).click();
  expect(await page.getByRole('navigation', { name: 'Navigation principale' }).count()).toBe(0);
  await page.getByRole('button', { name: 'Afficher menu' }).click();
  await page.getByTestId('nav-accueil').click();
  await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('1');
});

it("the browser's back closes an open drawer first, then goes to the previous screen, and never leaves the application", async () => {
  const page = await demarrer(390, 844);
  const retourNavigateur = () => page.evaluate(() => history.back());
  await page.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Carte & Plats' }).click();
  await page.getByTestId('module-module1').waitFor();

  await page.getByTestId('btn-nav-plus').click();
  await page.getByTestId('drawer-plus').waitFor();
  await retourNavigateur();
  await expect.poll(() => page.getByTestId('drawer-plus').count()).toBe(0);
  expect(await visible(page, 'module-module1')).toBe(true);

  // Escape and a tap outside close a drawer too.
  await page.getByTestId('bouton-menu-mobile').click();
  await page.getByTestId('drawer-modules').waitFor();
  await page.keyboard.press('Escape');
  await expect.poll(() => page.getByTestId('drawer-modules').count()).toBe(0);
  await page.getByTestId('btn-nav-plus').click();
  await page.getByTestId('drawer-plus').waitFor();
  await page.mouse.click(20, 300);
  await expect.poll(() => page.getByTestId('drawer-plus').count()).toBe(0);
  expect(await visible(page, 'module-module1')).toBe(true);

  await retourNavigateur();
  await page.getByRole('heading', { name: 'Tableau de bord — Chez Awa' }).waitFor();
  for (let i = 0; i < 3; i++) await retourNavigateur();
  await page.getByRole('heading', { name: 'Tableau de bord — Chez Awa' }).waitFor();
  expect(page.url()).toBe(serveur.url);
});
