// The training results store ("formation") and the training records of each module, as the training
// screen reads them. Results are written whole, without version or journal.
import { ecrireUn, lireTout } from '../core/base';
import type { DefinitionModule } from '../core/catalogue';
import { CLE_FORMATION_UTILISEE } from '../core/lectures';
import { lireFichesModule } from '../core/listes/chargement';
import { resultatsApprenant, type ResultatFormation, type ResultatLu } from './quiz';

export const STORE_FORMATION = 'formation';

/** The learner's results by module id; none when the store cannot be read. */
export async function lireResultatsFormation(apprenant: string): Promise<Record<string, ResultatLu>> {
  try {
    return resultatsApprenant(await lireTout(STORE_FORMATION), apprenant);
  } catch {
    return {};
  }
}

export async function enregistrerResultatFormation(resultat: ResultatFormation): Promise<boolean> {
  try {
    await ecrireUn(STORE_FORMATION, resultat);
    return true;
  } catch {
    return false;
  }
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
