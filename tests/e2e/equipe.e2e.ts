import { expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { creerProprietaire, deverrouiller, PIN_PROPRIETAIRE, verrouiller } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest(async ({ page, url }) => {
  await page.goto(url);
  await creerProprietaire(page);
});

async function soumettre(page: Page, nom: string, identifiant: string, pin: string, role: string) {
  await page.getByLabel('Nom complet *').fill(nom);
  await page.getByLabel('Identifiant *').fill(identifiant);
  await page.getByLabel('Mot de passe *').fill('secret1');
  await page.getByLabel('PIN (6 chiffres) *').fill(pin);
  await page.getByLabel('Confirmer le PIN *').fill(pin);
  await page.getByLabel('Rôle').selectOption(role);
  await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
}

async function creerCollaborateur(page: Page, nom: string, identifiant: string, pin: string, role: string) {
  await soumettre(page, nom, identifiant, pin, role);
  await page.getByTestId('message-equipe').filter({ hasText: 'Collaborateur créé' }).waitFor();
}

const ligne = (page: Page, identifiant: string) =>
  page.getByTestId('table-comptes').getByRole('row').filter({ hasText: identifiant });

it('a revoked collaborator is refused even with the right PIN', async () => {
  const { page } = essai;
  await page.getByTestId('nav-equipe').click();
  expect(await page.getByLabel('N° WhatsApp').inputValue()).toBe('+242 ');
  await creerCollaborateur(page, 'Bineta Sow', '  Bineta ', '222222', 'lecteur');
  expect(await ligne(page, 'bineta').textContent()).toContain('À personnaliser');

  await soumettre(page, 'Autre', 'BINETA', '333333', 'lecteur');
  await page
    .getByTestId('message-equipe')
    .filter({ hasText: 'Cet identifiant existe déjà sur cet appareil.' })
    .waitFor();

  await ligne(page, 'bineta').getByRole('button', { name: 'Révoquer' }).click();
  await page.getByText('Accès de bineta révoqué immédiatement.').waitFor();
  expect(await ligne(page, 'bineta').textContent()).toContain('Révoqué');

  await verrouiller(page);
  await deverrouiller(page, 'bineta', '222222');
  await page.getByText('Ce compte a été révoqué par le Propriétaire.').waitFor();
});

it('an operator sees none of the management screens', async () => {
  const { page } = essai;
  await deverrouiller(page, 'proprietaire', PIN_PROPRIETAIRE);
  await page.getByTestId('nav-equipe').click();
  await creerCollaborateur(page, 'Awa Diop', 'awa', '654321', 'operateur');
  expect(await ligne(page, 'awa').textContent()).toContain('Opérateur');

  await verrouiller(page);
  await deverrouiller(page, 'awa', '654321');
  await page.getByRole('heading', { name: 'Tableau de bord — Chez Awa' }).waitFor();
  expect(await page.getByText('Session : Awa Diop (Opérateur)').count()).toBe(1);
  for (const id of ['nav-journal', 'nav-equipe', 'nav-parametres', 'bouton-parametres']) {
    expect(await page.getByTestId(id).count(), id).toBe(0);
  }
});
