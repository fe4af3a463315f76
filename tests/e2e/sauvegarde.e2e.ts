// Samples loaded from the dashboard, an encrypted backup downloaded, the samples erased, then the
// backup restored with its passphrase: the five modules hold their records again.
import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest(async ({ page, url }) => {
  await page.goto(url);
  await creerProprietaire(page);
});

const PHRASE = 'foufou-banane';
const COMPTES = { module1: '4', module2: '3', module3: '3', module4: '3', module5: '3' };

async function comptesTableau(page: Page) {
  await page.getByTestId('nav-accueil').first().click();
  const comptes: Record<string, string> = {};
  for (const id of Object.keys(COMPTES))
    comptes[id] = (await page.getByTestId(`compte-${id}`).textContent()) ?? '';
  return comptes;
}

it('restores the samples from a downloaded backup after they were erased', async () => {
  const { page } = essai;
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await expect.poll(() => page.getByTestId('kpi-total-fiches').textContent()).toBe('16');
  expect(await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).count()).toBe(0);

  await page.getByTestId('bouton-parametres').click();
  await page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' }).click();
  const dialogue = page.getByTestId('dialogue-sauvegarde');
  await dialogue.getByRole('heading', { name: 'Exporter une sauvegarde chiffrée' }).waitFor();
  await dialogue.getByLabel('Phrase secrète *').fill('court');
  await dialogue.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
  await dialogue.getByText('La phrase secrète doit contenir au moins 6 caractères.').waitFor();
  await dialogue.getByLabel('Phrase secrète *').fill(PHRASE);
  expect(await dialogue.getByRole('alert').count()).toBe(0);
  const [telechargement] = await Promise.all([
    page.waitForEvent('download'),
    dialogue.getByRole('button', { name: 'Chiffrer et enregistrer' }).click(),
  ]);
  expect(telechargement.suggestedFilename()).toMatch(/^sbl-sauvegarde-\d{13}\.kalumo\.json$/);
  const texte = await readFile((await telechargement.path())!, 'utf8');
  expect(JSON.parse(texte)).toMatchObject({ version: 2, algorithme: 'AES-256-GCM', iterations: 600000 });
  await page.getByText(/^Sauvegarde chiffrée AES-256-GCM créée\. Fichier « sbl-sauvegarde-/).waitFor();
  expect(await dialogue.count()).toBe(0);

  await page.getByRole('button', { name: 'Effacer les exemples' }).click();
  await page.getByText('16 exemples supprimés (vos fiches réelles sont préservées).').waitFor();
  expect(await comptesTableau(page)).toEqual({
    module1: '0',
    module2: '0',
    module3: '0',
    module4: '0',
    module5: '0',
  });

  await page.getByTestId('bouton-parametres').click();
  const fichier = {
    name: telechargement.suggestedFilename(),
    mimeType: 'application/json',
    buffer: Buffer.from(texte),
  };
  await page.getByTestId('fichier-sauvegarde').setInputFiles(fichier);
  await dialogue.getByRole('heading', { name: 'Restaurer une sauvegarde chiffrée' }).waitFor();
  await dialogue.getByLabel('Phrase secrète *').fill('pas-la-bonne');
  await dialogue.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
  await dialogue.getByText('Phrase secrète incorrecte ou fichier de sauvegarde invalide.').waitFor();
  await dialogue.getByLabel('Phrase secrète *').fill(PHRASE);
  await dialogue.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
  const confirmation = dialogue.getByTestId('confirmation-restauration');
  await confirmation.waitFor();
  expect(await confirmation.textContent()).toMatch(
    /^Cette sauvegarde du \d\d\/\d\d\/\d{4} contient 16 fiches ; ces modules sont vides pour le moment\./,
  );
  await dialogue.getByRole('button', { name: 'Remplacer par la sauvegarde' }).click();
  await page.getByText('Sauvegarde restaurée : 5 module(s), 16 fiche(s).').waitFor();

  expect(await comptesTableau(page)).toEqual(COMPTES);
  await page.getByTestId('acces-module2').click();
  await page.getByText('ADD-SBL-103').first().waitFor();

  await page.getByTestId('nav-journal').first().click();
  await page.getByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" }).waitFor();
  expect(await page.getByRole('row').nth(1).textContent()).toContain('RESTAURATION_SAUVEGARDE');
});
