import { expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest();

it('saves a record in the real IndexedDB and the dashboard counts it after a reload', async () => {
  const { page } = essai;
  await page.goto(essai.url);
  await creerProprietaire(page);
  await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('0');

  await page.goto(`${essai.url}sonde/`);
  const lue = await page.evaluate(async () => {
    await window.sondePrete;
    const fiche = await window.sonde.enregistrerFiche(
      'carte_plats',
      { designation: 'Mafé bœuf', prix_unitaire: 3000 },
      'awa',
    );
    const relue = await window.sonde.lireUn<Record<string, unknown>>('carte_plats', fiche.id);
    return { relue, verification: await window.sonde.verifierJournal() };
  });
  expect(lue.relue).toMatchObject({
    designation: 'Mafé bœuf',
    prix_unitaire: 3000,
    version_enregistrement: 1,
  });
  expect(lue.verification).toEqual({ intact: true, total: 2 });

  await page.goto(essai.url);
  await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('1');
  await expect.poll(() => page.getByTestId('kpi-total-fiches').textContent()).toBe('1');
});
