// The official A4 document in the abstract: kinds, orientations, page geometry, cell alignment and
// padding, and `DocumentA4`, the record that the workspace builds and the PDF, the printed page and the
// viewer draw. Pure.
import type { Structure } from '../core/structure';

export type TypeDocument = 'fiche' | 'liste' | 'vierge' | 'contrat';
export type Orientation = 'portrait' | 'landscape';
export type AlignementH = 'left' | 'center' | 'right';
export type AlignementV = 'top' | 'middle' | 'bottom';
export type Densite = 'compact' | 'normal' | 'confort';

export const ALIGNEMENTS_H: readonly AlignementH[] = ['left', 'center', 'right'];
export const ALIGNEMENTS_V: readonly AlignementV[] = ['top', 'middle', 'bottom'];
export const DENSITES: readonly Densite[] = ['compact', 'normal', 'confort'];

export interface AlignementCellule {
  h?: AlignementH;
  v?: AlignementV;
  pad?: Densite;
}

export interface DocumentA4 {
  titre: string;
  reference?: string;
  dateDocument: string;
  structure: Structure;
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: AlignementH[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  densiteTableau?: Densite;
  largeursColonnes?: string[];
  signable: boolean;
  orientation?: Orientation;
}

export function orientationRecommandee(type: TypeDocument): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

export function libelleOrientation(o: Orientation | undefined): string {
  return o === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

/** "A4 Paysage" / "A4 Portrait", as headers and footers write it. */
export function libelleCourtOrientation(o: Orientation | undefined): string {
  return o === 'landscape' ? 'A4 Paysage' : 'A4 Portrait';
}

/** "Paysage" / "Portrait", as buttons write it. */
export function nomOrientation(o: Orientation | undefined): string {
  return o === 'landscape' ? 'Paysage' : 'Portrait';
}

export interface GeometriePage {
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

const GEOMETRIES: Record<Orientation, Readonly<GeometriePage>> = {
  portrait: Object.freeze({
    largeurUtilePt: 539,
    margePt: 28,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  }),
  landscape: Object.freeze({
    largeurUtilePt: 786,
    margePt: 28,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  }),
};

export function geometriePage(o: Orientation | undefined): Readonly<GeometriePage> {
  return GEOMETRIES[o === 'landscape' ? 'landscape' : 'portrait'];
}

/** A4 in points: [width, height] for the orientation. */
export function dimensionsA4Pt(o: Orientation | undefined): [number, number] {
  return o === 'landscape' ? [841.89, 595.28] : [595.28, 841.89];
}

/** CSS padding of a padding name, on screen, in the viewer and on the printed page. */
export function paddingCss(pad: Densite | undefined): string {
  if (pad === 'compact') return '6px 9px';
  if (pad === 'confort') return '14px 16px';
  return '10px 12px';
}

// --------------------------------------------------------------------------- alignment preferences

export interface PreferencesAlignement {
  densiteGlobale: Densite;
  colonnes: Record<string, AlignementCellule>;
  cellules: Record<string, AlignementCellule>;
}

/** The row id of a column's header cell in cell keys. */
export const LIGNE_ENTETE = '__header__';

export function cleCellule(idLigne: string, cle: string): string {
  return `${idLigne}::${cle}`;
}

export function preferencesAlignementParDefaut(): PreferencesAlignement {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

const MOTS_NUMERIQUES_CALCULE = [
  'total',
  'reste',
  'valeur',
  'montant',
  'cout',
  'recette',
  'solde',
  'net',
  'brut',
  'prix',
  'part',
  'ecart',
  'arriere',
  'avance',
  'moyenne',
  'note',
  'taux',
  'qte',
  'quantite',
  'nb',
  'nombre',
];
const MOTS_NUMERIQUES_AUTRES = [
  'montant',
  'prix',
  'total',
  'reste',
  'solde',
  'tarif',
  'cout',
  'recette',
  'salaire',
  'frais',
  'ecolage',
  'acompte',
  'versement',
  'qte',
  'quantite',
  'moyenne',
];
const DEBUTS_CENTRES = [
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'immatriculation',
  'prefixe',
  'identifiant',
];

/** Right for numbers, centred for dates, statuses and codes, left for the rest. */
export function alignementParDefaut(cle: string, type: string | undefined): AlignementH {
  const t = (type ?? '').toLowerCase();
  const k = cle.toLowerCase();
  if (t === 'montant' || t === 'decimal' || t === 'entier') return 'right';
  const mots = t === 'calcule' ? MOTS_NUMERIQUES_CALCULE : MOTS_NUMERIQUES_AUTRES;
  if (mots.some((m) => k.includes(m))) return 'right';
  const debut = k.trim();
  if (
    t === 'date' ||
    t === 'statut' ||
    DEBUTS_CENTRES.some((d) => debut.startsWith(d)) ||
    /^id\b/.test(debut) ||
    /date|statut|etat/.test(k)
  )
    return 'center';
  return 'left';
}

/** The settings a cell is drawn with: its own, else its column's, else the defaults. */
export function alignementEffectif(
  prefs: PreferencesAlignement,
  idLigne: string,
  cle: string,
  type: string | undefined,
): Required<AlignementCellule> {
  const cellule = prefs.cellules[cleCellule(idLigne, cle)] ?? {};
  const colonne = prefs.colonnes[cle] ?? {};
  return {
    h: cellule.h ?? colonne.h ?? alignementParDefaut(cle, type),
    v: cellule.v ?? colonne.v ?? 'middle',
    pad: cellule.pad ?? colonne.pad ?? prefs.densiteGlobale ?? 'normal',
  };
}

function estObjet(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function normaliserEntree(v: unknown): AlignementCellule | undefined {
  if (!estObjet(v)) return undefined;
  const entree: AlignementCellule = {};
  if (ALIGNEMENTS_H.includes(v.h as AlignementH)) entree.h = v.h as AlignementH;
  if (ALIGNEMENTS_V.includes(v.v as AlignementV)) entree.v = v.v as AlignementV;
  if (DENSITES.includes(v.pad as Densite)) entree.pad = v.pad as Densite;
  return Object.keys(entree).length > 0 ? entree : undefined;
}

function normaliserTable(v: unknown): Record<string, AlignementCellule> {
  const table: Record<string, AlignementCellule> = {};
  if (!estObjet(v)) return table;
  for (const [cle, valeur] of Object.entries(v)) {
    const entree = normaliserEntree(valeur);
    if (entree) table[cle] = entree;
  }
  return table;
}

/** Keeps only the allowed texts; anything else falls back to the defaults or is dropped. */
export function normaliserPreferencesAlignement(v: unknown): PreferencesAlignement {
  if (!estObjet(v)) return preferencesAlignementParDefaut();
  return {
    densiteGlobale: DENSITES.includes(v.densiteGlobale as Densite) ? (v.densiteGlobale as Densite) : 'normal',
    colonnes: normaliserTable(v.colonnes),
    cellules: normaliserTable(v.cellules),
  };
}

export function nombreReglagesAlignement(prefs: PreferencesAlignement): number {
  return (
    Object.keys(prefs.cellules).length +
    Object.keys(prefs.colonnes).length +
    (prefs.densiteGlobale !== 'normal' ? 1 : 0)
  );
}

export type PorteeAlignement = 'cellule' | 'colonne';

/** Merges one choice into the column's or the cell's entry. */
export function appliquerReglage(
  prefs: PreferencesAlignement,
  portee: PorteeAlignement,
  idLigne: string,
  cle: string,
  reglage: AlignementCellule,
): PreferencesAlignement {
  if (portee === 'colonne') {
    return { ...prefs, colonnes: { ...prefs.colonnes, [cle]: { ...prefs.colonnes[cle], ...reglage } } };
  }
  const k = cleCellule(idLigne, cle);
  return { ...prefs, cellules: { ...prefs.cellules, [k]: { ...prefs.cellules[k], ...reglage } } };
}
