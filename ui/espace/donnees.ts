// The workspace's record changes: the saves and deletes of the form, the quick creation and the CSV
// import go through the operations (`core/operations.ts`), and each written change is brought into
// the kept lists.
import type { ValeursFiche } from '../core/catalogue';
import type { Fiche } from '../core/fiches';
import { reporterChangement } from '../core/listes/chargement';
import type { Auteur, Executeur } from '../core/operations';
import type { Resultat } from '../core/resultat';

/** Where a change goes, and who asks: the executor checks the role, writes and journals it. */
export interface ContexteEnregistrement {
  auteur: Auteur;
  modeFormation: boolean;
  executeur: Executeur;
}

/** Brings this page's own write into the kept lists. */
function reporterFiches(table: string, fiches: readonly Fiche[]): void {
  // A record at its first version was not in the store before: nothing to take out of the lists.
  const remplacees = fiches.filter((f) => f.version_enregistrement !== 1).map((f) => f.id);
  reporterChangement(table, new Set(remplacees), fiches);
}

/**
 * Saves one record from the workspace (form, quick creation); `base` is the version and the values
 * the form started from, so that a change made elsewhere meanwhile is merged, not overwritten.
 */
export async function enregistrerDepuisEspace(
  contexte: ContexteEnregistrement,
  table: string,
  valeurs: ValeursFiche,
  base?: { version: number; valeurs: ValeursFiche },
): Promise<Resultat<Fiche>> {
  const r = await contexte.executeur(
    {
      type: 'fiche.enregistrer',
      table,
      valeurs,
      versionBase: base?.version,
      valeursBase: base?.valeurs,
      formation: contexte.modeFormation,
    },
    contexte.auteur,
  );
  if (r.ok) reporterFiches(table, [r.valeur]);
  return r;
}

/**
 * Creates the records of an import: on this device in one transaction (all or none), on a
 * collaborator's browser one change per record sent to the main device, a refused one skipped.
 */
export async function importerDepuisEspace(
  contexte: ContexteEnregistrement,
  table: string,
  lignes: readonly ValeursFiche[],
  progression?: (fraction: number) => void,
): Promise<Resultat<Fiche[]>> {
  const r = await contexte.executeur(
    { type: 'fiches.enregistrer', table, lignes, formation: contexte.modeFormation, progression },
    contexte.auteur,
  );
  if (r.ok) reporterFiches(table, r.valeur);
  return r;
}

/** Deletes records from the workspace. */
export async function supprimerDepuisEspace(
  contexte: ContexteEnregistrement,
  table: string,
  ids: readonly string[],
): Promise<Resultat<number>> {
  const r = await contexte.executeur(
    { type: 'fiches.supprimer', table, ids, formation: contexte.modeFormation },
    contexte.auteur,
  );
  if (r.ok) reporterChangement(table, new Set(ids), []);
  return r;
}
