// Backups of the module stores and the settings: the export reads the stores batch by batch; the
// restore replaces every store the file holds, the settings and its journal entry in one transaction,
// so that a failure half-way (quota, closed tab, power cut) leaves the data as it was.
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
import { CLE_STRUCTURE } from './structure';
import { maintenantIso } from './temps';
import type { Progression } from './tranches';

/** Records read per transaction by the export, and written per request batch by the restore. */
const LOT_LECTURE = 2000;
const LOT_ECRITURE = 1000;

function messageDe(e: unknown, defaut: string): string {
  return e instanceof Error && e.message ? e.message : defaut;
}

/** A module store's records, batch after batch in key order, one short read each. */
function lireParLots(table: string, nombre: number): ListeParLots {
  return {
    nombre,
    async *lots() {
      const store = baseLocale().table<Fiche, string>(table);
      let lot = await store.orderBy(':id').limit(LOT_LECTURE).toArray();
      while (lot.length > 0) {
        yield lot;
        if (lot.length < LOT_LECTURE) return;
        lot = await store
          .where(':id')
          .above(lot[lot.length - 1]!.id)
          .limit(LOT_LECTURE)
          .toArray();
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
    const tables = new Map<string, ListeParLots>();
    let fiches = 0;
    for (const m of catalogueModules) {
      const nombre = await compter(m.table);
      fiches += nombre;
      tables.set(m.table, lireParLots(m.table, nombre));
    }
    // The day's closes travel with the records they counted.
    const zs = await compter(STORE_CLOTURES);
    if (zs > 0) tables.set(STORE_CLOTURES, lireParLots(STORE_CLOTURES, zs));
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

/**
 * The records of each listed store as the restore writes them: each checked against its fields, with
 * its computed fields worked out again. The first record that does not fit refuses the whole file.
 */
function fichesRestaurables(contenu: ContenuSauvegarde, tables: readonly string[]): Resultat<Fiche[][]> {
  const listes: Fiche[][] = [];
  for (const table of tables) {
    const liste = contenu[table] as unknown[];
    if (!liste.every(ficheValide)) return { ok: false, message: MESSAGE_FICHIER_INVALIDE };
    const module = moduleParTable(table)!;
    const controlees: Fiche[] = [];
    for (const fiche of liste) {
      const r = controlerFiche(module, fiche);
      if (!r.ok)
        return { ok: false, message: `Sauvegarde refusée (${module.nom}, fiche ${fiche.id}) : ${r.message}` };
      controlees.push(r.valeur as Fiche);
    }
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
  const controle = fichesRestaurables(contenu, tables);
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
  const controle = fichesRestaurables(contenu, tables);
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
  const total = listes.reduce((n, l) => n + l.length, 0);
  try {
    await enFileJournal(() =>
      baseLocale().transaction(
        'rw',
        [...tables, STORE_CLOTURES, 'parametres', 'journal', 'meta'],
        async () => {
          let ecrites = 0;
          for (const [k, table] of tables.entries()) {
            const store = baseLocale().table<Fiche, string>(table);
            // A clear is a write too large to note: the list copies of the store become unusable.
            await store.clear();
            const liste = listes[k]!;
            // One batch is handed to the database while the previous one is written: the page prepares
            // the next batch meanwhile and stays free between the two.
            let precedente: Promise<unknown> | null = null;
            for (let debut = 0; debut < liste.length; debut += LOT_ECRITURE) {
              const ecriture = store.bulkPut(liste.slice(debut, debut + LOT_ECRITURE));
              if (precedente) await precedente;
              precedente = ecriture;
              ecrites += Math.min(LOT_ECRITURE, liste.length - debut);
              progression?.('Restauration des fiches…', total === 0 ? 1 : ecrites / total);
            }
            if (precedente) await precedente;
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
  return { ok: true, valeur: { tablesRestaurees: tables.length, lignesRestaurees: total, structure } };
}
