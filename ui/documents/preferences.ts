// Remembered orientations per document kind and alignment preferences per module, in the browser's
// local storage. Storage that is missing, full or refused never stops a document: reads fall back to the
// defaults and failed writes are ignored.
import {
  normaliserPreferencesAlignement,
  orientationRecommandee,
  preferencesAlignementParDefaut,
  type Orientation,
  type PreferencesAlignement,
  type TypeDocument,
} from './modele';

export const CLE_ORIENTATIONS = 'kalumo-doc-orientation-v1';
export const CLE_ALIGNEMENTS = 'kalumo-table-align-v1';

export type PreferencesOrientation = Record<TypeDocument | 'derniere', Orientation>;

type Stockage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function stockageLocal(): Stockage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

function lire(cle: string, stockage: Stockage | undefined): string | null {
  try {
    return stockage?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

function ecrire(cle: string, valeur: string, stockage: Stockage | undefined): void {
  try {
    stockage?.setItem(cle, valeur);
  } catch {
    // A full or refused storage: the choice holds for the current view only.
  }
}

function orientationsParDefaut(): PreferencesOrientation {
  return {
    fiche: orientationRecommandee('fiche'),
    liste: orientationRecommandee('liste'),
    vierge: orientationRecommandee('vierge'),
    contrat: orientationRecommandee('contrat'),
    derniere: 'portrait',
  };
}

export function lirePreferencesOrientation(stockage = stockageLocal()): PreferencesOrientation {
  const prefs = orientationsParDefaut();
  const texte = lire(CLE_ORIENTATIONS, stockage);
  if (!texte) return prefs;
  let stockees: unknown;
  try {
    stockees = JSON.parse(texte);
  } catch {
    return prefs;
  }
  if (typeof stockees !== 'object' || stockees === null) return prefs;
  for (const cle of Object.keys(prefs) as (keyof PreferencesOrientation)[]) {
    const v = (stockees as Record<string, unknown>)[cle];
    if (v === 'portrait' || v === 'landscape') prefs[cle] = v;
  }
  return prefs;
}

export function orientationPour(type: TypeDocument, stockage = stockageLocal()): Orientation {
  return lirePreferencesOrientation(stockage)[type];
}

export function memoriserOrientation(
  type: TypeDocument,
  orientation: Orientation,
  stockage = stockageLocal(),
): PreferencesOrientation {
  const prefs = { ...lirePreferencesOrientation(stockage), [type]: orientation, derniere: orientation };
  ecrire(CLE_ORIENTATIONS, JSON.stringify(prefs), stockage);
  return prefs;
}

export function reinitialiserOrientations(stockage = stockageLocal()): PreferencesOrientation {
  try {
    stockage?.removeItem(CLE_ORIENTATIONS);
  } catch {
    // Nothing to remove from an unreachable storage.
  }
  return lirePreferencesOrientation(stockage);
}

function lireTableAlignements(stockage: Stockage | undefined): Record<string, PreferencesAlignement> {
  const texte = lire(CLE_ALIGNEMENTS, stockage);
  if (!texte) return {};
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return {};
  }
  if (typeof brut !== 'object' || brut === null || Array.isArray(brut)) return {};
  const table: Record<string, PreferencesAlignement> = {};
  for (const [id, v] of Object.entries(brut)) table[id] = normaliserPreferencesAlignement(v);
  return table;
}

export function lirePreferencesAlignement(
  idModule: string,
  stockage = stockageLocal(),
): PreferencesAlignement {
  return lireTableAlignements(stockage)[idModule] ?? preferencesAlignementParDefaut();
}

export function memoriserPreferencesAlignement(
  idModule: string,
  prefs: PreferencesAlignement,
  stockage = stockageLocal(),
): PreferencesAlignement {
  const normalisees = normaliserPreferencesAlignement(prefs);
  const table = lireTableAlignements(stockage);
  table[idModule] = normalisees;
  ecrire(CLE_ALIGNEMENTS, JSON.stringify(table), stockage);
  return normalisees;
}
