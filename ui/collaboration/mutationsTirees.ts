// The collaborators' changes pulled from the server, as the main device applies them: in order, and
// none lost when one cannot be applied. Each is checked and written by the operation
// "wifi.appliquer" (only the five module stores, with the rights of the collaborator's account).
export { lireMutationTiree, type MutationTiree } from '../core/mutationsRecues';

/** A pulled change waiting to be applied, with the failures it met so far. */
export interface MutationRetenue {
  mutation: unknown;
  essais: number;
  erreur?: string;
}

/** Failed tries after which a change is set aside and shown to the owner. */
export const ESSAIS_MAX = 3;

/** The kept changes as stored, keeping only entries of the right shape. */
export function lireRetenues(valeur: unknown): MutationRetenue[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter(
    (v): v is MutationRetenue =>
      typeof v === 'object' && v !== null && 'mutation' in v && typeof v.essais === 'number',
  );
}

export interface BilanApplication {
  /** Changes to try again at the next cycle, oldest first, the failed one first. */
  reste: MutationRetenue[];
  /** Changes written (refused ones are journaled by the operation and count as done). */
  appliquees: number;
  /** Changes that failed ESSAIS_MAX times: set aside for the owner, no longer in the way. */
  abandonnees: MutationRetenue[];
}

/**
 * Applies the kept changes, then the new ones, in order; `appliquer` tells whether it wrote the
 * change and throws when it could not be carried out. A change that fails stops the run and is kept
 * with everything after it; once it has failed ESSAIS_MAX times it is set aside and the run goes on.
 */
export async function appliquerMutationsTirees(
  retenues: readonly MutationRetenue[],
  appliquer: (mutation: unknown) => Promise<boolean>,
): Promise<BilanApplication> {
  const bilan: BilanApplication = { reste: [], appliquees: 0, abandonnees: [] };
  for (let i = 0; i < retenues.length; i += 1) {
    const retenue = retenues[i]!;
    try {
      if (await appliquer(retenue.mutation)) bilan.appliquees += 1;
    } catch (e) {
      const echec = {
        ...retenue,
        essais: retenue.essais + 1,
        erreur: e instanceof Error ? e.message : String(e),
      };
      if (echec.essais >= ESSAIS_MAX) {
        bilan.abandonnees.push(echec);
        continue;
      }
      bilan.reste = [echec, ...retenues.slice(i + 1)];
      return bilan;
    }
  }
  return bilan;
}
