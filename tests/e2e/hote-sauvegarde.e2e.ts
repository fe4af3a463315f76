// The real executable's window (WebKitGTK under Xvfb): samples loaded from the dashboard, an encrypted
// backup written by the host into the documents folder, the samples erased, then that file restored.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { fenetresDeTest } from './outils/fenetre';

const fenetres = fenetresDeTest();

const PHRASE = 'foufou-banane';

it('restores, in the window, the backup file the host wrote into the documents folder', async () => {
  const fenetre = await fenetres.ouvrir();
  const { faire, attendreTexte, session } = fenetre;
  await fenetre.premierDemarrage('Chez Awa');

  await faire("appuyer('charger-exemples');");
  await expect
    .poll(() =>
      session.executer<string>("return document.querySelector('[data-testid=kpi-total-fiches]').textContent"),
    )
    .toBe('16');

  await faire("appuyer('bouton-parametres');");
  await attendreTexte('Exporter sauvegarde AES-256-GCM');
  await faire("appuyer('Exporter sauvegarde AES-256-GCM');");
  await attendreTexte('Exporter une sauvegarde chiffrée');
  await faire(`saisir('phrase-sauvegarde', arguments[0]); appuyer('Chiffrer et enregistrer');`, PHRASE);
  await attendreTexte('Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : ');

  const dossier = join(fenetres.home().dossier, 'Documents', 'KALUMO Sobalo');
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
