// The collaborators' changes as the main device receives them from its sharing server: only records
// of the five module stores, each an upsert of a whole record or a delete by id. Pure.
import { estTableModule } from './catalogue';

export interface MutationTiree {
  type: 'upsert' | 'delete';
  table: string;
  op_uuid: string;
  record?: Record<string, unknown> & { id: string };
  id?: string;
  utilisateur: string;
}

/** A record from outside is used only when it is an object with a text id. */
export function estFicheRecue(valeur: unknown): valeur is Record<string, unknown> & { id: string } {
  return (
    typeof valeur === 'object' &&
    valeur !== null &&
    !Array.isArray(valeur) &&
    typeof (valeur as { id?: unknown }).id === 'string' &&
    (valeur as { id: string }).id !== ''
  );
}

export interface RefusMutation {
  raison: string;
  /** "<table>:<id>", as the journal names a record. */
  cible: string;
  utilisateur: string;
}

export type LectureMutation = { ok: true; mutation: MutationTiree } | ({ ok: false } & RefusMutation);

const texte = (v: unknown) => (typeof v === 'string' ? v : '');

/** Checks a received change: a module store, a known type, a record or an id to act on. */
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
