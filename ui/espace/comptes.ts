// Per-module record counts of the dashboard. Training records do not count. The stores are counted
// without being read; only a device on which training records were ever written reads the stores
// of the modules to leave them out (the training flag is not an indexable key).
import { compter, lireTout } from '../core/base';
import { catalogueModules } from '../core/catalogue';

export const CLE_FORMATION_UTILISEE = 'kalumo-formation-utilisee';

/** Marks that this device holds training records: counts then leave them out by reading the stores. */
export function marquerFormationUtilisee(): void {
  try {
    localStorage.setItem(CLE_FORMATION_UTILISEE, '1');
  } catch {
    // Without local storage the counts simply keep reading the stores every time.
  }
}

function formationPossible(): boolean {
  try {
    return localStorage.getItem(CLE_FORMATION_UTILISEE) !== null;
  } catch {
    return true;
  }
}

/** Module id → number of records that are not training records, sample records included. */
export async function compterFichesModules(): Promise<Record<string, number>> {
  const lire = formationPossible();
  const comptes = await Promise.all(
    catalogueModules.map(async (m) =>
      lire
        ? (await lireTout(m.table)).filter((f) => f.est_formation !== true).length
        : await compter(m.table),
    ),
  );
  return Object.fromEntries(catalogueModules.map((m, i) => [m.id, comptes[i]!]));
}
