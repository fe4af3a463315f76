// Record operations: versioned idempotent save, bulk delete with tombstones, received tombstones.
// Each save or delete writes the record, the tombstone list and its journal entry in one transaction.
// Every record written is first checked against its fields and has its computed fields redone here.
import Dexie from 'dexie';
import { baseLocale, lireValeur, signalerEcriture } from './base';
import { catalogueModules, estTableModule, moduleParTable, type ValeursFiche } from './catalogue';
import { CHAMPS_ENVELOPPE, controlerFiche } from './controleFiche';
import { fusionnerVersions } from './fusionVersions';
import { attendre, derouler, type Etape } from './etapes';
import {
  CLE_TOMBSTONES,
  ecrireListeTombstones,
  lireListeTombstones,
  listePeutTenir,
} from './listeTombstones';
import {
  ajouterJournalDansTransaction,
  ajouterJournauxDansTransaction,
  ChaineDepassee,
  enFileJournal,
  lireDerniereEntree,
  preparerJournaux,
  transactionEnCours,
  type EntreeDemandee,
  type JournauxPrepares,
} from './journal';
import { aDesEffets, effetsEcriture, effetsSuppression, storesEcriture } from './stocks/mouvements';
import { annoncerEcriture, entreesTotauxDe } from './totauxJour';
import { maintenantIso, nouvelUuid } from './temps';
import { creerCedeur, ecrireParTranches } from './tranches';
import { estTombstone, fusionnerListes, retirerTombstones, type Tombstone } from './tombstones';

export { CHAMPS_ENVELOPPE };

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

export { CLE_TOMBSTONES };

export const MESSAGE_MODIFIEE_AILLEURS =
  'Cette fiche a été modifiée ailleurs pendant votre saisie : choisissez les valeurs à garder.';

/** A record refused before anything is written: the transaction is abandoned with this message. */
export class FicheRefusee extends Error {}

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

/** The record as it will be stored: its values checked against its fields, its computed fields redone. */
export function ficheControlee(table: string, fiche: Fiche): Fiche {
  const r = controlerFiche(moduleParTable(table)!, fiche);
  if (!r.ok) throw new FicheRefusee(r.message);
  return r.valeur as Fiche;
}

/**
 * Whether a record is a sample is decided here and by the sample generator alone: a new record is
 * not one, a stored one keeps its flag, and a save that says false (an edited sample) makes it a real
 * record; nothing sent from elsewhere makes a record a sample.
 */
function estExempleGarde(stockee: Fiche | undefined, valeurs: ValeursFiche): boolean {
  return stockee?.est_exemple === true && valeurs.est_exemple !== false;
}

export interface OptionsEcriture {
  estFormation?: boolean;
  maintenant: string;
  /**
   * The version the values were read at. When the stored record is newer, the change is merged into
   * it: fields the store did not change meanwhile are written, a field changed on both sides is a
   * conflict and nothing is written.
   */
  versionBase?: number;
  /** The values as they were read at `versionBase`; without them every differing field conflicts. */
  valeursBase?: ValeursFiche;
  /** The stored record as the caller has just read it in this transaction (null: none is stored). */
  stockee?: Fiche | null;
  /**
   * Entries the caller appends after the record's own (a payment's, after its last line): they go to
   * the journal with it when the record is written. When it is not, the caller appends them itself.
   */
  entreesApres?: readonly EntreeDemandee[];
}

/** A change that met a newer version: both records, complete, with the fields changed on both sides. */
export interface ConflitEcriture {
  champs: string[];
  /** The stored record with the change's values over it. */
  proposee: Fiche;
  stockee: Fiche;
}

export type IssueEcriture =
  { fiche: Fiche; ecrite: boolean; conflit: null } | { fiche: null; ecrite: false; conflit: ConflitEcriture };

/**
 * Writes one record inside the caller's transaction (which holds the store, "journal" and "meta"):
 * gives back the record and whether anything was written, or the conflict with a newer version.
 * Throws `FicheRefusee` when a value does not fit its field.
 */
export function ecrireFicheDansTransaction(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  options: OptionsEcriture,
): Promise<IssueEcriture> {
  return derouler(etapesEcriture(table, valeurs, utilisateur, options));
}

