import { expect, it } from 'vitest';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest();

it('first start: the wizard keeps its draft but not the PIN, creates the owner, and the session survives a reload', async () => {
  const { page } = essai;
  await page.goto(essai.url);
  await page.getByText("Initialisation de l'appareil maître").waitFor();

  await page.getByLabel('Identifiant du Propriétaire *').fill('Patron');
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('12a34');
  expect(await page.getByLabel('Code PIN personnel (6 chiffres) *').inputValue()).toBe('1234');
  await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').selectOption('SN');
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByText('Le code PIN doit comporter exactement 6 chiffres.').waitFor();
  await page.getByRole('button', { name: 'Configurer ma structure' }).click();
  await page.getByLabel('Nom de votre structure').fill('Maquis Teranga');
  await page.getByLabel('Ville de signature').fill('Dakar');

  await page.reload();
  expect(await page.getByLabel('Nom de votre structure').inputValue()).toBe('Maquis Teranga');
  expect(await page.getByLabel('Ville de signature').inputValue()).toBe('Dakar');
  await page.getByRole('button', { name: 'Précédent' }).click();
  expect(await page.getByLabel('Identifiant du Propriétaire *').inputValue()).toBe('Patron');
  expect(await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').inputValue()).toBe('SN');
  expect(await page.getByLabel('Code PIN personnel (6 chiffres) *').inputValue()).toBe('');
  expect(await page.evaluate(() => localStorage.getItem('kalumo-assistant-draft-v1'))).not.toContain('1234');

  // A PIN typed differently the second time creates nothing.
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('123456');
  await page.getByLabel('Confirmer le code PIN *').fill('123465');
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByText('Les deux codes PIN saisis ne sont pas identiques.').waitFor();
  await page.getByLabel('Confirmer le code PIN *').fill('123456');
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('heading', { name: 'Tableau de bord — Maquis Teranga' }).waitFor();
  expect(await page.getByText('Sénégal · FCFA · Session : Patron (Propriétaire)').count()).toBe(1);
  expect(await page.evaluate(() => localStorage.getItem('kalumo-assistant-draft-v1'))).toBeNull();

  await page.reload();
  await page.getByRole('heading', { name: 'Tableau de bord — Maquis Teranga' }).waitFor();
});

it('a back request walks the previous screens, then the dashboard, then does nothing', async () => {
  const { page } = essai;
  const retour = () => page.evaluate(() => window.dispatchEvent(new Event('kalumo-back')));
  const titre = () => page.locator('main h2').first().textContent();
  await page.getByTestId('acces-module1').click();
  await page.getByTestId('nav-module2').click();
  await page.getByTestId('nav-aide').click();
  await expect.poll(titre).toBe('Aide interactive hors ligne — KALUMO Sobalo');
  await retour();
  await expect.poll(titre).toBe('Service en salle, tables et commandes midi/soir');
  await retour();
  await expect.poll(titre).toBe('Carte des plats traditionnels et boissons');
  await retour();
  await expect.poll(titre).toBe('Tableau de bord — Maquis Teranga');
  await retour();
  expect(await titre()).toBe('Tableau de bord — Maquis Teranga');
});
