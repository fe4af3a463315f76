// Which bars each screen of the main shell shows, under which title, and when the phone's bottom
// navigation and on-screen keyboard rule hide it. Pure.

import type { Ecran } from '../ecrans';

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

export const tableEcrans: Readonly<Record<Ecran, EntreeEcran>> = Object.freeze({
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
  service: {
    titreDefaut: 'Service',
    secondaire: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
  },
  cuisine: {
    titreDefaut: 'Cuisine',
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
  cloture: secondaire('Clôture de journée'),
  pilotage: secondaire('Pilotage'),
});

/** Whether the phone's bottom navigation shows: its screens, the module's list view, keyboard closed. */
export function barreInferieureVisible(ecran: Ecran, vueModule: string, clavier: boolean): boolean {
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
