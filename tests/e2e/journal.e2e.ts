import { expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest();

it('lists the latest entries and checks the whole chain', async () => {
  const { page } = essai;
  await page.goto(essai.url);
  await creerProprietaire(page);
  await page.getByTestId('bouton-parametres').click();
  await page.getByRole('button', { name: "Enregistrer l'identité" }).click();
  await page.getByText('Identité et préférences documentaires enregistrées.').waitFor();

  await page.getByTestId('nav-journal').click();
  await page.getByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" }).waitFor();
  const lignes = page.getByRole('row');
  await expect.poll(() => lignes.count()).toBe(3);
  expect(await lignes.nth(1).textContent()).toContain('MAJ_PARAMETRES');
  expect(await lignes.nth(2).textContent()).toMatch(
    /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dproprietaireINITIALISATION/,
  );
  expect(await lignes.nth(2).locator('code').textContent()).toMatch(/^[0-9a-f]{12}$/);

  await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
  await page.getByText('Chaîne SHA-256 intacte (2 entrées).').waitFor();
});