function* etapesEcriture(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  options: OptionsEcriture,
): Etape<IssueEcriture> {
  const { maintenant } = options;
  const estFormation = options.estFormation === true;
  const idDonne = texteNonVide(valeurs.id);
  const id = idDonne ?? nouvelUuid();
  const opUuid = texteNonVide(valeurs.op_uuid) ?? nouvelUuid();
  // The journal's last entry is asked with the stored record: both come back in one round trip.
  const derniere = estFormation ? undefined : lireDerniereEntree();
  // A record whose id is made here is new: nothing stored to read.
  const stockee =
    options.stockee !== undefined
      ? (options.stockee ?? undefined)
      : idDonne === null
        ? undefined
        : yield* attendre(tableFiches(table).get(id));
  if (stockee && stockee.op_uuid === opUuid) return { fiche: stockee, ecrite: false, conflit: null };
  let ecrites = valeurs;
  if (stockee && options.versionBase !== undefined && stockee.version_enregistrement > options.versionBase) {
    const module = moduleParTable(table)!;
    const fusion = fusionnerVersions(module, options.valeursBase, valeurs, stockee);
    if (fusion.conflits.length > 0) {
      const proposee = { ...stockee, ...valeurs, ...enveloppeDe(stockee) };
      return {
        fiche: null,
        ecrite: false,
        conflit: {
          champs: fusion.conflits,
          proposee: ficheControlee(table, proposee),
          stockee: ficheControlee(table, { ...stockee, ...fusion.valeurs }),
        },
      };
    }
    ecrites = fusion.valeurs;
  }
  const nouvelle = nouvelleVersion(table, stockee, ecrites, valeurs, {
    id,
    opUuid,
    maintenant,
    estFormation,
  });
  annoncerTotaux(table, stockee, nouvelle);
  const { valeur: fiche, ecritures: stock } = yield* attendre(
    effetsEcriture(table, stockee, nouvelle, utilisateur, maintenant),
  );
  const entree = entreeEcriture(utilisateur, table, id, stockee, fiche.version_enregistrement);
  // The writes go to the database together, the stock's with them: the transaction waits for one
  // round trip, not four.
  yield Dexie.Promise.all([
    stock,
    tableFiches(table).put(fiche),
    estFormation || idDonne === null || oublierTombstones(table, new Set([id])),
    estFormation ||
      ajouterJournauxDansTransaction([entree, ...(options.entreesApres ?? [])], undefined, derniere),
  ]);
  return { fiche, ecrite: true, conflit: null };
}

/**
 * Asks now, beside the save's other reads, what the day totals of its coming write of `nouvelle` will
 * read: they then go to the database with the write.
 */
function annoncerTotaux(table: string, ancienne: Fiche | undefined, nouvelle: Fiche): void {
  const trans = transactionEnCours();
  const cles = entreesTotauxDe(table, ancienne, nouvelle);
  if (!trans || cles.length === 0) return;
  const avance = totauxAvance.get(trans);
  const lues: PromiseLike<EntreeMeta[]> = cles.every((cle) => avance?.has(cle))
    ? Dexie.Promise.all(cles.map((cle) => avance!.get(cle)!))
    : tableMeta().bulkGet(cles);
  annoncerEcriture(trans, table, nouvelle.id, ancienne, cles, lues);
}

// The day totals' entries a transaction asked as it opened, by key.
type EntreeMeta = { cle: string; valeur: unknown } | undefined;
const totauxAvance = new WeakMap<object, Map<string, PromiseLike<EntreeMeta>>>();

/**
 * Asks, as a transaction opens, the day totals' entries its writes of these records will read (those
 * of their own days): its first write's totals then need no read of their own once its record is read.
 */
export function lireTotauxAvant(table: string, valeurs: readonly ValeursFiche[]): void {
  const trans = transactionEnCours();
  const cles = [...new Set(valeurs.flatMap((v) => entreesTotauxDe(table, undefined, v)))];
  if (!trans || cles.length === 0) return;
  const lues = tableMeta().bulkGet(cles);
  // A read that fails aborts the transaction; the write that needed it says so to the caller.
  lues.catch(() => undefined);
  totauxAvance.set(trans, new Map(cles.map((cle, i) => [cle, lues.then((l) => l[i])])));
}

