// The real executable's window (WebKitGTK under Xvfb): the owner is created, a dish is saved through
// the module form, and after a restart of the executable the dish is still in the list.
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
// typing does, through the input event), press a button found by its text or test id.
const AIDES = `
  const champ = (cible) =>
    document.querySelector('[data-testid="' + cible + '"]') ??
    [...document.querySelectorAll('label')].find((l) => l.textContent.includes(cible))?.control;
  const saisir = (cible, valeur) => {
    const el = champ(cible);
    const proto = Object.getPrototypeOf(el);
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, valeur);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const appuyer = (cible) =>
    (document.querySelector('[data-testid="' + cible + '"]') ??
      [...document.querySelectorAll('button')].find((b) => b.textContent.includes(cible))).click();
`;

async function faire(script: string): Promise<void> {
  await session!.executer(`${AIDES}\n${script}`);
}

/** Waits until the page's text contains `texte`. */
async function attendreTexte(texte: string): Promise<void> {
  await expect
    .poll(() => session!.executer<boolean>('return document.body.innerText.includes(arguments[0])', texte), {
      timeout: 30_000,
    })
    .toBe(true);
}

async function attendreElement(testId: string): Promise<void> {
  await expect
    .poll(() => session!.executer<boolean>(`return !!document.querySelector('[data-testid="${testId}"]')`), {
      timeout: 30_000,
    })
    .toBe(true);
}

const PLAT = 'Poulet DG de la fenêtre';

it('keeps a dish saved in the window across a restart of the executable', async () => {
  session = await ouvrirSessionWebKit(EXECUTABLE_HOTE, ['--automation'], home.env);
  await attendreTexte('Configurer ma structure');
  await faire(`
    saisir('Identifiant du Propriétaire', 'proprietaire');
    saisir('Code PIN personnel', '123456');
    saisir('Confirmer le code PIN', '123456');
    appuyer('Configurer ma structure');`);
  await attendreTexte('Nom de votre structure');
  await faire(`
    saisir('Nom de votre structure', 'Chez Awa');
    appuyer('Créer le compte et démarrer');`);
  await attendreTexte('Tableau de bord — Chez Awa');

  await faire("appuyer('nav-module1');");
  await attendreTexte('Aucun élément enregistré');
  await faire("appuyer('ajouter-module1');");
  await attendreElement('champ-designation');
  await faire(`
    saisir('champ-designation', ${JSON.stringify(PLAT)});
    saisir('champ-cout_revient', '2500');
    saisir('champ-prix_unitaire', '6000');
    saisir('champ-portions_jour', '10');
    appuyer('bouton-enregistrer');`);
  await attendreTexte('Enregistrement créé avec succès.');
  await attendreTexte(PLAT);
  await session.fermer();
  session = null;

  session = await ouvrirSessionWebKit(EXECUTABLE_HOTE, ['--automation'], home.env);
  await attendreTexte("Déverrouiller l'application");
  await faire(`
    saisir('Compte', 'proprietaire');
    saisir('Code PIN (6 chiffres)', '123456');
    appuyer("Déverrouiller l'application");`);
  await attendreTexte('Tableau de bord — Chez Awa');
  await faire("appuyer('nav-module1');");
  await attendreTexte(PLAT);
  expect(
    await session.executer<string>(
      "return document.querySelector('[data-testid=compte-liste-module1]').textContent",
    ),
  ).toBe('1 élément');
});
