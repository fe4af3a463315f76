// Record operations: versioned idempotent save, bulk delete with tombstones, received tombstones.
// Each save or delete writes the record, the tombstone list and its journal entry in one transaction.
import { baseLocale, ecrireValeur, lireValeur, signalerEcriture } from './base';
import { catalogueModules, estTableModule, type ValeursFiche } from './catalogue';
import { ajouterJournalDansTransaction, enFileJournal } from './journal';
import { maintenantIso, nouvelUuid } from './temps';
import { estTombstone, fusionnerListes, retirerTombstone, type Tombstone } from './tombstones';

export interface Fiche {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple: boolean;
  est_formation: boolean;
  [cle: string]: unknown;
}

/** The envelope of a record; everything else is its business content. */
export const CHAMPS_ENVELOPPE = [
  'id',
  'op_uuid',
  'version_enregistrement',
  'cree_le',
  'modifie_le',
  'est_exemple',
  'est_formation',
] as const;

export const CLE_TOMBSTONES = 'tombstones_sync';

function texteNonVide(valeur: unknown): string | null {
  if (typeof valeur === 'string') return valeur.trim() === '' ? null : valeur;
  if (typeof valeur === 'number' && Number.isFinite(valeur)) return String(valeur);
  return null;
}

/** Only the module stores hold records; accounts, settings and journal never go through here. */
function verifierTable(table: string): void {
  if (!estTableModule(table)) throw new Error(`Table inconnue : « ${table} ».`);
}

function tableFiches(table: string) {
  return baseLocale().table<Fiche, string>(table);
}

function tableMeta() {
  return baseLocale().table<{ cle: string; valeur: unknown }, string>('meta');
}

/**
 * Writes one record inside the caller's transaction (which holds the store, "journal" and "meta");
 * returns it and whether anything was written.
 */
export async function ecrireFicheDansTransaction(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  estFormation: boolean,
  maintenant: string,
): Promise<{ fiche: Fiche; ecrite: boolean }> {
  const id = texteNonVide(valeurs.id) ?? nouvelUuid();
  const opUuid = texteNonVide(valeurs.op_uuid) ?? nouvelUuid();
  const stockee = await tableFiches(table).get(id);
  if (stockee && stockee.op_uuid === opUuid) return { fiche: stockee, ecrite: false };
  const fiche: Fiche = {
    ...stockee,
    ...valeurs,
    id,
    op_uuid: opUuid,
    version_enregistrement: (Number(stockee?.version_enregistrement) || 0) + 1,
    cree_le: stockee?.cree_le ?? maintenant,
    modifie_le: maintenant,
    est_exemple: Boolean(valeurs.est_exemple ?? stockee?.est_exemple ?? false),
    est_formation: estFormation,
  };
  await tableFiches(table).put(fiche);
  if (!estFormation) {
    const liste = (await tableMeta().get(CLE_TOMBSTONES))?.valeur;
    const reste = Array.isArray(liste) ? retirerTombstone(liste, table, id) : null;
    if (reste) await tableMeta().put({ cle: CLE_TOMBSTONES, valeur: reste });
    await ajouterJournalDansTransaction(
      utilisateur,
      stockee ? 'MODIFICATION' : 'CREATION',
      `${table}:${id}`,
      `version=${fiche.version_enregistrement}`,
    );
  }
  return { fiche, ecrite: true };
}

/**
 * Creates or updates one record. A repeated operation (same op_uuid as the stored version) returns
 * the stored record untouched. The version always follows the stored record, never the caller.
 */
export async function enregistrerFiche(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  estFormation = false,
): Promise<Fiche> {
  const [fiche] = await enregistrerFiches(table, [valeurs], utilisateur, estFormation);
  return fiche!;
}

/**
 * Saves several records of one store in one transaction (a CSV import): all of them with their
 * journal entries, or none when any write fails. Each record follows the rules of `enregistrerFiche`.
 */