/** The record that follows the stored one (or a new one) with the written values over it, checked. */
function nouvelleVersion(
  table: string,
  stockee: Fiche | undefined,
  ecrites: ValeursFiche,
  valeurs: ValeursFiche,
  e: { id: string; opUuid: string; maintenant: string; estFormation: boolean },
): Fiche {
  return ficheControlee(table, {
    ...stockee,
    ...ecrites,
    id: e.id,
    op_uuid: e.opUuid,
    version_enregistrement: (Number(stockee?.version_enregistrement) || 0) + 1,
    cree_le: stockee?.cree_le ?? e.maintenant,
    modifie_le: e.maintenant,
    est_exemple: estExempleGarde(stockee, valeurs),
    est_formation: e.estFormation,
  });
}

/** The journal entry of a record's write. */
function entreeEcriture(
  utilisateur: string,
  table: string,
  id: string,
  stockee: Fiche | undefined,
  version: number,
): EntreeDemandee {
  return {
    utilisateur,
    action: stockee ? 'MODIFICATION' : 'CREATION',
    cible: `${table}:${id}`,
    details: `version=${version}`,
  };
}

function enveloppeDe(fiche: Fiche): Partial<Fiche> {
  return Object.fromEntries(CHAMPS_ENVELOPPE.map((c) => [c, fiche[c]]));
}

/** Records saved again after their deletion are no longer reported as deleted. */
function oublierTombstones(table: string, ids: ReadonlySet<string>): PromiseLike<unknown> {
  return listePeutTenir(table, ids).then(
    (peut) =>
      peut &&
      lireListeTombstones().then((lue) => {
        const reste = retirerTombstones(lue.liste, table, ids);
        if (reste) return ecrireListeTombstones(reste, lue);
        // A list written before it had a version gets one, so that the next saves need not read it.
        if (lue.version === undefined && lue.liste.length > 0) return ecrireListeTombstones(lue.liste, lue);
        return undefined;
      }),
  );
}

/** Adds tombstones to the stored list, and gives the list stored. */
function ajouterTombstones(ajouts: readonly unknown[]): PromiseLike<Tombstone[]> {
  return lireListeTombstones().then((lue) => {
    const fusion = fusionnerListes(lue.liste, ajouts);
    return ecrireListeTombstones(fusion, lue).then(() => fusion);
  });
}

/**
 * Writes a whole record that keeps its own version, operation and instants (a package's record, a
 * conflict's chosen side) inside the caller's transaction: its values are checked and its computed
 * fields redone like any save; its sample flag follows the stored record, never the sender.
 */
export async function ecrireFicheTelleQuelleDansTransaction(
  table: string,
  recue: Fiche,
  utilisateur = 'synchronisation',
): Promise<Fiche> {
  const stockee = await tableFiches(table).get(recue.id);
  const { valeur: fiche, ecritures: stock } = await effetsEcriture(
    table,
    stockee,
    ficheControlee(table, { ...recue, est_exemple: estExempleGarde(stockee, recue), est_formation: false }),
    utilisateur,
    maintenantIso(),
    true,
  );
  await Promise.all([stock, tableFiches(table).put(fiche)]);
  return fiche;
}

/**
 * Writes several records of one store inside the caller's transaction, each by the rules of
 * `ecrireFicheDansTransaction` without a base version, in a handful of database requests whatever
 * their number: the stored versions read at once, the records put at once, the tombstone list
 * rewritten once and the journal entries chained in memory then added at once (an import of
 * thousands of rows would otherwise wait on a few round trips per row).
 */
