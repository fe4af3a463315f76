// The real executable's window driven as a person would: page scripts type into a field found by its
// label or test id (through the input and change events, as typing does) and press a button found by
// its test id or its text; waits on what the page shows; the first run's two steps.
import { afterAll, beforeAll, expect } from 'vitest';
import { creerHomeTemporaire, EXECUTABLE_HOTE, type HomeTemporaire } from './hote';
import { ouvrirSessionWebKit, type SessionWebKit } from './webdriver';

const AIDES = `
  const champ = (cible) =>
    document.querySelector('[data-testid="' + cible + '"]') ??
    [...document.querySelectorAll('label')].find((l) => l.textContent.includes(cible))?.control;
  const saisir = (cible, valeur) => {
    const el = champ(cible);
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, valeur);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const appuyer = (cible) => {
    const boutons = [...document.querySelectorAll('button')];
    (document.querySelector('[data-testid="' + cible + '"]') ??
      boutons.find((b) => b.textContent.trim() === cible) ??
      boutons.find((b) => b.textContent.includes(cible))).click();
  };
`;

export interface Fenetre {
  session: SessionWebKit;
  /** Runs a page script that may use `saisir(cible, valeur)` and `appuyer(cible)`. */
  faire(script: string, ...args: unknown[]): Promise<void>;
  /** Waits until the page expression holds. */
  attendre(expression: string, timeout?: number): Promise<void>;
  /** Waits until the page's text contains `texte`. */
  attendreTexte(texte: string, timeout?: number): Promise<void>;
  /** The first run: the owner "proprietaire" (PIN 123456) and the structure's name, up to the dashboard. */
  premierDemarrage(structure: string): Promise<void>;
  /** Unlocks as "proprietaire" (PIN 123456), up to the dashboard. */
  deverrouiller(structure: string): Promise<void>;
  fermer(): Promise<void>;
}

/** Starts the executable in its window (`--automation`) with the temporary HOME's environment. */
export async function ouvrirFenetre(home: HomeTemporaire): Promise<Fenetre> {
  const session = await ouvrirSessionWebKit(EXECUTABLE_HOTE, ['--automation'], home.env);
  const faire = async (script: string, ...args: unknown[]) => {
    await session.executer(`${AIDES}\n${script}`, ...args);
  };
  const attendre = async (expression: string, timeout = 30_000) => {
    await expect.poll(() => session.executer<boolean>(`return !!(${expression})`), { timeout }).toBe(true);
  };
  const attendreTexte = (texte: string, timeout?: number) =>
    attendre(`document.body.innerText.includes(${JSON.stringify(texte)})`, timeout);
  return {
    session,
    faire,
    attendre,
    attendreTexte,
    async premierDemarrage(structure) {
      await attendreTexte('Configurer ma structure');
      await faire(`
        saisir('Identifiant du Propriétaire', 'proprietaire');
        saisir('Code PIN personnel', '123456');
        saisir('Confirmer le code PIN', '123456');
        appuyer('Configurer ma structure');`);
      await attendreTexte('Nom de votre structure');
      await faire(
        `saisir('Nom de votre structure', arguments[0]); appuyer('Créer le compte et démarrer');`,
        structure,
      );
      await attendreTexte(`Tableau de bord — ${structure}`);
    },
    async deverrouiller(structure) {
      await attendreTexte("Déverrouiller l'application");
      await faire(`
        saisir('Compte', 'proprietaire');
        saisir('Code PIN (6 chiffres)', '123456');
        appuyer("Déverrouiller l'application");`);
      await attendreTexte(`Tableau de bord — ${structure}`);
    },
    fermer: () => session.fermer(),
  };
}

/**
 * For a test file: a temporary HOME made before its tests, and the window opened on it; both are
 * closed and removed after them. `ouvrir` closes the window already open first (a restart).
 */
export function fenetresDeTest(): { home(): HomeTemporaire; ouvrir(): Promise<Fenetre> } {
  let home: HomeTemporaire | undefined;
  let ouverte: Fenetre | undefined;
  beforeAll(async () => {
    home = await creerHomeTemporaire();
  });
  afterAll(async () => {
    await ouverte?.fermer();
    await home?.supprimer();
  });
  return {
    home: () => home!,
    async ouvrir() {
      const precedente = ouverte;
      ouverte = undefined;
      await precedente?.fermer();
      ouverte = await ouvrirFenetre(home!);
      return ouverte;
    },
  };
}
