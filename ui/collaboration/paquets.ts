// Synchronisation packages (JSON files exchanged without a network) and the main device's
// resolution of a conflict.
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import { base64DepuisTexte } from '../core/hote';
import { lireTombstones } from '../core/lectures';
import { lireStoreComplet } from '../core/listes/lectureListe';
import { executer, type Auteur } from '../core/operations';
import { reussite, type Resultat } from '../core/resultat';
import { maintenantIso, nouvelUuid } from '../core/temps';
import { estTombstone } from '../core/tombstones';
import { enregistrerFichierLocal } from '../documents/fichiers';
import { ficheResolue, fusionnerPaquet, type ChoixConflit, type Conflit } from './fusion';
import { tablesPartagees } from './partage';

/** A package larger than this is refused before it is read. */
export const TAILLE_MAX_PAQUET = 64 * 1024 * 1024;

export async function exporterPaquet(): Promise<string> {
  const tombstones = await lireTombstones();
  const paquet = {
    version_format: 1,
    appareil_emetteur: `${descripteurApplication.prefixeHwid.toLowerCase()}-${descripteurApplication.identifiantPaquet}`,
    genere_le: maintenantIso(),
    tables: await tablesPartagees(),
    tombstones,
  };
  const nom = `sync-${descripteurApplication.prefixeHwid.toLowerCase()}-${Date.now()}.json`;
  const r = await enregistrerFichierLocal(
    nom,
    'application/json',
    base64DepuisTexte(JSON.stringify(paquet, null, 2)),
  );
  return r.ok
    ? `Paquet de synchronisation exporté (incluant ${tombstones.length} suppression(s)). ${r.message}`
    : r.message;
}

export interface BilanImport {
  message: string;
  conflits: Conflit[];
}

const INVALIDE: BilanImport = { message: 'Fichier de synchronisation invalide.', conflits: [] };

/**
 * Merges a package into the module stores: its deletions, then its new and newer records as they
 * are, all in one write; the conflicts are returned for the dialog.
 */
export async function importerPaquet(fichier: Blob, auteur: Auteur): Promise<BilanImport> {
  if (fichier.size > TAILLE_MAX_PAQUET) return INVALIDE;
  let paquet: { tables?: unknown; tombstones?: unknown };
  try {
    paquet = JSON.parse(await fichier.text()) as typeof paquet;
    if (typeof paquet !== 'object' || paquet === null || Array.isArray(paquet)) return INVALIDE;
  } catch {
    return INVALIDE;
  }
  try {
    const tombstones = Array.isArray(paquet.tombstones) ? paquet.tombstones : [];
    // The records the package deletes are gone before its records are compared with the local ones.
    const supprimees = new Set(tombstones.filter(estTombstone).map((t) => `${t.table}|${t.id}`));
    const tables = (
      typeof paquet.tables === 'object' && paquet.tables !== null ? paquet.tables : {}
    ) as Record<string, unknown>;
    const ecritures: { table: string; fiches: Record<string, unknown>[] }[] = [];
    let ajoutes = 0;
    let remplaces = 0;
    const conflits: Conflit[] = [];
    for (const { table } of catalogueModules) {
      const entrants = tables[table];
      if (!Array.isArray(entrants)) continue;
      const locaux = (await lireStoreComplet(table)).fiches.filter(
        (f) => !supprimees.has(`${table}|${f.id}`),
      );
      const r = fusionnerPaquet(locaux, entrants, table);
      ecritures.push({ table, fiches: [...r.ajoutes, ...r.remplaces] });
      ajoutes += r.ajoutes.length;
      remplaces += r.remplaces.length;
      conflits.push(...r.conflits);
    }
    const r = await executer({ type: 'paquet.importer', tombstones, ecritures }, auteur);
    if (!r.ok) return { message: r.message, conflits: [] };
    return {
      message: `Synchronisation : ${ajoutes} ajouté(s), ${remplaces} mis à jour, ${r.valeur} supprimé(s), ${conflits.length} conflit(s) à arbitrer.`,
      conflits,
    };
  } catch {
    return INVALIDE;
  }
}

/** Writes the chosen side of a conflict into the store and journals the choice. */
export async function resoudreConflitLocal(
  conflit: Conflit,
  choix: ChoixConflit,
  auteur: Auteur,
): Promise<Resultat<string>> {
  const fiche = ficheResolue(conflit, choix, nouvelUuid(), maintenantIso());
  const r = await executer({ type: 'conflit.resoudre', table: conflit.table, fiche, choix }, auteur);
  if (!r.ok) return r;
  return reussite(
    `Conflit résolu sur ${conflit.id.slice(0, 10)} (${choix === 'local' ? 'version locale conservée' : 'version distante appliquée'}).`,
  );
}
