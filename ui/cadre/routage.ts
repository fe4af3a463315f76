// Which screen the shell shows: navigation requests, the unsaved-changes guard and the back step
// through the stack of previous locations. Pure; permission checks happen before a request is made.
import {
  depilerEmplacement,
  empilerEmplacement,
  type Ecran,
  type Emplacement,
  type VueEspace,
} from './ecrans';

export type DemandeNavigation =
  { type: 'module'; moduleId: string } | { type: 'ecran'; ecran: Ecran; reinitialiser?: boolean };

export type ActionRoutage =
  | DemandeNavigation
  | { type: 'modifie'; modifie: boolean }
  | { type: 'vue'; vue: VueEspace }
  | { type: 'selectionner'; moduleId: string }
  | { type: 'continuer' }
  | { type: 'quitter' }
  | { type: 'retour' }
  | { type: 'session' };

export interface EtatRoutage {
  ecran: Ecran;
  moduleId: string;
  pile: Emplacement[];
  vue: VueEspace;
  formulaireModifie: boolean;
  /** A navigation held back by the guard until the user chooses. */
  enAttente: DemandeNavigation | null;
  /** Grows at every change of screen: the root scrolls up and reloads what that screen needs. */
  visite: number;
}

export function routageInitial(moduleId: string): EtatRoutage {
  return {
    ecran: 'accueil',
    moduleId,
    pile: [],
    vue: 'liste',
    formulaireModifie: false,
    enAttente: null,
    visite: 0,
  };
}

export function emplacementCourant(etat: EtatRoutage): Emplacement {
  return etat.ecran === 'module' ? { ecran: 'module', moduleId: etat.moduleId } : { ecran: etat.ecran };
}

function afficher(etat: EtatRoutage, changement: Partial<EtatRoutage>): EtatRoutage {
  return {
    ...etat,
    ...changement,
    vue: 'liste',
    formulaireModifie: false,
    enAttente: null,
    visite: etat.visite + 1,
  };
}

function executer(etat: EtatRoutage, demande: DemandeNavigation): EtatRoutage {
  const courant = emplacementCourant(etat);
  if (demande.type === 'module') {
    const cible: Emplacement = { ecran: 'module', moduleId: demande.moduleId };
    return afficher(etat, {
      ecran: 'module',
      moduleId: demande.moduleId,
      pile: empilerEmplacement(etat.pile, courant, cible),
    });
  }
  const vider = demande.reinitialiser === true || demande.ecran === 'accueil';
  return afficher(etat, {
    ecran: demande.ecran,
    pile: vider ? [] : empilerEmplacement(etat.pile, courant, { ecran: demande.ecran }),
  });
}

export function router(etat: EtatRoutage, action: ActionRoutage): EtatRoutage {
  switch (action.type) {
    case 'module':
    case 'ecran':
      if (etat.ecran === 'module' && etat.formulaireModifie) return { ...etat, enAttente: action };
      return executer(etat, action);
    case 'modifie':
      return { ...etat, formulaireModifie: action.modifie };
    case 'vue':
      return { ...etat, vue: action.vue };
    case 'selectionner':
      return { ...etat, moduleId: action.moduleId };
    case 'continuer':
      return { ...etat, enAttente: null };
    case 'quitter':
      return etat.enAttente ? executer(etat, etat.enAttente) : etat;
    case 'retour': {
      const { precedent, pile } = depilerEmplacement(etat.pile, emplacementCourant(etat));
      if (!precedent) return etat;
      return afficher(etat, { ecran: precedent.ecran, moduleId: precedent.moduleId ?? etat.moduleId, pile });
    }
    case 'session':
      return afficher(etat, { ecran: 'accueil', pile: [] });
  }
}