function* etapesEcritures(
  table: string,
  liste: readonly ValeursFiche[],
  utilisateur: string,
  options: OptionsEcriture,
  prevision: {
    nommees: readonly string[];
    /** Records whose id the save made, already checked. */
    nouvelles?: ReadonlyMap<string, Fiche>;
    preparees?: JournauxPrepares;
  },
  progression?: (fraction: number) => void,
): Etape<{ fiches: Fiche[]; ecrite: boolean }> {
  const { maintenant } = options;
  const estFormation = options.estFormation === true;
  // Asked as the transaction opens, the journal's last entry is read with the stored records.
  const derniere = estFormation ? undefined : lireDerniereEntree();
  const cles = liste.map((v) => ({
    id: texteNonVide(v.id) ?? nouvelUuid(),
    opUuid: texteNonVide(v.op_uuid) ?? nouvelUuid(),
  }));
  // Only ids the caller named can be stored or deleted already: an id made by the save is new.
  const { nommees, nouvelles, preparees } = prevision;
  const lues = nommees.length > 0 ? yield* attendre(tableFiches(table).bulkGet([...nommees])) : [];
  // A record named twice in the list follows its own earlier write, as one save after the other would.
  const courantes = new Map<string, Fiche>();
  lues.forEach((f) => f && courantes.set(f.id, f));
  const fiches: Fiche[] = [];
  const aEcrire = new Map<string, Fiche>();
  const entrees: EntreeDemandee[] = [];
  liste.forEach((valeurs, i) => {
    const { id, opUuid } = cles[i]!;
    const stockee = courantes.get(id);
    if (stockee && stockee.op_uuid === opUuid) {
      fiches.push(stockee);
      return;
    }
    const fiche =
      (stockee === undefined ? nouvelles?.get(id) : undefined) ??
      nouvelleVersion(table, stockee, valeurs, valeurs, { id, opUuid, maintenant, estFormation });
    courantes.set(id, fiche);
    aEcrire.set(id, fiche);
    fiches.push(fiche);
    entrees.push(entreeEcriture(utilisateur, table, id, stockee, fiche.version_enregistrement));
  });
  if (aEcrire.size === 0) return { fiches, ecrite: false };
  // One record (a person's save): its day totals are read beside the stock's reads.
  if (aEcrire.size === 1) {
    const [seule] = aEcrire.values();
    annoncerTotaux(
      table,
      lues.find((f) => f?.id === seule!.id),
      seule!,
    );
  }
  // The stock's writes of each record, under way while the next one is worked out.
  const stock: PromiseLike<unknown>[] = [];
  if (aDesEffets(table)) {
    // The stock follows each record in order, from the version stored before this write.
    const stockees = new Map(lues.filter((f) => f !== undefined).map((f) => [f.id, f]));
    for (const [id, f] of aEcrire) {
      const { valeur, ecritures } = yield* attendre(
        effetsEcriture(table, stockees.get(id), f, utilisateur, maintenant),
      );
      aEcrire.set(id, valeur);
      stock.push(ecritures);
    }
    fiches.forEach((f, i) => (fiches[i] = aEcrire.get(f.id) ?? f));
  }
  // The records and their entries are written slice by slice, each finished slice a step of the
  // progress: an import of thousands of rows takes seconds of the database's work.
  const total = aEcrire.size + (estFormation ? 0 : entrees.length);
  let faits = 0;
  const avancer = (nombre: number) => progression?.((faits += nombre) / total);
  yield Dexie.Promise.all([
    ...stock,
    ecrireParTranches([...aEcrire.values()], (tranche) => tableFiches(table).bulkPut(tranche), avancer),
    estFormation || nommees.length === 0 || oublierTombstones(table, new Set(aEcrire.keys())),
    estFormation || ajouterJournauxDansTransaction(entrees, preparees, derniere, avancer),
  ]);
  return { fiches, ecrite: true };
}

/**
 * The journal entries a save of these lines (ids and operations given) is expected to write, from
 * the records read before its transaction: only ids the caller named can be stored already.
 */
