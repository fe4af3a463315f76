import { expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

const essai = interfaceDeTest(async ({ page, url }) => {
  await page.goto(url);
  await creerProprietaire(page);
});

it('keeps the chosen theme across a reload', async () => {
  const { page } = essai;
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  expect(await theme()).toBe('clair');
  await page.getByTestId('bouton-theme').click();
  await expect.poll(theme).toBe('sombre');
  await page.reload();
  await page.getByTestId('bouton-theme').waitFor();
  await expect.poll(theme).toBe('sombre');
  await page.getByTestId('bouton-theme').click();
  await expect.poll(theme).toBe('clair');
});

it('stores the identity and an imported logo, shown again after a reload', async () => {
  const { page } = essai;
  await page.getByTestId('bouton-parametres').click();
  await page.getByLabel('Entreprise *').fill('Maquis du Fleuve');
  await page.getByLabel('Pays & devise').selectOption('CD');
  expect(await page.getByLabel('Mentions en-tête A4').inputValue()).toBe(
    'République démocratique du Congo\nDevise : CDF (CDF)',
  );
  await page.getByRole('button', { name: "Enregistrer l'identité" }).click();
  await page.getByText('Identité et préférences documentaires enregistrées.').waitFor();

  await page
    .getByTestId('import-logoDataUrl')
    .setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG });
  await page.getByText('Visuel importé et activé pour vos documents A4.').waitFor();
  await page.getByLabel(' Apposer ma signature').check();
  await page.getByRole('button', { name: 'Retour au manuscrit' }).click();
  await page.getByText('Retour au manuscrit activé').waitFor();

  await page.reload();
  await page.getByRole('heading', { name: 'Tableau de bord — Maquis du Fleuve' }).waitFor();
  await page.getByTestId('bouton-parametres').click();
  const apercu = page.getByRole('img', { name: 'Aperçu logo' });
  expect(await apercu.getAttribute('src')).toBe(`data:image/png;base64,${PNG.toString('base64')}`);
  expect(await page.getByLabel(' Afficher mon logo sur les PDF').isChecked()).toBe(true);
  expect(await page.getByLabel(' Apposer ma signature').isChecked()).toBe(false);
});

it('applies and remembers the form measures from the sliders', async () => {
  const { page } = essai;
  const hauteur = page.getByTestId('slider-hauteur-champs');
  await hauteur.fill('52');
  await page.getByText('Hauteur (52 px)').waitFor();
  const propriete = () =>
    page.evaluate(() => document.documentElement.style.getPropertyValue('--kalumo-field-height'));
  await expect.poll(propriete).toBe('52px');
  await page.reload();
  await page.getByTestId('bouton-parametres').click();
  expect(await hauteur.inputValue()).toBe('52');
  await page.getByTestId('btn-reset-reglages-form').click();
  await expect.poll(propriete).toBe('44px');
});

it('switches to the compact form measures in a narrow window and back when widened', async () => {
  const { page } = essai;
  const propriete = () =>
    page.evaluate(() => document.documentElement.style.getPropertyValue('--kalumo-field-height'));
  await page.getByTestId('slider-hauteur-champs').fill('50');
  await page.setViewportSize({ width: 375, height: 740 });
  await page.getByText('Hauteur (40 dp)').waitFor();
  await expect.poll(propriete).toBe('40px');
  await page.getByRole('button', { name: 'Rétablir par défaut (40 dp / 2 dp)' }).waitFor();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByText('Hauteur (50 px)').waitFor();
  await expect.poll(propriete).toBe('50px');
});

it('refuses a text file named signature.png, and saves a visual while the company name is emptied', async () => {
  const { page } = essai;
  await page.reload();
  await page.getByTestId('bouton-parametres').click();
  const message = page.getByTestId('message-parametres').locator('span');
  await page.getByLabel('Entreprise *').fill('');

  const importer = page.getByTestId('import-signatureDataUrl');
  await importer.setInputFiles({
    name: 'signature.png',
    mimeType: 'image/png',
    buffer: Buffer.from('Bonjour, ceci est un texte.'),
  });
  await expect
    .poll(() => message.textContent())
    .toBe("Signature refusée : ce fichier n'est pas une image PNG, JPEG ou WebP.");
  expect(await page.getByRole('img', { name: 'Aperçu signature' }).count()).toBe(0);

  await importer.setInputFiles({ name: 'signature.png', mimeType: 'image/png', buffer: PNG });
  await expect.poll(() => message.textContent()).toBe('Visuel importé et activé pour vos documents A4.');
  await page.getByLabel(' Afficher mon logo sur les PDF').uncheck();
  await expect.poll(() => message.textContent()).toBe('Identité et préférences documentaires enregistrées.');
  // The identity card's own required field still stops its own save; the typing stays on screen.
  await page.getByRole('button', { name: "Enregistrer l'identité" }).click();
  await expect
    .poll(() => message.textContent())
    .toBe('Paramètres non enregistrés : corrigez les champs signalés.');
  expect(await page.getByLabel('Entreprise *').inputValue()).toBe('');

  await page.reload();
  await page.getByRole('heading', { name: 'Tableau de bord — Maquis du Fleuve' }).waitFor();
  await page.getByTestId('bouton-parametres').click();
  await page.getByRole('img', { name: 'Aperçu signature' }).waitFor();
  expect(await page.getByLabel(' Afficher mon logo sur les PDF').isChecked()).toBe(false);
  expect(await page.getByLabel(' Apposer ma signature').isChecked()).toBe(true);
});

it('restores a crafted backup without the image values that are not images', async () => {
  const { page, url } = essai;
  const png = `data:image/png;base64,${PNG.toString('base64')}`;
  await page.goto(`${url}sonde/`);
  const texte = await page.evaluate(async (image) => {
    await window.sondePrete;
    const fichier = await window.sonde.chiffrerSauvegarde(
      {
        application: 'sbl',
        exporte_le: new Date().toISOString(),
        structure: {
          nomOrganisme: 'Maquis restauré',
          afficherLogo: true,
          logoDataUrl: `${image}" onerror="document.body.dataset.pirate='1'`,
          apposerSignature: true,
          signatureDataUrl: "<script>document.body.dataset.pirate='2'</script>",
          apposerCachet: true,
          cachetDataUrl: image,
        },
      },
      'phrase-secrete',
    );
    return window.sonde.texteFichierSauvegarde(fichier);
  }, png);

  await page.goto(url);
  await page.getByTestId('bouton-parametres').click();
  await page
    .getByTestId('fichier-sauvegarde')
    .setInputFiles({ name: 'piege.kalumo.json', mimeType: 'application/json', buffer: Buffer.from(texte) });
  const dialogue = page.getByRole('dialog');
  await dialogue.getByLabel('Phrase secrète *').fill('phrase-secrete');
  await dialogue.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
  await dialogue.getByRole('button', { name: 'Remplacer par la sauvegarde' }).click();
  await page.getByText('Sauvegarde restaurée : 0 module(s), 0 fiche(s).').waitFor();

  await page.getByRole('img', { name: 'Aperçu cachet' }).waitFor();
  expect(await page.getByRole('img', { name: 'Aperçu logo' }).count()).toBe(0);
  expect(await page.getByRole('img', { name: 'Aperçu signature' }).count()).toBe(0);
  expect(await page.getByLabel('Entreprise *').inputValue()).toBe('Maquis restauré');
  expect(await page.evaluate(() => document.body.dataset.pirate ?? null)).toBeNull();
});
