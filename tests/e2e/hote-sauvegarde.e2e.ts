// The real executable's window (WebKitGTK under Xvfb): samples loaded from the dashboard, an encrypted
// backup written by the host into the documents folder, the samples erased, then that file restored.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { creerHomeTemporaire, EXECUTABLE_HOTE, type HomeTemporaire } from './outils/hote';
import { ouvrirSessionWebKit, type SessionWebKit } from './outils/webdriver';

let home: HomeTemporaire;
let session: SessionWebKit | null = null;

beforeAll(async () => {
  home = await creerHomeTemporaire();
});
afterAll(async () => {
  await session?.fermer();
  await home?.supprimer();
});

// What a person does, written as page scripts: type into a field found by its label or test id (as
// typing does, through the input event), press a button found by its test id or its text.
const AIDES = `
  const champ = (cible) =>
    document.querySelector('[data-testid="' + cible + '"]') ??
    [...document.querySelectorAll('label')].find((l) => l.textContent.includes(cible))?.control;
  const saisir = (cible, valeur) => {
    const el = champ(cible);
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, valeur);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const appuyer = (cible) =>
    (document.querySelector('[data-testid="' + cible + '"]') ??
      [...document.querySelectorAll('button')].find((b) => b.textContent.includes(cible))).click();
`;

async function faire(script: string, ...args: unknown[]): Promise<void> {
  await session!.executer(`${AIDES}\n${script}`, ...args);
}

async function attendreTexte(texte: string): Promise<void> {
  await expect
    .poll(() => session!.executer<boolean>('return document.body.innerText.includes(arguments[0])', texte), {
      timeout: 30_000,
    })
    .toBe(true);
}

const PHRASE = 'foufou-banane';

it('restores, in the window, the backup file the host wrote into the documents folder', async () => {
  session = await ouvrirSessionWebKit(EXECUTABLE_HOTE, ['--automation'], home.env);
  await attendreTexte('Configurer ma structure');
  await faire(`
    saisir('Identifiant du Propriétaire', 'proprietaire');
    saisir('Code PIN personnel', '123456');
    saisir('Confirmer le code PIN', '123456');
    appuyer('Configurer ma structure');`);
  await attendreTexte('Nom de votre structure');
  await faire("saisir('Nom de votre structure', 'Chez Awa'); appuyer('Créer le compte et démarrer');");
  await attendreTexte('Tableau de bord — Chez Awa');

  await faire("appuyer('charger-exemples');");
  await expect
    .poll(() =>
      session!.executer<string>(
        "return document.querySelector('[data-testid=kpi-total-fiches]').textContent",
      ),
    )
    .toBe('16');

  await faire("appuyer('bouton-parametres');");
  await attendreTexte('Exporter sauvegarde AES-256-GCM');
  await faire("appuyer('Exporter sauvegarde AES-256-GCM');");
  await attendreTexte('Exporter une sauvegarde chiffrée');
  await faire(`saisir('phrase-sauvegarde', arguments[0]); appuyer('Chiffrer et enregistrer');`, PHRASE);
  await attendreTexte('Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : ');

  const dossier = join(home.dossier, 'Documents', 'KALUMO Sobalo');
  const noms = (await readdir(dossier)).filter((n) => /^sbl-sauvegarde-\d{13}\.kalumo\.json$/.test(n));
  expect(noms).toHaveLength(1);
  const texte = await readFile(join(dossier, noms[0]!), 'utf8');
  expect(JSON.parse(texte)).toMatchObject({ version: 2, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256' });

  await faire("appuyer('Effacer les exemples');");
  await attendreTexte('16 exemples supprimés (vos fiches réelles sont préservées).');

  // The file chooser receives the file the host wrote, as a person would pick it.
  await faire(
    `const choix = document.querySelector('[data-testid=fichier-sauvegarde]');
     const transfert = new DataTransfer();
     transfert.items.add(new File([arguments[0]], arguments[1], { type: 'application/json' }));
     choix.files = transfert.files;
     choix.dispatchEvent(new Event('change', { bubbles: true }));`,
    texte,
    noms[0],
  );
  await attendreTexte('Restaurer une sauvegarde chiffrée');
  await faire(`saisir('phrase-sauvegarde', arguments[0]); appuyer('Déchiffrer et restaurer');`, PHRASE);
  await attendreTexte('contient 16 fiches');
  await faire("appuyer('Remplacer par la sauvegarde');");
  await attendreTexte('Sauvegarde restaurée : 5 module(s), 16 fiche(s).');

  await faire("appuyer('nav-accueil');");
  await attendreTexte('Accès rapide aux cinq modules');
  expect(
    await session.executer<string[]>(
      "return [1, 2, 3, 4, 5].map((n) => document.querySelector('[data-testid=compte-module' + n + ']').textContent)",
    ),
  ).toEqual(['4', '3', '3', '3', '3']);
  await faire("appuyer('nav-journal');");
  await attendreTexte('RESTAURATION_SAUVEGARDE');
});
