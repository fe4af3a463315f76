// The training results store ("formation") and the training records of each module, as the training
// screen reads them. Results are written whole, without version or journal, through the operations.
import type { DefinitionModule } from '../core/catalogue';
import { CLE_FORMATION_UTILISEE, lireEntreesFormation } from '../core/lectures';
import { executer, type Auteur } from '../core/operations';
import { lireFichesModule } from '../core/listes/chargement';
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

function formationDejaUtilisee(): boolean {
  try {
    return localStorage.getItem(CLE_FORMATION_UTILISEE) !== null;
  } catch {
    return true;
  }
}

/**
 * Module id → number of training records. A device on which no training record was ever saved has
 * none, and its stores (possibly years of bills) are not read for nothing.
 */
export async function compterFichesFormation(
  modules: readonly DefinitionModule[],
): Promise<Record<string, number>> {
  if (!formationDejaUtilisee()) return {};
  try {
    const comptes = await Promise.all(
      modules.map(async (m) => (await lireFichesModule(m.table, true)).length),
    );
    return Object.fromEntries(modules.map((m, i) => [m.id, comptes[i]!]));
  } catch {
    return {};
  }
}
