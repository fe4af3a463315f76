// Where the user is and how to go back: locations, the navigation stack and the table of screens.
// Pure functions; the root holds the stack in memory.

export type IdEcran =
  'accueil' | 'module' | 'parametres' | 'equipe' | 'journal' | 'formation' | 'aide' | 'apropos';

export interface Emplacement {
  ecran: IdEcran;
  moduleId?: string;
  sousRubrique?: string;
}

export const TAILLE_PILE = 40;

export function memeEmplacement(a: Emplacement, b: Emplacement): boolean {
  return (
    a.ecran === b.ecran &&
    (a.moduleId ?? '') === (b.moduleId ?? '') &&
    (a.sousRubrique ?? '') === (b.sousRubrique ?? '')
  );
}

/** The stack with a copy of the current location on top, unless the target is where the user already is. */
export function empilerEmplacement(
  pile: readonly Emplacement[],
  courant: Emplacement,
  cible: Emplacement,
): Emplacement[] {
  if (memeEmplacement(courant, cible)) return [...pile];
  return [...pile, { ...courant }].slice(-TAILLE_PILE);
}

/** The location a back request leads to, and the stack after it; none on the dashboard with an empty stack. */
export function depilerEmplacement(
  pile: readonly Emplacement[],
  courant: Emplacement,
): { precedent: Emplacement | null; pile: Emplacement[] } {
  if (pile.length > 0) return { precedent: pile[pile.length - 1]!, pile: pile.slice(0, -1) };
  if (courant.sousRubrique)
    return {
      precedent: { ecran: courant.ecran, ...(courant.moduleId ? { moduleId: courant.moduleId } : {}) },
      pile: [],
    };
  if (courant.ecran !== 'accueil') return { precedent: { ecran: 'accueil' }, pile: [] };
  return { precedent: null, pile: [] };
}

export interface EntreeEcran {
  titreDefaut: string;
  secondaire: boolean;
  afficherBarreContextuelle: boolean;
  /** On the module screen, the bottom navigation shows in the list view only. */
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
}

function secondaire(titreDefaut: string): EntreeEcran {
  return {
    titreDefaut,
    secondaire: true,
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
  };
}

export const tableEcrans: Readonly<Record<IdEcran, EntreeEcran>> = Object.freeze({
  accueil: {
    titreDefaut: 'Tableau de bord',
    secondaire: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
  },
  module: {
    titreDefaut: 'Module métier',
    secondaire: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
  },
  parametres: secondaire('Paramètres'),
  equipe: secondaire('Équipe & Wi-Fi local'),
  journal: secondaire("Journal d'audit SHA-256"),
  formation: secondaire('Formation hors ligne'),
  aide: secondaire('Aide interactive'),
  apropos: secondaire('À propos'),
});

/** Whether the phone's bottom navigation shows: its screens, the module's list view, keyboard closed. */
export function barreInferieureVisible(ecran: IdEcran, vueModule: string, clavier: boolean): boolean {
  if (clavier || !tableEcrans[ecran].afficherBarreInferieure) return false;
  return ecran !== 'module' || vueModule === 'liste';
}

/** Elements whose focus opens the on-screen keyboard: text inputs, text areas and selection lists. */
export function ouvreClavier(element: { tagName?: string; type?: string } | null): boolean {
  if (!element?.tagName) return false;
  const balise = element.tagName.toUpperCase();
  if (balise === 'TEXTAREA' || balise === 'SELECT') return true;
  if (balise !== 'INPUT') return false;
  return ![
    'checkbox',
    'radio',
    'range',
    'file',
    'button',
    'submit',
    'reset',
    'color',
    'image',
    'hidden',
  ].includes((element.type ?? 'text').toLowerCase());
}

/** The on-screen keyboard counts as open only below 640 px, when the viewport shrank or a field has focus. */
export function clavierOuvert(
  largeurFenetre: number,
  hauteurFenetre: number,
  hauteurVisible: number,
  focus: { tagName?: string; type?: string } | null,
): boolean {
  if (largeurFenetre >= 640) return false;
  return hauteurVisible < 0.78 * hauteurFenetre || ouvreClavier(focus);
}
