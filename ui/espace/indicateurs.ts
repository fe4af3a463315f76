// Key figures above a module's list, and the per-module counts of the dashboard.
import { evaluerIndicateurs, type DefinitionModule, type ValeursFiche } from '../core/catalogue';
import { formaterMontant } from '../core/montants';
import { pause } from '../core/tranches';

export interface CarteIndicateur {
  libelle: string;
  texte: string;
}

/** The records the indicators read: the displayed ones without samples, or all displayed when only samples. */
export function entreeIndicateurs(affichees: readonly ValeursFiche[]): readonly ValeursFiche[] {
  const ordinaires = affichees.filter((f) => f.est_exemple !== true);
  return ordinaires.length > 0 ? ordinaires : affichees;
}

function carte(module: DefinitionModule, i: number, valeur: number, devise: string): CarteIndicateur {
  const indicateur = module.indicateurs[i]!;
  const texte =
    indicateur.estMontant === true
      ? formaterMontant(valeur, devise)
      : `${valeur}${indicateur.unite ? ` ${indicateur.unite}` : ''}`;
  return { libelle: indicateur.libelle, texte };
}

/** One card per indicator of the module, its value formatted as an amount or a plain number. */
export function cartesIndicateurs(
  module: DefinitionModule,
  affichees: readonly ValeursFiche[],
  devise: string,
): CarteIndicateur[] {
  return evaluerIndicateurs(module, entreeIndicateurs(affichees)).map((r, i) =>
    carte(module, i, r.valeur, devise),
  );
}

/**
 * `cartesIndicateurs` for a long list, one indicator per slice of work with the page free between
 * them, so that the figures of years of bills never hold a keystroke or a scroll for long.
 */
export async function cartesIndicateursParTranches(
  module: DefinitionModule,
  affichees: readonly ValeursFiche[],
  devise: string,
): Promise<CarteIndicateur[]> {
  const entree = entreeIndicateurs(affichees);
  const cartes: CarteIndicateur[] = [];
  for (const [i, indicateur] of module.indicateurs.entries()) {
    await pause();
    cartes.push(carte(module, i, indicateur.formule(entree), devise));
  }
  return cartes;
}
