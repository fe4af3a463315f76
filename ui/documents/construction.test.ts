import { describe, expect, it } from 'vitest';
import type { DefinitionModule } from '../core/catalogue';
import { structureParDefaut } from '../core/structure';
import { colonnesDocument, construireDocument, genererFicheVierge } from './construction';
import { preferencesAlignementParDefaut } from './modele';

// A small module: an amount, a computed amount, a long text and enough fields to widen a landscape table.
const MODULE: DefinitionModule = {
  id: 'essai',
  nom: 'Essai',
  nomCourt: 'Essai',
  icone: 'plat',
  table: 'essai',
  objetCentral: 'Fiche essai',
  champs: [
    { cle: 'code', libelle: 'Code', type: 'texte' },
    { cle: 'nom', libelle: 'Nom', type: 'texte' },
    { cle: 'prix', libelle: 'Prix', type: 'montant' },
    { cle: 'quantite', libelle: 'Quantité', type: 'entier' },
    {
      cle: 'total',
      libelle: 'Total',
      type: 'calcule',
      calcule: (v) => Number(v.prix ?? 0) * Number(v.quantite ?? 0),
    },
    { cle: 'notes', libelle: 'Notes', type: 'textarea' },
    { cle: 'date', libelle: 'Date', type: 'date' },
  ],
  colonnes: ['code', 'nom', 'prix'],
  triDefaut: { colonne: 'code', sens: 'asc' },
  indicateurs: [],
  documents: [],
  parametres: [],
  exemples: [],
};
const CONTEXTE = { structure: { ...structureParDefaut, niveaux: [] }, date: '01/02/2026' };

describe('single-record sheet', () => {
  const fiche = { id: 'abcdef123456', code: 'P-1', nom: '  ', prix: 2500, quantite: 3 };

  it('lists every field with its value in portrait, "—" for an empty one, amounts formatted', () => {
    const doc = construireDocument(MODULE, [fiche], 'Fiche essai', 'portrait', 'fiche', CONTEXTE);
    expect(doc.entetes).toEqual(['Rubrique', 'Information enregistrée']);
    expect(doc.lignes).toEqual([
      ['Code', 'P-1'],
      ['Nom', '—'],
      ['Prix', '2\u00a0500 FCFA'],
      ['Quantité', '3'],
      ['Total', '7\u00a0500 FCFA'],
      ['Notes', '—'],
      ['Date', '—'],
    ]);
    expect(doc).toMatchObject({ reference: 'P-1', largeursColonnes: ['34%', '66%'], signable: true });
    expect(doc.ligneTotaux).toBeUndefined();
  });

  it('sets 7 fields side by side in 4 landscape rows, the right half of the last one empty', () => {
    const doc = construireDocument(MODULE, [fiche], 'Fiche essai', 'landscape', 'fiche', CONTEXTE);
    expect(doc.lignes).toHaveLength(4);
    expect(doc.lignes[0]).toEqual(['Code', 'P-1', 'Total', '7\u00a0500 FCFA']);
    expect(doc.lignes[3]).toEqual(['Quantité', '3', '', '']);
  });

  it('falls back to the id for a missing reference, but keeps an empty one', () => {
    const sans = construireDocument(MODULE, [{ id: 'abcdef123456' }], 't', 'portrait', 'fiche', CONTEXTE);
    expect(sans.reference).toBe('abcdef12');
    const vide = construireDocument(
      MODULE,
      [{ id: 'abcdef123456', code: '' }],
      't',
      'portrait',
      'fiche',
      CONTEXTE,
    );
    expect(vide.reference).toBe('');
  });
});

