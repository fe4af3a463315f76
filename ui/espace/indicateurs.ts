// Key figures above a module's list, and the per-module counts of the dashboard.
import { evaluerIndicateurs, type DefinitionModule, type ValeursFiche } from '../core/catalogue';
import { formaterMontant } from '../core/montants';

export interface CarteIndicateur {
  libelle: string;
  texte: string;
}

/** The records the indicators read: the displayed ones without samples, or all displayed when only samples. */
export function entreeIndicateurs(affichees: readonly ValeursFiche[]): readonly ValeursFiche[] {
  const ordinaires = affichees.filter((f) => f.est_exemple !== true);
  return ordinaires.length > 0 ? ordinaires : affichees;
}

/** One card per indicator of the module, its value formatted as an amount or a plain number. */
export function cartesIndicateurs(
  module: DefinitionModule,
  affichees: readonly ValeursFiche[],
  devise: string,
): CarteIndicateur[] {
  return evaluerIndicateurs(module, entreeIndicateurs(affichees)).map((r, i) => {
    const unite = module.indicateurs[i]?.unite;
    const texte = r.estMontant ? formaterMontant(r.valeur, devise) : `${r.valeur}${unite ? ` ${unite}` : ''}`;
    return { libelle: r.libelle, texte };
  });
}
