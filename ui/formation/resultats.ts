// The training results store ("formation") and the training records of each module, as the training
// screen reads them. Results are written whole, without version or journal, through the operations.
import type { DefinitionModule } from '../core/catalogue';
import {
  compterFichesFormation as compterFichesFormationModules,
  lireEntreesFormation,
} from '../core/lectures';
import { executer, type Auteur } from '../core/operations';
import { resultatsApprenant, type ResultatFormation, type ResultatLu } from './quiz';

/** The learner's results by module id; none when the store cannot be read. */
export async function lireResultatsFormation(apprenant: string): Promise<Record<string, ResultatLu>> {
  try {
    return resultatsApprenant(await lireEntreesFormation(), apprenant);
  } catch {
    return {};
  }
}

/** Whether the result was written. */
export async function enregistrerResultatFormation(
  resultat: ResultatFormation,
  auteur: Auteur,
): Promise<boolean> {
  const r = await executer({ type: 'formation.enregistrer', resultat, formation: true }, auteur);
  return r.ok;
}

/**
 * Module id → number of training records. Stores that never received a training record (possibly
 * years of bills) are not read.
 */
export async function compterFichesFormation(
  modules: readonly DefinitionModule[],
): Promise<Record<string, number>> {
  try {
    const comptes = await compterFichesFormationModules();
    return Object.fromEntries(modules.map((m) => [m.id, comptes[m.id] ?? 0]));
  } catch {
    return {};
  }
}
