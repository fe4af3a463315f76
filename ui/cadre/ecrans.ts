// The screens of the main shell, who may open them, and the stack of previous locations. Pure.
import type { PermissionsRole } from '../core/roles';
import type { VueEspace } from '../espace/affichage';

export type { VueEspace };

export type Ecran =
  | 'accueil'
  | 'module'
  | 'service'
  | 'cuisine'
  | 'formation'
  | 'aide'
  | 'apropos'
  | 'parametres'
  | 'equipe'
  | 'journal'
  | 'cloture'
  | 'pilotage';

export interface Emplacement {
  ecran: Ecran;
  moduleId?: string;
  sousRubrique?: string;
}

export const TAILLE_MAX_PILE = 40;

/** Whether a screen may be opened: the three management screens need their permission and the main device. */
export function ecranAutorise(
  ecran: Ecran,
  permissions: PermissionsRole,
  modeCollaborateur: boolean,
): boolean {
  switch (ecran) {
    case 'equipe':
      return !modeCollaborateur && permissions.peutGererEquipe;
    case 'journal':
      return !modeCollaborateur && permissions.peutVoirAudit;
    case 'parametres':
      return !modeCollaborateur && permissions.peutGererParametres;
    // The day's money: the owner and the manager, on the main device that holds the records.
    case 'cloture':
    case 'pilotage':
      return !modeCollaborateur && permissions.peutEcrire && permissions.peutVoirAudit;
    default:
      return true;
  }
}

export function memeEmplacement(a: Emplacement, b: Emplacement): boolean {
  return (
    a.ecran === b.ecran &&
    (a.moduleId ?? '') === (b.moduleId ?? '') &&
    (a.sousRubrique ?? '') === (b.sousRubrique ?? '')
  );
}

/** The stack with the current location pushed, unless it is the target; the last 40 entries are kept. */
export function empilerEmplacement(
  pile: readonly Emplacement[],
  courant: Emplacement,
  cible: Emplacement,
): Emplacement[] {
  if (memeEmplacement(courant, cible)) return [...pile];
  return [...pile, { ...courant }].slice(-TAILLE_MAX_PILE);
}

/** Where a back request leads, and the stack left behind; none on the dashboard with an empty stack. */
export function depilerEmplacement(
  pile: readonly Emplacement[],
  courant: Emplacement,
): { precedent: Emplacement | null; pile: Emplacement[] } {
  if (pile.length > 0) return { precedent: pile[pile.length - 1]!, pile: pile.slice(0, -1) };
  if (courant.sousRubrique) {
    const precedent: Emplacement = { ecran: courant.ecran };
    if (courant.moduleId !== undefined) precedent.moduleId = courant.moduleId;
    return { precedent, pile: [] };
  }
  if (courant.ecran !== 'accueil') return { precedent: { ecran: 'accueil' }, pile: [] };
  return { precedent: null, pile: [] };
}