export async function enregistrerFiches(
  table: string,
  liste: readonly ValeursFiche[],
  utilisateur: string,
  estFormation = false,
): Promise<Fiche[]> {
  verifierTable(table);
  if (liste.length === 0) return [];
  const maintenant = maintenantIso();
  let ecrite = false;
  const fiches = await enFileJournal(() =>
    baseLocale().transaction('rw', [table, 'journal', 'meta'], async () => {
      const ecrites: Fiche[] = [];
      for (const valeurs of liste) {
        const r = await ecrireFicheDansTransaction(table, valeurs, utilisateur, estFormation, maintenant);
        ecrite ||= r.ecrite;
        ecrites.push(r.fiche);
      }
      return ecrites;
    }),
  );
  if (ecrite) signalerEcriture(table);
  return fiches;
}

/** Deletes records of one store, leaves a tombstone per id, journals once; returns the ids' count. */
export async function supprimerFiches(
  table: string,
  ids: readonly string[],
  utilisateur: string,
): Promise<number> {
  if (ids.length === 0) return 0;
  verifierTable(table);
  await enFileJournal(() =>
    baseLocale().transaction('rw', [table, 'journal', 'meta'], () =>
      supprimerDansTransaction(table, ids, utilisateur),
    ),
  );
  signalerEcriture(table);
  return ids.length;
}

/**
 * Deletes records inside the caller's transaction (the store, "journal" and "meta"), with their
 * tombstones and one journal entry.
 */
export async function supprimerDansTransaction(
  table: string,
  ids: readonly string[],
  utilisateur: string,
): Promise<void> {
  const maintenant = maintenantIso();
  const nouvelles: Tombstone[] = ids.map((id) => ({
    table,
    id,
    deleted_at: maintenant,
    deleted_by: utilisateur,
  }));
  await tableFiches(table).bulkDelete([...ids]);
  const liste = (await tableMeta().get(CLE_TOMBSTONES))?.valeur;
  const fusion = fusionnerListes(Array.isArray(liste) ? liste : [], nouvelles);
  await tableMeta().put({ cle: CLE_TOMBSTONES, valeur: fusion });
  await ajouterJournalDansTransaction(utilisateur, 'SUPPRESSION_GROUPEE', table, `nb=${ids.length}`);
}

/** The stored tombstones, oldest first; an empty list when there are none. */
export async function lireTombstones(): Promise<Tombstone[]> {
  const liste = await lireValeur<unknown>('meta', CLE_TOMBSTONES);
  return Array.isArray(liste) ? liste.filter(estTombstone) : [];
}

/** Merges received tombstones into the stored list and returns the stored result. */
export function fusionnerTombstones(liste: readonly unknown[]): Promise<Tombstone[]> {
  return baseLocale().transaction('rw', 'meta', async () => {
    const stockee = (await tableMeta().get(CLE_TOMBSTONES))?.valeur;
    const fusion = fusionnerListes(Array.isArray(stockee) ? stockee : [], liste);
    await ecrireValeur('meta', CLE_TOMBSTONES, fusion);
    return fusion;
  });
}

/**
 * Deletes the local records named by received tombstones (module stores only), merges the whole list
 * and journals the deletions; returns the number of records deleted.
 */
export async function appliquerTombstones(liste: readonly unknown[], utilisateur: string): Promise<number> {
  if (liste.length === 0) return 0;
  const tables = catalogueModules.map((m) => m.table);
  const supprimees = await enFileJournal(() =>
    baseLocale().transaction('rw', [...tables, 'journal', 'meta'], () =>
      appliquerTombstonesDansTransaction(liste, utilisateur),
    ),
  );
  if (supprimees > 0) for (const table of tables) signalerEcriture(table);
  return supprimees;
}

/**
 * The same inside the caller's transaction, which holds every module store, "journal" and "meta".
 */
export async function appliquerTombstonesDansTransaction(
  liste: readonly unknown[],
  utilisateur: string,
): Promise<number> {
  if (liste.length === 0) return 0;
  let supprimees = 0;
  for (const t of liste) {
    if (!estTombstone(t) || !estTableModule(t.table) || t.id === '') continue;
    if ((await tableFiches(t.table).get(t.id)) !== undefined) {
      await tableFiches(t.table).delete(t.id);
      supprimees += 1;
    }
  }
  const stockee = (await tableMeta().get(CLE_TOMBSTONES))?.valeur;
  await tableMeta().put({
    cle: CLE_TOMBSTONES,
    valeur: fusionnerListes(Array.isArray(stockee) ? stockee : [], liste),
  });
  if (supprimees > 0)
    await ajouterJournalDansTransaction(utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${supprimees}`);
  return supprimees;
}
