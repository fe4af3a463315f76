// The real executable's window (WebKitGTK under Xvfb): the owner is created, a dish is saved through
// the module form, and after a restart of the executable the dish is still in the list.
import { expect, it } from 'vitest';
import { fenetresDeTest } from './outils/fenetre';

const fenetres = fenetresDeTest();

const PLAT = 'Poulet DG de la fenêtre';

it('keeps a dish saved in the window across a restart of the executable', async () => {
  const fenetre = await fenetres.ouvrir();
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

  // The executable started again on the same HOME.
  const relancee = await fenetres.ouvrir();
  await relancee.deverrouiller('Chez Awa');
  await relancee.faire("appuyer('nav-module1');");
  await relancee.attendreTexte(PLAT);
  expect(
    await relancee.session.executer<string>(
      "return document.querySelector('[data-testid=compte-liste-module1]').textContent",
    ),
  ).toBe('1 élément');
});
