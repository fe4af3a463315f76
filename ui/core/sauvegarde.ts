// Backups of the module stores and the settings: the export reads the stores batch by batch; the
// restore replaces every store the file holds, the settings and its journal entry in one transaction,
// so that a failure half-way (quota, closed tab, power cut) leaves the data as it was. The restore
// writes only what differs: a record the store already holds as the file has it is left in place.
import { estZ } from './cloture';
import { STORE_CLOTURES } from './schemaCloture';
import { baseLocale, compter, signalerEcriture } from './base';
import { catalogueModules, descripteurApplication, moduleParTable } from './catalogue';
import { controlerFiche } from './controleFiche';
import {
  chiffrerSource,
  dechiffrerSauvegarde,
  lireTexteFichier,
  MESSAGE_FICHIER_INVALIDE,
  nomFichierSauvegarde,
  texteFichierSauvegarde,
  type ContenuSauvegarde,
  type ListeParLots,
  type OptionsTravail,
} from './fichierSauvegarde';
import type { Fiche } from './fiches';
import { ajouterJournalDansTransaction, enFileJournal } from './journal';
import type { Resultat } from './resultat';
import { estMouvement, TABLE_MOUVEMENTS, TABLE_STOCKS } from './stocks/regles';
import { CLE_STRUCTURE } from './structure';
import { maintenantIso } from './temps';
import { creerCedeur, type Progression } from './tranches';

/** Records read per request by the export and by the restore, and written per request by the restore. */
const LOT_LECTURE = 1000;
const LOT_ECRITURE = 1000;

function messageDe(e: unknown, defaut: string): string {
  return e instanceof Error && e.message ? e.message : defaut;
}

/**
 * A module store's records (or the stock's movements), batch after batch in key order, one short read
 * each. The next batch is asked before the current one is handed over, so that the database reads it
 * while the page writes the current one out.
 */
function lireParLots(table: string, nombre: number): ListeParLots {
  return {
    nombre,
    async *lots() {
      const store = baseLocale().table<Fiche, string>(table);
      let lot = await store.orderBy(':id').limit(LOT_LECTURE).toArray();
      while (lot.length > 0) {
        const suivant =
          lot.length < LOT_LECTURE
            ? null
            : store
                .where(':id')
                .above(lot[lot.length - 1]!.id)
                .limit(LOT_LECTURE)
                .toArray();
        // A failed read is reported by the await below, not as an unhandled rejection meanwhile.
        suivant?.catch(() => undefined);
        yield lot;
        if (!suivant) return;
        lot = await suivant;
      }
    },
  };
}

export interface SauvegardeExportee {
  nomFichier: string;
  texte: string;
  fiches: number;
}

/**
 * The encrypted backup of the settings in use and every record of the five module stores: the file's
 * name and text. The stores are read one after the other, outside any transaction.
 */
export async function exporterSauvegarde(
  structure: unknown,
  phrase: string,
  options: OptionsTravail = {},
): Promise<Resultat<SauvegardeExportee>> {
  try {
    // The stock's movements travel with the records whose quantities they sum, the day's closes with
    // the records they counted (when there are any). The stores are counted together.
    const lues = [...catalogueModules.map((m) => m.table), TABLE_MOUVEMENTS, STORE_CLOTURES];
    const nombres = await Promise.all(lues.map((table) => compter(table)));
    const tables = new Map<string, ListeParLots>();
    lues.forEach((table, i) => {
      if (table !== STORE_CLOTURES || nombres[i]! > 0) tables.set(table, lireParLots(table, nombres[i]!));
    });
    const fiches = nombres.slice(0, catalogueModules.length).reduce((a, b) => a + b, 0);
    const instant = new Date();
    const fichier = await chiffrerSource(
      {
        application: descripteurApplication.identifiantPaquet,
        exporte_le: maintenantIso(instant),
        structure,
        tables,
      },
      phrase,
      options,
    );
    return {
      ok: true,
      valeur: {
        nomFichier: nomFichierSauvegarde(descripteurApplication.prefixeHwid, instant.getTime()),
        texte: texteFichierSauvegarde(fichier),
        fiches,
      },
    };
  } catch (e) {
    return { ok: false, message: messageDe(e, 'Échec de la sauvegarde.') };
  }
}

/** What a restore of a decrypted content would do, shown to the user before anything is written. */
export interface ApercuRestauration {
  contenu: ContenuSauvegarde;
  /** Export instant of the backup, as written in it. */
  exporteLe: string;
  /** Module stores the backup replaces, in catalogue order. */
  tables: string[];
  fichesSauvegarde: number;
  /** Records the replaced stores hold now, all of them lost by the restore. */
  fichesActuelles: number;
}