describe('statement', () => {
  const fiches = [
    { id: 'a', code: 'P-1', nom: 'Yassa', prix: 3500, quantite: 2 },
    { id: 'b', code: 'P-2', nom: 'Mafé', prix: 'pas un nombre', quantite: 1 },
  ];

  it('widens a landscape table with non-"textarea" fields, never beyond 6 columns in portrait', () => {
    expect(colonnesDocument(MODULE, 'landscape')).toEqual([
      'code',
      'nom',
      'prix',
      'quantite',
      'total',
      'date',
    ]);
    expect(colonnesDocument(MODULE, 'portrait')).toEqual(['code', 'nom', 'prix']);
    const large = { ...MODULE, colonnes: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'] };
    expect(colonnesDocument(large, 'portrait')).toHaveLength(6);
    expect(colonnesDocument(large, 'landscape')).toHaveLength(9);
  });

  it('totals each amount column over the records, a non-number counting 0', () => {
    const doc = construireDocument(MODULE, fiches, 'État', 'landscape', 'liste', CONTEXTE);
    expect(doc.lignes[1]).toEqual(['P-2', 'Mafé', '0 FCFA', '1', '0 FCFA', '']);
    expect(doc.ligneTotaux).toEqual(['TOTAL (2)', '', '3\u00a0500 FCFA', '', '7\u00a0000 FCFA', '']);
    expect(doc.reference).toBeUndefined();
    expect(doc.alignements).toEqual(['center', 'left', 'right', 'right', 'right', 'center']);
  });

  it('has no totals for one record (which gives its reference) nor without an amount column', () => {
    const une = construireDocument(MODULE, fiches.slice(0, 1), 'État', 'portrait', 'liste', CONTEXTE);
    expect(une.ligneTotaux).toBeUndefined();
    expect(une.reference).toBe('P-1');
    const sansMontant = { ...MODULE, colonnes: ['code', 'nom'] };
    expect(
      construireDocument(sansMontant, fiches, 'État', 'portrait', 'liste', CONTEXTE).ligneTotaux,
    ).toBeUndefined();
  });

  it('writes "TOTAL" and no sum in a first column that is an amount', () => {
    const montantDabord = { ...MODULE, colonnes: ['prix', 'nom'] };
    expect(
      construireDocument(montantDabord, fiches, 'État', 'portrait', 'liste', CONTEXTE).ligneTotaux,
    ).toEqual(['TOTAL (2)', '']);
  });

  it("carries each cell's effective settings and the module's density", () => {
    const preferences = {
      ...preferencesAlignementParDefaut(),
      densiteGlobale: 'confort' as const,
      cellules: { 'b::nom': { h: 'right' as const }, '__header__::code': { v: 'top' as const } },
    };
    const doc = construireDocument(MODULE, fiches, 'État', 'portrait', 'liste', { ...CONTEXTE, preferences });
    expect(doc.densiteTableau).toBe('confort');
    expect(doc.alignementsEntetes![0]).toEqual({ h: 'center', v: 'top', pad: 'confort' });
    expect(doc.alignementsCellules![1]![1]).toEqual({ h: 'right', v: 'middle', pad: 'confort' });
    expect(doc.alignementsCellules![0]![1]!.h).toBe('left');
  });
});

describe('blank entry sheet', () => {
  it('numbers empty lines for the non-computed fields, at most 5 in portrait', () => {
    const doc = genererFicheVierge(MODULE, 'portrait', CONTEXTE);
    expect(doc.entetes).toEqual([
      'Repère',
      'Code',
      'Nom',
      'Prix',
      'Quantité',
      'Notes',
      'Reporté',
      'Réf. app',
    ]);
    expect(doc.lignes).toHaveLength(12);
    expect(doc.lignes[11]).toEqual(['12', '', '', '', '', '', '[ ]', '']);
    expect(doc).toMatchObject({
      titre: 'Fiche de saisie vierge — Essai',
      signable: false,
      orientation: 'portrait',
    });
    const paysage = genererFicheVierge(MODULE, 'landscape', CONTEXTE);
    expect(paysage.lignes).toHaveLength(10);
    expect(paysage.entetes).not.toContain('Total');
  });
});
