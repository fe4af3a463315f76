// The workspace's access to records: loading a module's records (kept in memory between openings),
// the save path shared by the form, the quick creation and the CSV import, and deletion.
import { generationStore } from '../core/base';
import { moduleParTable, type ValeursFiche } from '../core/catalogue';
import { enregistrerFiche, enregistrerFiches, supprimerFiches, type Fiche } from '../core/fiches';
import { entretenirCopie, lireStoreComplet } from '../core/lectureListe';
import { maintenantIso, nouvelUuid } from '../core/temps';
import { marquerFormationUtilisee } from './comptes';
import { ordreChargement, reporterTris, sansIds } from './liste';

/** One mutation sent to the main device from a collaborator's browser. */
export type Mutation =
  | { type: 'upsert'; table: string; record: ValeursFiche; base_version: number }
  | { type: 'delete'; table: string; id: string };

export interface ReponseMutation {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: ValeursFiche;
  message?: string;
}

export type EnvoiMutation = (mutation: Mutation) => Promise<ReponseMutation>;

export interface ResultatEnregistrement {
  ok: boolean;
  record?: ValeursFiche;
  message?: string;
  conflit?: boolean;
}

/** Where a save goes: the local store, or the main device through the collaborator client. */
export interface ContexteEnregistrement {
  utilisateur: string;
  modeFormation: boolean;
  onMutationExterne?: EnvoiMutation | undefined;
}

// Every record of a store as last read or written here, most recently modified first, and the same
// records split by training flag. The store's write count tells whether anything else wrote to it
// since (received changes, samples, restore, another tab); counting the records of a large store costs
// hundreds of milliseconds, so it is not asked. Lists are replaced, never changed in place, so a list
// seen by a screen stays as it was.
interface Chargees {
  generation: number;
  toutes: Fiche[];
  parMode: Map<boolean, Fiche[]>;
}
const cache = new Map<string, Chargees>();

/** Forgets what was read: the next opening reads the stores again (restore, samples, received data). */
export function oublierFichesChargees(table?: string): void {
  if (table === undefined) cache.clear();
  else cache.delete(table);
}

async function fichesChargees(table: string): Promise<Chargees> {
  const connues = cache.get(table);
  if (connues && connues.generation === generationStore(table)) return connues;
  const generation = generationStore(table);
  const lecture = await lireStoreComplet(table);
  const toutes = ordreChargement(lecture.fiches);
  entretenirCopie(table, { ...lecture, fiches: toutes });
  const chargees = { generation, toutes, parMode: new Map<boolean, Fiche[]>() };
  cache.set(table, chargees);
  return chargees;
}

/** The records kept in memory for a store and mode, without checking the store; null when none. */
export function fichesEnMemoire(table: string, modeFormation: boolean): Fiche[] | null {
  return cache.get(table)?.parMode.get(modeFormation) ?? null;
}

/** The records of a store for the current mode, most recently modified first. */
export async function lireFichesModule(table: string, modeFormation: boolean): Promise<Fiche[]> {
  const chargees = await fichesChargees(table);
  let liste = chargees.parMode.get(modeFormation);
  if (!liste) {
    liste = chargees.toutes.filter((f) => Boolean(f.est_formation) === modeFormation);
    chargees.parMode.set(modeFormation, liste);
  }
  return liste;
}

/** The records received from the main device for a store: training records left out. */
export function fichesExternes(
  tables: Readonly<Record<string, readonly ValeursFiche[]>>,
  table: string,
  trier: boolean,
): ValeursFiche[] {
  const liste = (tables[table] ?? []).filter((f) => f.est_formation !== true);
  return trier ? ordreChargement(liste) : liste;
}

/**
 * Applies this page's own change to the kept lists: `retires` out, `ajoutees` (just written) in front
 * of their mode. When any other write reached the store meanwhile, the lists are dropped instead and
 * the next opening reads the store again.
 */