/** A record the stores can take back: an object with a text id. */
function ficheValide(f: unknown): f is Fiche {
  return (
    typeof f === 'object' &&
    f !== null &&
    !Array.isArray(f) &&
    typeof (f as Fiche).id === 'string' &&
    (f as Fiche).id !== ''
  );
}

/** Lists this module checked and put in place of the content's own: a restore takes them as they are. */
const listesControlees = new WeakSet<readonly unknown[]>();

/**
 * The records of each listed store as the restore writes them: each checked against its fields, with
 * its computed fields worked out again, in slices so that the page stays free. The first record that
 * does not fit refuses the whole file. The checked lists replace the content's own.
 */
async function fichesRestaurables(
  contenu: ContenuSauvegarde,
  tables: readonly string[],
): Promise<Resultat<Fiche[][]>> {
  const cede = creerCedeur();
  const listes: Fiche[][] = [];
  for (const table of tables) {
    const liste = contenu[table] as unknown[];
    if (listesControlees.has(liste)) {
      listes.push(liste as Fiche[]);
      continue;
    }
    if (!liste.every(ficheValide)) return { ok: false, message: MESSAGE_FICHIER_INVALIDE };
    const module = moduleParTable(table)!;
    const controlees: Fiche[] = [];
    for (const fiche of liste) {
      const r = controlerFiche(module, fiche);
      if (!r.ok)
        return { ok: false, message: `Sauvegarde refusée (${module.nom}, fiche ${fiche.id}) : ${r.message}` };
      controlees.push(r.valeur as Fiche);
      await cede();
    }
    listesControlees.add(controlees);
    contenu[table] = controlees;
    listes.push(controlees);
  }
  return { ok: true, valeur: listes };
}

/**
 * Reads and decrypts a backup file's text, checks its records, and counts what a restore would
 * replace. Nothing is written.
 */
export async function ouvrirSauvegarde(
  texte: string,
  phrase: string,
  options: OptionsTravail = {},
): Promise<Resultat<ApercuRestauration>> {
  let contenu: ContenuSauvegarde;
  try {
    contenu = await dechiffrerSauvegarde(lireTexteFichier(texte), phrase, options);
  } catch {
    return { ok: false, message: MESSAGE_FICHIER_INVALIDE };
  }
  const tables = catalogueModules.map((m) => m.table).filter((t) => Array.isArray(contenu[t]));
  const controle = await fichesRestaurables(contenu, tables);
  if (!controle.ok) return controle;
  const fichesSauvegarde = controle.valeur.reduce((n, l) => n + l.length, 0);
  let fichesActuelles = 0;
  for (const t of tables) fichesActuelles += await compter(t);
  return {
    ok: true,
    valeur: {
      contenu,
      exporteLe: typeof contenu.exporte_le === 'string' ? contenu.exporte_le : '',
      tables,
      fichesSauvegarde,
      fichesActuelles,
    },
  };
}

export interface BilanRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
  /** The settings record the backup carried, or null when it carried none. */
  structure: Record<string, unknown> | null;
}

/** Whether two values of a record are the same: plain values, or lists and objects of the same JSON. */
function memeValeur(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  const simple = (v: unknown) =>
    Array.isArray(v) ||
    (typeof v === 'object' && v !== null && Object.getPrototypeOf(v) === Object.prototype);
  return (
    simple(a) && simple(b) && Array.isArray(a) === Array.isArray(b) && JSON.stringify(a) === JSON.stringify(b)
  );
}

/** Whether the stored record holds exactly the values of the restored one. */
function memeFiche(restauree: Fiche, stockee: Fiche): boolean {
  const cles = Object.keys(restauree);
  return (
    cles.length === Object.keys(stockee).length &&
    cles.every((c) => Object.hasOwn(stockee, c) && memeValeur(restauree[c], stockee[c]))
  );
}

/**
 * Inside the restore's transaction, makes the store hold exactly the given records: it reads what the
 * store holds batch by batch in key order (the next batch asked before the current one is compared),
 * deletes what the file does not hold, writes what differs or is missing, and leaves the rest. A store
 * restored from a recent backup is thus mostly read, which costs the database far less than emptying
 * and writing it again, and every write is one the list copies can follow record by record.
 */
