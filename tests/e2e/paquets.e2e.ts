// Synchronisation packages between two installations without a network: the interface in two
// Chromium profiles, a package exported by one and imported by the other, one conflict arbitrated.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { creerProprietaire } from './outils/acces';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';
import { servirInterface } from './outils/interface';

let serveur: ServeurStatique;
let a: Navigateur;
let b: Navigateur;

beforeAll(async () => {
  serveur = await servirInterface();
  [a, b] = await Promise.all([ouvrirNavigateur(), ouvrirNavigateur()]);
  for (const { page } of [a, b]) {
    await page.goto(serveur.url);
    await creerProprietaire(page);
  }
});
afterAll(async () => {
  await a?.fermer();
  await b?.fermer();
  await serveur?.fermer();
});

async function carte(page: Page) {
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('module-module1').waitFor();
}

async function fixerPrix(page: Page, prix: string) {
  await carte(page);
  await page.getByTestId('modifier-ligne-module1').first().click();
  await page.getByTestId('champ-prix_unitaire').fill(prix);
  await page.getByRole('button', { name: 'Mettre à jour' }).click();
  await page.getByTestId('liste-module1').waitFor();
}

/**
 * Exports a package from one page and imports it into the other, then waits for the import's message
 * holding `attendu` (the message of an earlier import may still be on screen meanwhile).
 */
async function transmettre(de: Page, vers: Page, attendu: string): Promise<void> {
  await de.getByTestId('nav-equipe').click();
  const telechargement = de.waitForEvent('download');
  await de.getByTestId('exporter-paquet').click();
  const chemin = await (await telechargement).path();
  await vers.getByTestId('nav-equipe').click();
  await vers.getByTestId('importer-paquet').setInputFiles(chemin);
  await vers.getByTestId('message-equipe').filter({ hasText: attendu }).waitFor();
}

it('a package adds records, and a record changed on both sides opens the dialog until one version is kept', async () => {
  await carte(a.page);
  await a.page.getByTestId('ajouter-module1').click();
  await a.page.getByTestId('champ-designation').fill('Ndolé crevettes');
  await a.page.getByTestId('champ-cout_revient').fill('1500');
  await a.page.getByTestId('champ-prix_unitaire').fill('2500');
  await a.page.getByTestId('champ-portions_jour').fill('10');
  await a.page.getByTestId('bouton-enregistrer').click();
  await a.page.getByTestId('liste-module1').waitFor();

  await transmettre(
    a.page,
    b.page,
    'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
  );

  // Both sides change the same dish from the same version.
  await fixerPrix(a.page, '3000');
  await fixerPrix(b.page, '3500');
  await transmettre(a.page, b.page, '1 conflit(s) à arbitrer.');
  const dialogue = b.page.getByTestId('dialogue-conflits');
  await dialogue.waitFor();
  expect(await dialogue.textContent()).toContain('Conflit paquet local (.json)');
  // The dialog holds the focus; a back postpones like "Reporter" and leaves the team screen where it
  // is. The same package then offers the conflict again.
  await expect
    .poll(() => b.page.evaluate(() => document.activeElement?.closest('[role=dialog]') != null))
    .toBe(true);
  await b.page.goBack();
  await dialogue.waitFor({ state: 'detached' });
  expect(await b.page.getByRole('heading', { name: 'Équipe & Wi-Fi local' }).count()).toBe(1);
  await transmettre(a.page, b.page, '1 conflit(s) à arbitrer.');
  await dialogue.waitFor();
  expect(await dialogue.locator('tr.kalumo-conflit-diff').allTextContents()).toEqual(
    expect.arrayContaining([expect.stringContaining('Prix')]),
  );
  await dialogue.getByRole('button', { name: 'Garder ma version locale' }).click();
  await dialogue.waitFor({ state: 'detached' });
  await b.page.getByTestId('message-conflit').filter({ hasText: 'version locale conservée' }).waitFor();

  // The kept version is one above both: a later package from the other side no longer conflicts.
  await transmettre(a.page, b.page, '0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s)');
});
