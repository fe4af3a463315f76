// The real executable under Xvfb, driven through WebKitWebDriver: the window opens the embedded
// interface and the page saves a file through the host bridge.
import { existsSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { creerHomeTemporaire, EXECUTABLE_HOTE, SORTIE_TESTS, type HomeTemporaire } from './outils/hote';
import { couleursDistinctes, lirePng } from './outils/png';
import { ouvrirSessionWebKit, type SessionWebKit } from './outils/webdriver';

let home: HomeTemporaire;
let session: SessionWebKit;

beforeAll(async () => {
  home = await creerHomeTemporaire();
  session = await ouvrirSessionWebKit(EXECUTABLE_HOTE, ['--automation'], home.env);
});

afterAll(async () => {
  await session?.fermer();
  await home?.supprimer();
});

it('opens the embedded interface in the window and saves a file through pontHote', async () => {
  expect(await session.titre()).toBe('KALUMO Sobalo — Application hors ligne KALUMO');
  // The interface mounts, opens its database in the window's own storage and shows the first-run wizard.
  await expect
    .poll(
      () =>
        session.executer<boolean>(
          "return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Configurer ma structure'))",
        ),
      { timeout: 20_000 },
    )
    .toBe(true);

  const contenu = 'Mafé bœuf;3000\r\nYassa poulet;2500\r\n';
  const resultat = await session.executerAsync<{
    ok: boolean;
    valeur: string;
    present: boolean;
    dossier: string;
  }>(
    `const [texte, fini] = arguments;
     const { pontHote, hotePresent, base64DepuisTexte, nomDossierApplication } = window.kalumoPont;
     pontHote()('enregistrer_fichier_local', {
       dossierApp: nomDossierApplication(),
       nomFichier: 'carte des plats.csv',
       contenuBase64: base64DepuisTexte(texte),
       ouvrirApres: false,
     }).then(
       (valeur) => fini({ ok: true, valeur, present: hotePresent(), dossier: nomDossierApplication() }),
       (e) => fini({ ok: false, valeur: String(e.message) }),
     );`,
    contenu,
  );
  const attendu = join(home.dossier, 'Documents', 'KALUMO Sobalo', 'carte des plats.csv');
  expect(resultat).toEqual({ ok: true, valeur: attendu, present: true, dossier: 'KALUMO Sobalo' });
  expect(await readFile(attendu, 'utf8')).toBe(contenu);

  // A refused call comes back as the command's French error text, and writes nothing.
  const refus = await session.executerAsync<string>(
    `const fini = arguments[arguments.length - 1];
     window.kalumoPont.pontHote()('enregistrer_fichier_local', {
       dossierApp: 'KALUMO Sobalo', nomFichier: 'x.pdf', contenuBase64: 'YW-j', ouvrirApres: false,
     }).then(() => fini('accepté'), (e) => fini(e.message));`,
  );
  expect(refus).toBe('Caractère base64 invalide');

  // The Wi-Fi commands answer JSON text; the server is not started at start-up.
  const etat = await session.executerAsync<string>(
    `const fini = arguments[arguments.length - 1];
     window.kalumoPont.pontHote()('etat_serveur_wifi').then(fini, (e) => fini(e.message));`,
  );
  expect(JSON.parse(etat)).toMatchObject({
    actif: false,
    ip: '127.0.0.1',
    port: 47820,
    url_base: '',
    revision: 1,
  });
  const horsLimites = await session.executerAsync<string>(
    `const fini = arguments[arguments.length - 1];
     window.kalumoPont.pontHote()('demarrer_serveur_wifi', { port: 70000, snapshotJson: '{}' }).then(
       () => fini('démarré'), (e) => fini(e.message));`,
  );
  expect(horsLimites).toBe(
    'Argument « port » de la commande « demarrer_serveur_wifi » hors limites : 70000 (un port va de 0 à 65535).',
  );

  // The host's content security policy is enforced on the served page: no connection elsewhere.
  const violation = await session.executerAsync<string>(
    `const fini = arguments[arguments.length - 1];
     document.addEventListener('securitypolicyviolation', (e) => fini(e.violatedDirective), { once: true });
     fetch('https://exemple.invalid/').catch(() => undefined);`,
  );
  expect(violation).toBe('connect-src');
  // The page's database lives in the application's data folder.
  expect(existsSync(join(home.dossier, '.local/share/com.kalumo.sobalo/webview'))).toBe(true);

  const capture = await session.captureEcran();
  const sortie = join(SORTIE_TESTS, 'hote-fenetre');
  await mkdir(sortie, { recursive: true });
  await writeFile(join(sortie, 'fenetre.png'), capture);
  const image = lirePng(capture);
  expect(image.largeur).toBeGreaterThan(300);
  expect(couleursDistinctes(image)).toBeGreaterThan(8);
});

it('keeps its default size and never goes below 360 × 560', async () => {
  expect(await session.executer<number[]>('return [window.innerWidth, window.innerHeight]')).toEqual([
    1200, 800,
  ]);
  const taille = await session.redimensionner(200, 300);
  expect(taille.width).toBeGreaterThanOrEqual(360);
  expect(taille.height).toBeGreaterThanOrEqual(560);
  expect(await session.executer<number[]>('return [window.innerWidth, window.innerHeight]')).toEqual([
    360, 560,
  ]);
});