async function remplacerStore(
  table: string,
  fiches: readonly Fiche[],
  avancer: (n: number) => void,
): Promise<void> {
  const store = baseLocale().table<Fiche, string>(table);
  // A record named twice keeps its last version, as writing the list in order would.
  const restantes = new Map(fiches.map((f) => [f.id, f]));
  let ecriture: Promise<unknown> = Promise.resolve();
  // One batch of writes is handed to the database while the previous one is written.
  const ecrire = async (requete: Promise<unknown>) => {
    await ecriture;
    ecriture = requete;
  };
  let lot = await store.orderBy(':id').limit(LOT_LECTURE).toArray();
  while (lot.length > 0) {
    const suivant =
      lot.length < LOT_LECTURE
        ? null
        : store
            .where(':id')
            .above(lot[lot.length - 1]!.id)
            .limit(LOT_LECTURE)
            .toArray();
    const differentes: Fiche[] = [];
    const absentes: string[] = [];
    for (const stockee of lot) {
      const restauree = restantes.get(stockee.id);
      if (restauree === undefined) absentes.push(stockee.id);
      else {
        restantes.delete(stockee.id);
        if (!memeFiche(restauree, stockee)) differentes.push(restauree);
      }
    }
    if (absentes.length > 0) await ecrire(store.bulkDelete(absentes));
    if (differentes.length > 0) await ecrire(store.bulkPut(differentes));
    avancer(lot.length - absentes.length);
    lot = suivant ? await suivant : [];
  }
  const nouvelles = [...restantes.values()];
  for (let debut = 0; debut < nouvelles.length; debut += LOT_ECRITURE) {
    const tranche = nouvelles.slice(debut, debut + LOT_ECRITURE);
    await ecrire(store.bulkPut(tranche));
    avancer(tranche.length);
  }
  await ecriture;
}

export const MESSAGE_ECHEC_RESTAURATION = "Échec de la restauration : aucune donnée n'a été modifiée.";

/**
 * Replaces, in one transaction, every module store whose list the content holds, the settings when
 * it holds an object for them, and journals the restore. On any failure nothing has changed.
 */
export async function restaurerSauvegarde(
  contenu: ContenuSauvegarde,
  utilisateur: string,
  progression?: Progression,
): Promise<Resultat<BilanRestauration>> {
  const tables = catalogueModules.map((m) => m.table).filter((t) => Array.isArray(contenu[t]));
  const controle = await fichesRestaurables(contenu, tables);
  if (!controle.ok) return controle;
  const listes = controle.valeur;
  const clotures = contenu[STORE_CLOTURES];
  if (clotures !== undefined && (!Array.isArray(clotures) || !clotures.every(estZ)))
    return { ok: false, message: `${MESSAGE_ECHEC_RESTAURATION} (clôtures illisibles)` };
  const brute = contenu.structure;
  const structure =
    typeof brute === 'object' && brute !== null && !Array.isArray(brute)
      ? (brute as Record<string, unknown>)
      : null;
  // A backup without movements (made before they existed) leaves none for the stock it brings back.
  const mouvements = contenu[TABLE_MOUVEMENTS] ?? [];
  if (!Array.isArray(mouvements) || !mouvements.every(estMouvement))
    return { ok: false, message: MESSAGE_FICHIER_INVALIDE };
  const avecMouvements = tables.includes(TABLE_STOCKS) || mouvements.length > 0;
  const total = listes.reduce((n, l) => n + l.length, 0);
  try {
    await enFileJournal(() =>
      baseLocale().transaction(
        'rw',
        [...tables, TABLE_MOUVEMENTS, STORE_CLOTURES, 'parametres', 'journal', 'meta'],
        async () => {
          let faites = 0;
          const avancer = (n: number) => {
            faites += n;
            progression?.('Restauration des fiches…', total === 0 ? 1 : faites / total);
          };
          for (const [k, table] of tables.entries()) await remplacerStore(table, listes[k]!, avancer);
          if (avecMouvements) {
            await baseLocale().table(TABLE_MOUVEMENTS).clear();
            await baseLocale().table(TABLE_MOUVEMENTS).bulkPut(mouvements);
          }
          if (clotures) {
            await baseLocale().table(STORE_CLOTURES).clear();
            await baseLocale().table(STORE_CLOTURES).bulkAdd(clotures);
          }
          if (structure)
            await baseLocale().table('parametres').put({ cle: CLE_STRUCTURE, valeur: structure });
          await ajouterJournalDansTransaction(
            utilisateur || 'proprietaire',
            'RESTAURATION_SAUVEGARDE',
            'base_locale',
            `tables=${tables.length};lignes=${total}`,
          );
        },
      ),
    );
  } catch (e) {
    const cause = e instanceof Error && e.message ? ` (${e.message})` : '';
    return { ok: false, message: MESSAGE_ECHEC_RESTAURATION + cause };
  }
  for (const t of tables) signalerEcriture(t);
  if (avecMouvements) signalerEcriture(TABLE_MOUVEMENTS);
  return { ok: true, valeur: { tablesRestaurees: tables.length, lignesRestaurees: total, structure } };
}
