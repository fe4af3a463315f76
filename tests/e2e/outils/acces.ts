// Page model of the access gates: first-run wizard and login screen.
import type { Page } from 'playwright-core';

export const PIN_PROPRIETAIRE = '123456';

/** Runs the wizard to its end and waits for the owner's dashboard. */
export async function creerProprietaire(page: Page, nomOrganisme = 'Chez Awa', identifiant = 'proprietaire') {
  await page.getByLabel('Identifiant du Propriétaire *').fill(identifiant);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN_PROPRIETAIRE);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN_PROPRIETAIRE);
  await page.getByRole('button', { name: 'Configurer ma structure' }).click();
  await page.getByLabel('Nom de votre structure').fill(nomOrganisme);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('heading', { name: `Tableau de bord — ${nomOrganisme}` }).waitFor();
}

/** Types an identifier (text input) or picks it (list), types the PIN and submits. */
export async function deverrouiller(page: Page, identifiant: string, pin: string) {
  const compte = page.getByLabel('Compte *');
  if ((await compte.evaluate((e) => e.tagName)) === 'SELECT') await compte.selectOption(identifiant);
  else await compte.fill(identifiant);
  await page.getByLabel('Code PIN (6 chiffres) *').fill(pin);
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
}

export async function verrouiller(page: Page) {
  await page.getByTestId('bouton-verrouiller').click();
  await page.getByRole('button', { name: "Déverrouiller l'application" }).waitFor();
}
