// Importing a CSV of 20 000 short rows into the menu, in real Chromium: from choosing the file to the
// preview of what will be imported (reading and checking every row, in slices), then from the
// confirmation to the message counting the saved rows (one transaction).
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import type { ServeurStatique } from '../outils/serveur-statique.js';
import { servirBancEspace } from '../tests/e2e/banc-espace/serveur';
import { ouvrirNavigateur, type Navigateur } from '../tests/e2e/outils/chromium';

const LIGNES = 20_000;

let serveur: ServeurStatique;
let navigateur: Navigateur;
let dossier: string;

beforeAll(async () => {
  serveur = await servirBancEspace();
  navigateur = await ouvrirNavigateur(1280, 800);
  dossier = await mkdtemp(join(tmpdir(), 'kalumo-banc-csv-'));
});
afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
  await rm(dossier, { recursive: true, force: true });
});

it(`CSV import of ${LIGNES} rows`, async () => {
  const { page } = navigateur;
  const chemin = join(dossier, 'plats.csv');
  const lignes = [
    'Plat traditionnel / Boisson;Catégorie;Service prévu;Coût revient;Prix carte;Portions / jour',
  ];
  for (let i = 0; i < LIGNES; i++) lignes.push(`P${i};Accompagnements;Service Midi;1;2;3`);
  const texte = lignes.join('\n');
  await writeFile(chemin, texte);

  await page.goto(`${serveur.url}banc/?module=module1`);
  await page.evaluate(() => window.bancPret);
  const message = page.getByTestId('message-info-module').locator('span');

  // The page answers between slices of the reading: count the frames painted while it reads.
  await page.evaluate(() => {
    const w = window as unknown as { images: number; compter: () => void };
    w.images = 0;
    w.compter = () => {
      w.images++;
      requestAnimationFrame(w.compter);
    };
    requestAnimationFrame(w.compter);
  });
  const debutLecture = Date.now();
  await page.getByTestId('csv-import-module1').setInputFiles(chemin);
  await page.getByTestId('apercu-import-bilan').waitFor();
  const lecture = Date.now() - debutLecture;
  const images = await page.evaluate(() => (window as unknown as { images: number }).images);

  const debutEnregistrement = Date.now();
  await page.getByTestId('confirmer-import').click();
  await page.waitForFunction(
    (n) =>
      document
        .querySelector('[data-testid=message-info-module] span')
        ?.textContent?.startsWith(`${n} ligne(s) importée(s)`),
    LIGNES,
    { timeout: 600_000 },
  );
  const enregistrement = Date.now() - debutEnregistrement;

  console.log(
    [
      `Fichier de ${LIGNES} lignes (${(texte.length / 1024).toFixed(0)} Ko)`,
      `Lecture et contrôle jusqu'à l'aperçu : ${lecture} ms (${images} images peintes pendant la lecture)`,
      `Enregistrement jusqu'au message « ${await message.textContent()} » : ${enregistrement} ms`,
      `Total : ${lecture + enregistrement} ms`,
    ].join('\n'),
  );
});
