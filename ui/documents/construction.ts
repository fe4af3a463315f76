// Builds the `DocumentA4` of a module's records: the single-record sheet, the statement with its totals
// and the blank entry sheet. Pure: the caller passes the profile, the preferences and the day.
import {
  estChampMontant,
  evaluerCalcules,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { dateDuJour } from '../core/temps';
import type { Structure } from '../core/structure';
import { formaterMontant } from '../core/montants';
import {
  alignementEffectif,
  geometriePage,
  LIGNE_ENTETE,
  preferencesAlignementParDefaut,
  type DocumentA4,
  type Orientation,
  type PreferencesAlignement,
  type TypeDocument,
} from './modele';

export interface ContexteDocument {
  structure: Structure;
  /** The module's alignment preferences (statements only). */
  preferences?: PreferencesAlignement;
  /** JJ/MM/AAAA; today when absent. */
  date?: string;
}

function texte(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

function enTexte(module: DefinitionModule, cle: string, valeur: unknown, devise: string): string {
  const champ = module.champs.find((c) => c.cle === cle);
  if (champ && estChampMontant(champ.cle, champ.type)) return formaterMontant(Number(valeur ?? 0), devise);
  return texte(valeur);
}

/** The record's value of the first list column, or the first 8 characters of its id when missing. */
export function referenceFiche(module: DefinitionModule, fiche: ValeursFiche): string {
  const cle = module.colonnes[0];
  const v = cle === undefined ? undefined : fiche[cle];
  if (v === undefined || v === null) return texte(fiche.id).slice(0, 8);
  return texte(v);
}

/** The list columns, widened in landscape with further non-"textarea" fields, cut to the page's most. */
export function colonnesDocument(module: DefinitionModule, orientation: Orientation): string[] {
  const max = geometriePage(orientation).maxColonnes;
  const colonnes = [...module.colonnes];
  if (orientation === 'landscape') {
    for (const champ of module.champs) {
      if (colonnes.length >= max) break;
      if (champ.type !== 'textarea' && !colonnes.includes(champ.cle)) colonnes.push(champ.cle);
    }
  }
  return colonnes.slice(0, max);
}

function documentFiche(
  module: DefinitionModule,
  fiche: ValeursFiche,
  base: Omit<DocumentA4, 'entetes' | 'lignes'>,
  orientation: Orientation,
): DocumentA4 {
  const valeurs = evaluerCalcules(module, fiche);
  const devise = base.structure.devise;
  const paires = module.champs.map((c) => {
    const t = enTexte(module, c.cle, valeurs[c.cle], devise).trim();
    return [c.libelle, t === '' ? '—' : t] as const;
  });
  const reference = referenceFiche(module, fiche);
  if (orientation === 'portrait') {
    return {
      ...base,
      reference,
      entetes: ['Rubrique', 'Information enregistrée'],
      lignes: paires.map(([l, v]) => [l, v]),
      alignements: ['left', 'left'],
      largeursColonnes: ['34%', '66%'],
    };
  }
  const moitie = Math.ceil(paires.length / 2);
  const lignes: string[][] = [];
  for (let i = 0; i < moitie; i++) {
    const droite = paires[i + moitie];
    lignes.push([...paires[i]!, droite?.[0] ?? '', droite?.[1] ?? '']);
  }
  return {
    ...base,
    reference,
    entetes: ['Rubrique', 'Information', 'Rubrique', 'Information'],
    lignes,
    alignements: ['left', 'left', 'left', 'left'],
    largeursColonnes: ['19%', '31%', '19%', '31%'],
  };
}

function documentListe(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  base: Omit<DocumentA4, 'entetes' | 'lignes'>,
  orientation: Orientation,
  prefs: PreferencesAlignement,
): DocumentA4 {
  const devise = base.structure.devise;
  const colonnes = colonnesDocument(module, orientation).map((cle) => {
    const champ = module.champs.find((c) => c.cle === cle);
    return {
      cle,
      libelle: champ?.libelle ?? cle,
      type: champ?.type,
      montant: estChampMontant(cle, champ?.type),
    };
  });
  const alignementsEntetes = colonnes.map((c) => alignementEffectif(prefs, LIGNE_ENTETE, c.cle, c.type));
  // Rows without a cell entry of their own share their column's settings: one object per column, which
  // also keeps the document light to hand to the PDF worker.
  const parColonne = colonnes.map((c) => alignementEffectif(prefs, '', c.cle, c.type));
  const lignesReglees = new Set(Object.keys(prefs.cellules).map((k) => k.slice(0, k.indexOf('::'))));
  const lignes: string[][] = [];
  const alignementsCellules: DocumentA4['alignementsCellules'] = [];
  const sommes = colonnes.map(() => 0);
  for (const brute of fiches) {
    const fiche = evaluerCalcules(module, brute);
    const id = texte(fiche.id);
    lignes.push(
      colonnes.map((c, i) => {
        if (!c.montant) return texte(fiche[c.cle]);
        const n = Number(fiche[c.cle] ?? 0);
        sommes[i]! += Number.isFinite(n) ? n : 0;
        return formaterMontant(n, devise);
      }),
    );
    alignementsCellules.push(
      lignesReglees.has(id) ? colonnes.map((c) => alignementEffectif(prefs, id, c.cle, c.type)) : parColonne,
    );
  }
  const document: DocumentA4 = {
    ...base,
    entetes: colonnes.map((c) => c.libelle),
    lignes,
    alignements: alignementsEntetes.map((a) => a.h),
    alignementsEntetes,
    alignementsCellules,
    densiteTableau: prefs.densiteGlobale,
  };
  if (colonnes.some((c) => c.montant) && fiches.length >= 2) {
    document.ligneTotaux = colonnes.map((c, i) => {
      if (i === 0) return `TOTAL (${fiches.length})`;
      return c.montant ? formaterMontant(sommes[i], devise) : '';
    });
  }
  if (fiches.length === 1) document.reference = referenceFiche(module, fiches[0]!);
  return document;
}

/** The document of the records, in the order given, for the kind "fiche" or "liste". */
export function construireDocument(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  titre: string,
  orientation: Orientation,
  type: TypeDocument,
  contexte: ContexteDocument,
): DocumentA4 {
  const base = {
    titre,
    dateDocument: contexte.date ?? dateDuJour(),
    structure: contexte.structure,
    signable: true,
    orientation,
  };
  if (type === 'fiche' && fiches.length === 1) return documentFiche(module, fiches[0]!, base, orientation);
  return documentListe(
    module,
    fiches,
    base,
    orientation,
    contexte.preferences ?? preferencesAlignementParDefaut(),
  );
}

/** Numbered empty lines to fill in by hand, for the module's non-computed fields. */
export function genererFicheVierge(
  module: DefinitionModule,
  orientation: Orientation,
  contexte: ContexteDocument,
): DocumentA4 {
  const champs = module.champs
    .filter((c) => c.type !== 'calcule')
    .slice(0, geometriePage(orientation).maxChampsVierge);
  const nombre = orientation === 'portrait' ? 12 : 10;
  const lignes = Array.from({ length: nombre }, (_, i) => [
    String(i + 1),
    ...champs.map(() => ''),
    '[ ]',
    '',
  ]);
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    dateDocument: contexte.date ?? dateDuJour(),
    structure: contexte.structure,
    entetes: ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'],
    lignes,
    signable: false,
    orientation,
  };
}

/** "<module id>-<orientation>-<epoch ms>.pdf": the name of an exported document. */
export function nomFichierExport(
  idModule: string,
  orientation: Orientation,
  maintenant = Date.now(),
): string {
  return `${idModule}-${orientation}-${maintenant}.pdf`;
}

export function nomFichierVierge(idModule: string, orientation: Orientation): string {
  return `fiche-vierge-${idModule}-${orientation}.pdf`;
}
