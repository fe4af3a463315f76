// What the workspace keeps outside the screen: the view state of each module for the life of the page,
// and the draft of the new record being typed, in local storage.
import type { ValeursFiche } from '../core/catalogue';
import type { SensTri } from '../core/listes/liste';

export interface MemoireVue {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: SensTri;
  scrollY: number;
  /** Scroll position inside the box of a long list, which scrolls on its own. */
  defilementListe: number;
}

export const memoireVue = new Map<string, MemoireVue>();

export function cleBrouillon(moduleId: string, modeFormation: boolean): string {
  return `kalumo-draft-${moduleId}-${modeFormation ? 'form' : 'op'}`;
}

/** The stored draft, or null when there is none or it cannot be read. */
export function lireBrouillon(moduleId: string, modeFormation: boolean): ValeursFiche | null {
  try {
    const texte = localStorage.getItem(cleBrouillon(moduleId, modeFormation));
    const valeur: unknown = texte === null ? null : JSON.parse(texte);
    return valeur && typeof valeur === 'object' && !Array.isArray(valeur) ? (valeur as ValeursFiche) : null;
  } catch {
    return null;
  }
}

export function ecrireBrouillon(moduleId: string, modeFormation: boolean, valeurs: ValeursFiche): void {
  try {
    localStorage.setItem(cleBrouillon(moduleId, modeFormation), JSON.stringify(valeurs));
  } catch {
    // A full or unavailable storage only loses the draft.
  }
}

export function effacerBrouillon(moduleId: string, modeFormation: boolean): void {
  try {
    localStorage.removeItem(cleBrouillon(moduleId, modeFormation));
  } catch {
    // Nothing to do: the draft is simply offered again next time.
  }
}
