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

it('keeps every save once, the chain intact and the list exact when two tabs save in turn and together', async () => {
  const { page } = essai;
  await page.goto(`${essai.url}sonde/`);
  const autre = await page.context().newPage();
  await autre.goto(`${essai.url}sonde/`);
  for (const p of [page, autre]) await p.evaluate(() => window.sondePrete);
  const T = 'commandes_salle';
  // The first tab keeps a copy of the bills' list, as an open list does.
  const entreesAvant = await page.evaluate(async (t) => {
    const lecture = await window.sonde.lireStoreComplet(t);
    await window.sonde.ecrireCopie(t, lecture.fiches, lecture.sequence);
    return (await window.sonde.verifierJournal()).total;
  }, T);
  const sauver = (onglet: typeof page, prefixe: string, n: number) =>
    onglet.evaluate(
      async ({ t, prefixe, n }) => {
        for (let i = 0; i < n; i++)
          await window.sonde.enregistrerFiche(
            t,
            {
              numero_addition: `${prefixe}-${i}`,
              quantite: 1,
              prix_unitaire: 1000,
              statut: 'Servi & Encaissé',
            },
            prefixe,
          );
      },
      { t: T, prefixe, n },
    );
  // Each tab's next save follows writes the other made: its guesses of the journal's last entry and
  // of the list notes are wrong every time.
  for (let tour = 0; tour < 3; tour++) {
    await sauver(page, `A${tour}`, 3);
    await sauver(autre, `B${tour}`, 3);
  }
  await Promise.all([sauver(page, 'A', 10), sauver(autre, 'B', 10)]);
  const bilan = await page.evaluate(async (t) => {
    const s = window.sonde;
    const ids = (fiches: readonly { id: string }[]) => fiches.map((f) => f.id).sort();
    const toutes = await s.lireTout<{ id: string; numero_addition: string }>(t);
    const lecture = await s.lireStoreComplet(t);
    return {
      fiches: toutes.length,
      numeros: new Set(toutes.map((f) => f.numero_addition)).size,
      listeExacte: JSON.stringify(ids(lecture.fiches)) === JSON.stringify(ids(toutes)),
      verification: await s.verifierJournal(),
    };
  }, T);
  expect(bilan).toEqual({
    fiches: 38,
    numeros: 38,
    listeExacte: true,
    verification: { intact: true, total: entreesAvant + 38 },
  });
  await autre.close();
});