async function entreesPrevues(
  table: string,
  lignes: readonly (ValeursFiche & { id: string; op_uuid: string })[],
  nommees: readonly string[],
  utilisateur: string,
): Promise<EntreeDemandee[]> {
  const courantes = new Map<string, Pick<Fiche, 'op_uuid' | 'version_enregistrement'>>();
  if (nommees.length > 0) {
    for (const f of await tableFiches(table).bulkGet([...nommees])) if (f) courantes.set(f.id, f);
  }
  const entrees: EntreeDemandee[] = [];
  for (const { id, op_uuid } of lignes) {
    const stockee = courantes.get(id);
    if (stockee?.op_uuid === op_uuid) continue;
    const version = (Number(stockee?.version_enregistrement) || 0) + 1;
    entrees.push(entreeEcriture(utilisateur, table, id, stockee as Fiche | undefined, version));
    courantes.set(id, { op_uuid, version_enregistrement: version });
  }
  return entrees;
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
 * `progression` hears the share of the writes done.
 */
export async function enregistrerFiches(
  table: string,
  liste: readonly ValeursFiche[],
  utilisateur: string,
  estFormation = false,
  progression?: (fraction: number) => void,
): Promise<Fiche[]> {
  verifierTable(table);
  if (liste.length === 0) return [];
  const maintenant = maintenantIso();
  // Ids and operations are fixed here so that the journal entries can be chained before the
  // transaction, which then only checks that the records are still as they were read. A record whose
  // id is made here is new: it is checked here too, in slices of work between which the page answers,
  // where inside the transaction thousands of rows would be one long step.
  const cede = creerCedeur();
  const nommees: string[] = [];
  const nouvelles = new Map<string, Fiche>();
  const lignes: (ValeursFiche & { id: string; op_uuid: string })[] = [];
  for (const v of liste) {
    const nommee = texteNonVide(v.id);
    const ligne = { ...v, id: nommee ?? nouvelUuid(), op_uuid: texteNonVide(v.op_uuid) ?? nouvelUuid() };
    lignes.push(ligne);
    if (nommee !== null) nommees.push(nommee);
    else
      nouvelles.set(
        ligne.id,
        nouvelleVersion(table, undefined, ligne, ligne, {
          id: ligne.id,
          opUuid: ligne.op_uuid,
          maintenant,
          estFormation,
        }),
      );
    await cede();
  }
  let ecrite = false;
  const ecrire = (preparees: JournauxPrepares | undefined) =>
    baseLocale().transaction('rw', storesEcriture(table), () =>
      derouler(
        etapesEcritures(
          table,
          lignes,
          utilisateur,
          { estFormation, maintenant },
          { nommees, nouvelles, preparees },
          progression,
        ),
      ).then((r) => {
        ecrite = r.ecrite;
        return r.fiches;
      }),
    );
  const fiches = await enFileJournal(async () => {
    if (estFormation) return ecrire(undefined);
    const preparees = await preparerJournaux(await entreesPrevues(table, lignes, nommees, utilisateur));
    // Another tab appended to the journal since this page last did: the chain is worked out again,
    // in the transaction, after the real last entry.
    return ecrire(preparees).catch((e: unknown) => {
      if (e instanceof ChaineDepassee) return ecrire(undefined);
      throw e;
    });
  });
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
    baseLocale().transaction('rw', storesEcriture(table), () =>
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
  if (aDesEffets(table))
    await effetsSuppression(table, await tableFiches(table).bulkGet([...ids]), utilisateur, maintenant);
  await tableFiches(table).bulkDelete([...ids]);
  await ajouterTombstones(nouvelles);
  await ajouterJournalDansTransaction(utilisateur, 'SUPPRESSION_GROUPEE', table, `nb=${ids.length}`);
}

/** The stored tombstones, oldest first; an empty list when there are none. */
export async function lireTombstones(): Promise<Tombstone[]> {
  const liste = await lireValeur<unknown>('meta', CLE_TOMBSTONES);
  return Array.isArray(liste) ? liste.filter(estTombstone) : [];
}

/** Merges received tombstones into the stored list and returns the stored result. */
export function fusionnerTombstones(liste: readonly unknown[]): Promise<Tombstone[]> {
  return baseLocale().transaction('rw', 'meta', () => ajouterTombstones(liste));
}

/**
 * Deletes the local records named by received tombstones (module stores only), merges the whole list
 * and journals the deletions; returns the number of records deleted.
 */
export async function appliquerTombstones(liste: readonly unknown[], utilisateur: string): Promise<number> {
  if (liste.length === 0) return 0;
  const tables = catalogueModules.map((m) => m.table);
  const supprimees = await enFileJournal(() =>
    baseLocale().transaction('rw', storesEcriture(...tables), () =>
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
    const stockee = await tableFiches(t.table).get(t.id);
    if (stockee !== undefined) {
      await effetsSuppression(t.table, [stockee], utilisateur, maintenantIso());
      await tableFiches(t.table).delete(t.id);
      supprimees += 1;
    }
  }
  await ajouterTombstones(liste);
  if (supprimees > 0)
    await ajouterJournalDansTransaction(utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${supprimees}`);
  return supprimees;
}
