// Synchronisation packages (JSON files exchanged without a network) and the main device's
// resolution of a conflict.
import { ecrireTous, lireTout } from '../core/base';
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import { appliquerTombstones, lireTombstones } from '../core/fiches';
import { base64DepuisTexte } from '../core/hote';
import { ajouterJournal } from '../core/journal';
import { maintenantIso, nouvelUuid } from '../core/temps';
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

/** Merges a package into the module stores: new and newer records written as they are, conflicts returned. */
export async function importerPaquet(fichier: Blob, utilisateur: string): Promise<BilanImport> {
  if (fichier.size > TAILLE_MAX_PAQUET) return INVALIDE;
  let paquet: { tables?: unknown; tombstones?: unknown };
  try {
    paquet = JSON.parse(await fichier.text()) as typeof paquet;
    if (typeof paquet !== 'object' || paquet === null || Array.isArray(paquet)) return INVALIDE;
  } catch {
    return INVALIDE;
  }
  try {
    const supprimes =
      Array.isArray(paquet.tombstones) && paquet.tombstones.length > 0
        ? await appliquerTombstones(paquet.tombstones, utilisateur)
        : 0;
    const tables = (
      typeof paquet.tables === 'object' && paquet.tables !== null ? paquet.tables : {}
    ) as Record<string, unknown>;
    let ajoutes = 0;
    let remplaces = 0;
    const conflits: Conflit[] = [];
    for (const { table } of catalogueModules) {
      const entrants = tables[table];
      if (!Array.isArray(entrants)) continue;
      const r = fusionnerPaquet(await lireTout(table), entrants, table);
      if (r.ajoutes.length > 0) await ecrireTous(table, r.ajoutes);
      if (r.remplaces.length > 0) await ecrireTous(table, r.remplaces);
      ajoutes += r.ajoutes.length;
      remplaces += r.remplaces.length;
      conflits.push(...r.conflits);
    }
    return {
      message: `Synchronisation : ${ajoutes} ajouté(s), ${remplaces} mis à jour, ${supprimes} supprimé(s), ${conflits.length} conflit(s) à arbitrer.`,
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
  utilisateur: string,
): Promise<string> {
  const fiche = ficheResolue(conflit, choix, nouvelUuid(), maintenantIso());
  await ecrireTous(conflit.table, [fiche]);
  await ajouterJournal(
    utilisateur,
    choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT',
    `${conflit.table}:${conflit.id}`,
    `version=${fiche.version_enregistrement}`,
  );
  return `Conflit résolu sur ${conflit.id.slice(0, 10)} (${choix === 'local' ? 'version locale conservée' : 'version distante appliquée'}).`;
}
