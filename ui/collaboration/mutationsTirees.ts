// The collaborators' changes pulled from the server, as the main device applies them: only the five
// module stores, in order, and none lost when one cannot be applied.
import { estTableModule } from '../core/catalogue';
import { estFicheRecue } from './fusion';

export interface MutationTiree {
  type: 'upsert' | 'delete';
  table: string;
  op_uuid: string;
  record?: Record<string, unknown> & { id: string };
  id?: string;
  utilisateur: string;
}

/** A pulled change waiting to be applied, with the failures it met so far. */
export interface MutationRetenue {
  mutation: unknown;
  essais: number;
  erreur?: string;
}

/** Failed tries after which a change is set aside and shown to the owner. */
export const ESSAIS_MAX = 3;

export type LectureMutation =
  { ok: true; mutation: MutationTiree } | { ok: false; raison: string; cible: string; utilisateur: string };

const texte = (v: unknown) => (typeof v === 'string' ? v : '');

/** Checks a pulled change: a module store, a known type, a record or an id to act on. */
export function lireMutationTiree(valeur: unknown): LectureMutation {
  const m = (typeof valeur === 'object' && valeur !== null ? valeur : {}) as Record<string, unknown>;
  const table = texte(m.table);
  const utilisateur = texte(m.utilisateur) || 'collab_wifi';
  const idCible = estFicheRecue(m.record) ? m.record.id : texte(m.id);
  const refus = (raison: string): LectureMutation => ({
    ok: false,
    raison,
    cible: `${table}:${idCible}`,
    utilisateur,
  });
  if (!estTableModule(table)) return refus(`Table non partagée : « ${table} ».`);
  if (m.type === 'upsert' && estFicheRecue(m.record))
    return {
      ok: true,
      mutation: { type: 'upsert', table, op_uuid: texte(m.op_uuid), record: m.record, utilisateur },
    };
  if (m.type === 'delete' && texte(m.id) !== '')
    return {
      ok: true,
      mutation: { type: 'delete', table, op_uuid: texte(m.op_uuid), id: texte(m.id), utilisateur },
    };
  return refus('Modification incomplète ou de type inconnu.');
}

export interface BilanApplication {
  /** Changes to try again at the next cycle, oldest first, the failed one first. */
  reste: MutationRetenue[];
  appliquees: number;
  /** Changes that failed ESSAIS_MAX times: set aside for the owner, no longer in the way. */
  abandonnees: MutationRetenue[];
  /** Changes refused without trying (another store, a malformed change). */
  refusees: Extract<LectureMutation, { ok: false }>[];
}

/**
 * Applies the kept changes, then the new ones, in order. A change that fails stops the run and is
 * kept with everything after it; once it has failed ESSAIS_MAX times it is set aside and the run goes on.
 */
export async function appliquerMutationsTirees(
  retenues: readonly MutationRetenue[],
  appliquer: (m: MutationTiree) => Promise<void>,
): Promise<BilanApplication> {
  const bilan: BilanApplication = { reste: [], appliquees: 0, abandonnees: [], refusees: [] };
  for (let i = 0; i < retenues.length; i += 1) {
    const retenue = retenues[i]!;
    const lue = lireMutationTiree(retenue.mutation);
    if (!lue.ok) {
      bilan.refusees.push(lue);
      continue;
    }
    try {
      await appliquer(lue.mutation);
      bilan.appliquees += 1;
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
