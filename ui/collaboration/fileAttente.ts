// The collaborator's queue of changes made while the main device could not be reached. It lives in
// the browser's local storage, so it survives a reload and a closed tab; each change keeps its
// operation id, so a change sent twice (an answer lost on the way) is applied once by the server.
import { estTableModule } from '../core/catalogue';
import { estFicheRecue, type Conflit } from './fusion';

export const CLE_FILE_HORS_LIGNE = 'kalumo-wifi-offline-queue';

export interface OperationEnAttente {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Record<string, unknown> & { id: string };
  id?: string;
  base_version?: number;
  cree_le: string;
}

/** What the mutation route's answer says, as the client reads it. */
export interface ReponseMutation {
  ok?: boolean;
  record?: unknown;
  revision?: number;
  idempotent?: boolean;
  /** The session ended (401): nothing more can be sent. */
  revoque?: boolean;
  /** The main device could not be reached. */
  horsLigne?: boolean;
  /** The record changed elsewhere (409); `current` is the server's version. */
  conflit?: boolean;
  current?: unknown;
  erreur?: string;
}

export type Stockage = Pick<Storage, 'getItem' | 'setItem'>;

export type TablesCollaborateur = Record<string, Record<string, unknown>[]>;

function estOperation(v: unknown): v is OperationEnAttente {
  if (typeof v !== 'object' || v === null) return false;
  const o = v as Partial<OperationEnAttente>;
  if (typeof o.op_uuid !== 'string' || o.op_uuid === '' || !estTableModule(String(o.table))) return false;
  if (o.type === 'upsert') return estFicheRecue(o.record);
  return o.type === 'delete' && typeof o.id === 'string' && o.id !== '';
}

/** The stored queue, oldest first; unreadable storage or entries count as nothing. */
export function lireFile(stockage: Stockage): OperationEnAttente[] {
  try {
    const liste: unknown = JSON.parse(stockage.getItem(CLE_FILE_HORS_LIGNE) ?? '[]');
    return Array.isArray(liste) ? liste.filter(estOperation) : [];
  } catch {
    return [];
  }
}

function ecrireFile(stockage: Stockage, file: readonly OperationEnAttente[]): void {
  try {
    stockage.setItem(CLE_FILE_HORS_LIGNE, JSON.stringify(file));
  } catch {
    // A full or refused storage: the queue in memory is all there is; the next write tries again.
  }
}

/** Queues an operation (replacing one with the same id); returns the queue's new length. */
export function mettreEnFile(stockage: Stockage, operation: OperationEnAttente): number {
  const file = [...lireFile(stockage).filter((o) => o.op_uuid !== operation.op_uuid), operation];
  ecrireFile(stockage, file);
  return file.length;
}

/** Removes operations from the stored queue, whatever was queued meanwhile. */
export function retirerDeFile(stockage: Stockage, garder: (o: OperationEnAttente) => boolean): void {
  ecrireFile(stockage, lireFile(stockage).filter(garder));
}

/** The rows with the record in place of the row with its id, or in front when it is new. */
export function remplacerOuAjouter(
  lignes: readonly Record<string, unknown>[],
  fiche: Record<string, unknown> & { id: string },
): Record<string, unknown>[] {
  const i = lignes.findIndex((l) => l.id === fiche.id);
  if (i < 0) return [fiche, ...lignes];
  const copie = lignes.slice();
  copie[i] = fiche;
  return copie;
}

/** The tables with the queued operations applied on top, in order; the given tables are not changed. */
export function appliquerFile(
  tables: TablesCollaborateur,
  file: readonly OperationEnAttente[],
): TablesCollaborateur {
  const resultat: TablesCollaborateur = { ...tables };
  for (const op of file) {
    const lignes = resultat[op.table] ?? [];
    if (op.type === 'upsert' && op.record) {
      resultat[op.table] = remplacerOuAjouter(lignes, op.record);
    } else if (op.type === 'delete') {
      resultat[op.table] = lignes.filter((l) => l.id !== op.id);
    }
  }
  return resultat;
}

export interface BilanFile {
  /** Operations the server took (applied or already known). */
  envoyees: number;
  /** Changes refused because the record changed elsewhere: they go to the conflict dialog. */
  conflits: Conflit[];
  /** Changes the server refused for another reason, with its message. */
  refusees: { operation: OperationEnAttente; erreur: string }[];
  /** Sending stopped because the main device could not be reached. */
  horsLigne: boolean;
  /** The session ended: the message to show on the join screen. */
  revoque?: string;
}

const envoisEnCours = new WeakMap<Stockage, Promise<BilanFile>>();

/**
 * Sends the queue in order, one operation at a time. Each answered operation leaves the stored queue
 * at once, so that a reload in the middle never sends it again; an unreachable server stops the run
 * and keeps that operation and the later ones. Runs started while one is going on share it.
 */
export function viderFile(
  stockage: Stockage,
  envoyer: (operation: OperationEnAttente) => Promise<ReponseMutation>,
): Promise<BilanFile> {
  const enCours = envoisEnCours.get(stockage);
  if (enCours) return enCours;
  const envoi = envoyerDansOrdre(stockage, envoyer).finally(() => envoisEnCours.delete(stockage));
  envoisEnCours.set(stockage, envoi);
  return envoi;
}

async function envoyerDansOrdre(
  stockage: Stockage,
  envoyer: (operation: OperationEnAttente) => Promise<ReponseMutation>,
): Promise<BilanFile> {
  const bilan: BilanFile = { envoyees: 0, conflits: [], refusees: [], horsLigne: false };
  const envoyees = new Set<string>();
  for (;;) {
    const operation = lireFile(stockage).find((o) => !envoyees.has(o.op_uuid));
    if (!operation) return bilan;
    const r = await envoyer(operation);
    if (r.revoque) {
      bilan.revoque = r.erreur ?? 'Session révoquée ou expirée.';
      return bilan;
    }
    if (r.horsLigne) {
      bilan.horsLigne = true;
      return bilan;
    }
    envoyees.add(operation.op_uuid);
    retirerDeFile(stockage, (o) => o.op_uuid !== operation.op_uuid);
    if (r.conflit && operation.record && typeof r.current === 'object' && r.current !== null) {
      bilan.conflits.push({
        table: operation.table,
        id: operation.record.id,
        local: operation.record,
        distant: r.current as Record<string, unknown>,
        source: 'wifi',
      });
    } else if (r.ok) {
      bilan.envoyees += 1;
    } else {
      bilan.refusees.push({ operation, erreur: r.erreur ?? "Action refusée par l'appareil maître." });
    }
  }
}