function reporterChangement(table: string, retires: ReadonlySet<string>, ajoutees: readonly Fiche[]): void {
  const chargees = cache.get(table);
  const module = moduleParTable(table);
  if (!chargees || !module) return;
  if (generationStore(table) !== chargees.generation + 1) {
    cache.delete(table);
    return;
  }
  chargees.generation += 1;
  const apres = (liste: Fiche[], nouvelles: Fiche[]) => {
    const nouvelle = sansIds(liste, retires);
    nouvelle.unshift(...nouvelles);
    return nouvelle;
  };
  chargees.toutes = apres(chargees.toutes, [...ajoutees]);
  for (const [mode, liste] of chargees.parMode) {
    const duMode = ajoutees.filter((f) => Boolean(f.est_formation) === mode);
    const nouvelle = apres(liste, duMode);
    reporterTris(module, liste, nouvelle, retires, duMode);
    chargees.parMode.set(mode, nouvelle);
  }
}

/** Saves one record from the workspace (form, quick creation, CSV import). */
export async function enregistrerDepuisEspace(
  contexte: ContexteEnregistrement,
  table: string,
  valeurs: ValeursFiche,
  versionDeBase?: number,
): Promise<ResultatEnregistrement> {
  if (contexte.onMutationExterne && !contexte.modeFormation) {
    const maintenant = maintenantIso();
    const base = versionDeBase ?? 0;
    const record: ValeursFiche = {
      ...valeurs,
      id: typeof valeurs.id === 'string' && valeurs.id !== '' ? valeurs.id : nouvelUuid(),
      op_uuid: typeof valeurs.op_uuid === 'string' && valeurs.op_uuid !== '' ? valeurs.op_uuid : nouvelUuid(),
      version_enregistrement: base + 1,
      cree_le: valeurs.cree_le ?? maintenant,
      modifie_le: maintenant,
      est_formation: false,
    };
    const r = await contexte.onMutationExterne({ type: 'upsert', table, record, base_version: base });
    if (r.conflit)
      return {
        ok: false,
        conflit: true,
        message: r.message || 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
      };
    if (r.horsLigne)
      return {
        ok: true,
        record,
        message:
          r.message || 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
      };
    if (r.ok) return { ok: true, record: r.record ?? record, ...(r.message ? { message: r.message } : {}) };
    return { ok: false, message: r.message || "Enregistrement refusé par l'appareil maître." };
  }
  if (contexte.modeFormation) marquerFormationUtilisee();
  const fiche = await enregistrerFiche(table, valeurs, contexte.utilisateur, contexte.modeFormation);
  // A record at its first version was not in the store before: nothing to take out of the lists.
  reporterChangement(table, new Set(fiche.version_enregistrement === 1 ? [] : [fiche.id]), [fiche]);
  return { ok: true, record: fiche };
}

/**
 * Creates the records of an import: on this device in one transaction (all or none), on a
 * collaborator's browser one change per record sent to the main device, a refused one skipped.
 * Returns the number of records created (or queued while the main device is out of reach).
 */
export async function importerDepuisEspace(
  contexte: ContexteEnregistrement,
  table: string,
  liste: readonly ValeursFiche[],
): Promise<number> {
  if (contexte.onMutationExterne && !contexte.modeFormation) {
    let importees = 0;
    for (const valeurs of liste)
      if ((await enregistrerDepuisEspace(contexte, table, valeurs)).ok) importees++;
    return importees;
  }
  if (contexte.modeFormation) marquerFormationUtilisee();
  const fiches = await enregistrerFiches(table, liste, contexte.utilisateur, contexte.modeFormation);
  reporterChangement(table, new Set(), fiches);
  return fiches.length;
}

/**
 * Deletes records. On a collaborator's browser one mutation per id, stopping at the first refusal
 * that is not an offline answer; the message is then that refusal's.
 */
export async function supprimerDepuisEspace(
  contexte: ContexteEnregistrement,
  table: string,
  ids: readonly string[],
): Promise<{ ok: boolean; message?: string }> {
  if (contexte.onMutationExterne && !contexte.modeFormation) {
    for (const id of ids) {
      const r = await contexte.onMutationExterne({ type: 'delete', table, id });
      if (!r.ok && !r.horsLigne)
        return { ok: false, message: r.message || "Suppression refusée par l'appareil maître." };
    }
    return { ok: true };
  }
  await supprimerFiches(table, ids, contexte.utilisateur);
  reporterChangement(table, new Set(ids), []);
  return { ok: true };
}
