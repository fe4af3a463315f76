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

  // The floor, measured before the import: as many records and journal entries, shaped like those it
  // writes, put by bare IndexedDB in one transaction synced to the disk, into a scratch database with
  // the same stores and indexes.
  const plancher = await page.evaluate(async (n) => {
    const attendre = <T>(r: IDBRequest<T>) =>
      new Promise<T>((ok, ko) => {
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
    const noms = (await indexedDB.databases()).map((d) => d.name!).filter((nom) => nom.startsWith('kalumo_'));
    const reelle = await attendre(indexedDB.open(noms[0]!));
    const lire = reelle.transaction(['carte_plats', 'journal'], 'readonly');
    const maintenant = new Date().toISOString();
    const modeles = {
      carte_plats: {
        op_uuid: crypto.randomUUID(),
        version_enregistrement: 1,
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: false,
        est_formation: false,
        code_plat: 'PLT-00001',
        categorie: 'Accompagnements',
        creneau_carte: 'Service Midi',
        cout_revient: 1,
        prix_unitaire: 2,
        marge_unitaire: 1,
        portions_jour: 3,
        statut: 'À la carte',
      },
      journal: {
        horodatage: maintenant,
        utilisateur: 'proprietaire',
        action: 'CREATION',
        details: 'version=1',
        hash_precedent: '0'.repeat(64),
        hash_courant: 'f'.repeat(64),
      },
    };
    const index = {
      carte_plats: [...lire.objectStore('carte_plats').indexNames],
      journal: [...lire.objectStore('journal').indexNames],
    };
    reelle.close();
    const ouverture = indexedDB.open('banc-plancher-csv', 1);
    ouverture.onupgradeneeded = () => {
      for (const [store, liste] of Object.entries(index)) {
        const s = ouverture.result.createObjectStore(store, { keyPath: 'id' });
        for (const i of liste) s.createIndex(i, i);
      }
    };
    const essai = await attendre(ouverture);
    const debut = performance.now();
    await new Promise((ok, ko) => {
      const t = essai.transaction(['carte_plats', 'journal'], 'readwrite', { durability: 'strict' });
      for (let i = 0; i < n; i++) {
        const id = crypto.randomUUID();
        t.objectStore('carte_plats').put({ ...modeles.carte_plats, id, designation: `P${i}` });
        t.objectStore('journal').put({
          ...modeles.journal,
          id: crypto.randomUUID(),
          cible: `carte_plats:${id}`,
        });
      }
      t.oncomplete = ok;
      t.onerror = () => ko(t.error);
    });
    const duree = performance.now() - debut;
    essai.close();
    await attendre(indexedDB.deleteDatabase('banc-plancher-csv'));
    return duree;
  }, LIGNES);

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
      `Plancher : ${LIGNES} fiches et ${LIGNES} entrées mises par IndexedDB nu en une transaction : ${plancher.toFixed(0)} ms`,
    ].join('\n'),
  );
});
