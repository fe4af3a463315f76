// The real executable's window (WebKitGTK under Xvfb): the owner is created, a dish is saved through
// the module form, and after a restart of the executable the dish is still in the list.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirFenetre, type Fenetre } from './outils/fenetre';
import { creerHomeTemporaire, type HomeTemporaire } from './outils/hote';

let home: HomeTemporaire;
let fenetre: Fenetre | null = null;

beforeAll(async () => {
  home = await creerHomeTemporaire();
});
afterAll(async () => {
  await fenetre?.fermer();
  await home?.supprimer();
});

const PLAT = 'Poulet DG de la fenêtre';

it('keeps a dish saved in the window across a restart of the executable', async () => {
  fenetre = await ouvrirFenetre(home);
  await fenetre.premierDemarrage('Chez Awa');
  await fenetre.faire("appuyer('nav-module1');");
  await fenetre.attendreTexte('Aucun élément enregistré');
  await fenetre.faire("appuyer('ajouter-module1');");
  await fenetre.attendre("document.querySelector('[data-testid=champ-designation]')");
  await fenetre.faire(
    `saisir('champ-designation', arguments[0]);
     saisir('champ-cout_revient', '2500');
     saisir('champ-prix_unitaire', '6000');
     saisir('champ-portions_jour', '10');
     appuyer('bouton-enregistrer');`,
    PLAT,
  );
  await fenetre.attendreTexte('Enregistrement créé avec succès.');
  await fenetre.attendreTexte(PLAT);
  await fenetre.fermer();
  fenetre = null;

  fenetre = await ouvrirFenetre(home);
  await fenetre.deverrouiller('Chez Awa');
  await fenetre.faire("appuyer('nav-module1');");
  await fenetre.attendreTexte(PLAT);
  expect(
    await fenetre.session.executer<string>(
      "return document.querySelector('[data-testid=compte-liste-module1]').textContent",
    ),
  ).toBe('1 élément');
});
