// Typing and saving in the real interface as a hurried user does: double clicks and double Enter on
// the save buttons, choosing the open module again with unsaved changes, messages from earlier actions.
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

async function demarrer(largeur = 1280, hauteur = 800): Promise<Page> {
  navigateur = await ouvrirNavigateur(largeur, hauteur);
  const { page } = navigateur;
  page.setDefaultTimeout(15_000);
  await page.goto(serveur.url);
  await creerProprietaire(page);
  return page;
}

/** Reads a store and the journal's actions from the probe page, on the same origin. */
async function lireBase(table: string) {
  const sonde = await navigateur!.contexte.newPage();
  try {
    await sonde.goto(`${serveur.url}sonde/`);
    return await sonde.evaluate(async (t) => {
      await window.sondePrete;
      return {
        fiches: await window.sonde.lireTout<Record<string, unknown>>(t),
        actions: (await window.sonde.lireTout<{ action: string }>('journal')).map((e) => e.action),
      };
    }, table);
  } finally {
    await sonde.close();
  }
}

async function remplirPlat(page: Page, designation: string) {
  await page.getByTestId('champ-designation').fill(designation);
  await page.getByTestId('champ-cout_revient').fill('500');
  await page.getByTestId('champ-prix_unitaire').fill('1500');
  await page.getByTestId('champ-portions_jour').fill('10');
}

it('saves once on a double click or a double Enter, and deletes once on a double click', async () => {
  const page = await demarrer();
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('ajouter-module1').click();
  await remplirPlat(page, 'Alloco');
  await page.getByTestId('bouton-enregistrer').dblclick();
  await page.getByText('Enregistrement créé avec succès.').waitFor();

  await page.getByTestId('ajouter-module1').click();
  await remplirPlat(page, 'Garba');
  await page.getByTestId('champ-designation').press('Enter');
  await page.keyboard.press('Enter');
  await page.getByText('Enregistrement créé avec succès.').waitFor();

  let base = await lireBase('carte_plats');
  expect(base.fiches.map((f) => f.designation).sort()).toEqual(['Alloco', 'Garba']);

  await page.getByRole('row', { name: /Garba/ }).getByRole('button', { name: 'Ouvrir' }).click();
  await page.getByTestId('supprimer-fiche-module1').click();
  await page.getByTestId('confirmer-suppression').dblclick();
  await page.getByText('1 élément(s) supprimé(s) définitivement.').waitFor();
  base = await lireBase('carte_plats');
  expect(base.actions.filter((a) => a === 'SUPPRESSION_GROUPEE')).toHaveLength(1);
});

it('creates one referenced dish on a double click in the quick creation', async () => {
  const page = await demarrer();
  await page.getByTestId('nav-module2').click();
  await page.getByTestId('ajouter-module2').click();
  await page.getByRole('button', { name: 'Créer rapidement : Plat ou boisson' }).click();
  const dialogue = page.getByRole('dialog', { name: 'Création rapide : Plat ou boisson' });
  await dialogue.getByTestId('champ-qa-designation').fill('Bissap');
  await dialogue.getByTestId('champ-qa-cout_revient').fill('100');
  await dialogue.getByTestId('champ-qa-prix_unitaire').fill('500');
  await dialogue.getByRole('button', { name: 'Créer et sélectionner' }).dblclick();
  await expect.poll(() => dialogue.count()).toBe(0);
  expect((await lireBase('carte_plats')).fiches.map((f) => f.designation)).toEqual(['Bissap']);
});

it('choosing the open module again with unsaved changes leaves the form for good, or keeps it', async () => {
  const page = await demarrer();
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-designation').fill('Attiéké');
  await page.getByTestId('nav-module1').click();
  await page.getByRole('button', { name: 'Continuer la saisie' }).click();
  expect(await page.getByTestId('champ-designation').inputValue()).toBe('Attiéké');

  await page.getByTestId('nav-module1').click();
  await page.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
  await page.getByTestId('ajouter-module1').waitFor();
  expect(await page.getByTestId('champ-designation').count()).toBe(0);

  // The list is what is shown, so a later navigation has nothing to guard.
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-designation').fill('Kedjenou');
  await page.getByTestId('nav-module1').click();
  await page.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
  await page.getByTestId('nav-accueil').click();
  await page.getByRole('heading', { name: 'Tableau de bord — Chez Awa' }).waitFor();
});

it('on a phone, a record sheet opened after a save shows neither the old message nor a second "Fermer"', async () => {
  const page = await demarrer(390, 844);
  const barre = page.getByTestId('barre-navigation-bas');
  await barre.getByRole('button', { name: 'Carte & Plats' }).click();
  await page.getByTestId('ajouter-module1').click();
  await remplirPlat(page, 'Poisson braisé');
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByText('Enregistrement créé avec succès.').waitFor();

  await page.getByRole('cell', { name: 'Poisson braisé', exact: true }).click();
  await page.getByTestId('barre-contextuelle-module').waitFor();
  expect(await page.getByText('Enregistrement créé avec succès.').count()).toBe(0);
  expect(await page.getByRole('button', { name: 'Fermer', exact: true }).count()).toBe(1);

  // The same module chosen again from the bottom bar shows its list, the bar beside it, not over a sheet.
  await page.getByTestId('bouton-menu-mobile').click();
  await page.getByTestId('drawer-modules').getByRole('button', { name: /Carte/ }).first().click();
  await page.getByTestId('ajouter-module1').waitFor();
  expect(await page.getByTestId('barre-contextuelle-module').count()).toBe(0);
  expect(await barre.isVisible()).toBe(true);
});
