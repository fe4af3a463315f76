// The collaborators' changes as the main device receives them from its sharing server: only records
// of the five module stores, each an upsert of a whole record or a delete by id, or a service change
// (the lines of one bill written together). Pure.
import { estTableModule } from './catalogue';
import type { DemandeService, MotifService } from './operationsService';

export interface MutationTiree {
  type: 'upsert' | 'delete' | 'service';
  table: string;
  op_uuid: string;
  record?: Record<string, unknown> & { id: string };
  id?: string;
  /** A service change: its motive, lines and the versions they were accepted on. */
  service?: DemandeService;
  utilisateur: string;
}

const MOTIFS: readonly MotifService[] = [
  'ENVOI_CUISINE',
  'CUISINE_PRETE',
  'ANNULATION_LIGNE',
  'ENCAISSEMENT',
  'NOTE_EN_COMPTE',
];

/** The lines of a service change, checked for shape: records with text ids, whole versions. */
function lireService(m: Record<string, unknown>): DemandeService | null {
  const motif = MOTIFS.find((x) => x === m.motif);
  if (!motif || !Array.isArray(m.lignes) || m.lignes.length === 0) return null;
  if (!m.lignes.every(estFicheRecue)) return null;
  const ids = new Set(m.lignes.map((l) => l.id));
  if (ids.size !== m.lignes.length) return null;
  const brutes = (typeof m.versions === 'object' && m.versions !== null ? m.versions : {}) as Record<
    string,
    unknown
  >;
  const versions: Record<string, number> = {};
  for (const [id, v] of Object.entries(brutes)) {
    if (!ids.has(id) || typeof v !== 'number' || !Number.isSafeInteger(v) || v < 0) return null;
    versions[id] = v;
  }
  if (m.details !== undefined && typeof m.details !== 'string') return null;
  return { motif, lignes: m.lignes, versions, details: texte(m.details) };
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
  if (m.type === 'service' && table === 'commandes_salle') {
    const service = lireService(m);
    if (!service) return refus('Modification de service incomplète ou mal formée.');
    return {
      ok: true,
      mutation: { type: 'service', table, op_uuid: texte(m.op_uuid), service, utilisateur },
    };
  }
  if (m.type === 'delete' && texte(m.id) !== '')
    return {
      ok: true,
      mutation: { type: 'delete', table, op_uuid: texte(m.op_uuid), id: texte(m.id), utilisateur },
    };
  return refus('Modification incomplète ou de type inconnu.');
}
