import { describe, expect, it } from 'vitest';
import {
  alignementEffectif,
  alignementParDefaut,
  appliquerReglage,
  nombreReglagesAlignement,
  normaliserPreferencesAlignement,
  preferencesAlignementParDefaut,
  type PreferencesAlignement,
} from './modele';
import {
  lirePreferencesAlignement,
  lirePreferencesOrientation,
  memoriserOrientation,
  memoriserPreferencesAlignement,
  orientationPour,
  reinitialiserOrientations,
  CLE_ORIENTATIONS,
} from './preferences';

function stockage(initial: Record<string, string> = {}) {
  const donnees = new Map(Object.entries(initial));
  return {
    donnees,
    getItem: (k: string) => donnees.get(k) ?? null,
    setItem: (k: string, v: string) => void donnees.set(k, v),
    removeItem: (k: string) => void donnees.delete(k),
  };
}

describe('default alignment of a column', () => {
  it.each([
    ['prix_unitaire', 'montant', 'right'],
    ['portions_jour', 'entier', 'right'],
    ['marge_unitaire', 'calcule', 'left'],
    ['reste_du', 'calcule', 'right'],
    ['nb_couverts', 'calcule', 'right'],
    ['frais_livraison', 'texte', 'right'],
    ['date_service', 'date', 'center'],
    ['statut', 'statut', 'center'],
    ['code_plat', 'texte', 'center'],
    ['numero_table', 'texte', 'center'],
    ['id client', 'texte', 'center'],
    ['idee', 'texte', 'left'],
    ['etat_table', 'select', 'center'],
    ['designation', 'TEXTE', 'left'],
  ])('%s (%s) is %s', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });
});

describe('alignment preferences', () => {
  it('takes a cell entry over its column entry over the default, padding from the density', () => {
    let prefs: PreferencesAlignement = { ...preferencesAlignementParDefaut(), densiteGlobale: 'compact' };
    prefs = appliquerReglage(prefs, 'colonne', 'r1', 'prix', { h: 'center', v: 'top' });
    prefs = appliquerReglage(prefs, 'cellule', 'r1', 'prix', { h: 'left' });
    expect(alignementEffectif(prefs, 'r1', 'prix', 'montant')).toEqual({
      h: 'left',
      v: 'top',
      pad: 'compact',
    });
    expect(alignementEffectif(prefs, 'r2', 'prix', 'montant')).toEqual({
      h: 'center',
      v: 'top',
      pad: 'compact',
    });
    expect(alignementEffectif(prefs, '__header__', 'nom', 'texte')).toEqual({
      h: 'left',
      v: 'middle',
      pad: 'compact',
    });
    // Two entries and a density other than normal.
    expect(nombreReglagesAlignement(prefs)).toBe(3);
  });

  it('drops values that are not allowed texts and entries left empty', () => {
    expect(
      normaliserPreferencesAlignement({
        densiteGlobale: 'serre',
        colonnes: { a: { h: 'justify', v: 'top' }, b: { pad: 12 } },
        cellules: { 'x::a': { pad: 'confort', autre: 1 } },
        inconnu: true,
      }),
    ).toEqual({
      densiteGlobale: 'normal',
      colonnes: { a: { v: 'top' } },
      cellules: { 'x::a': { pad: 'confort' } },
    });
    expect(normaliserPreferencesAlignement([1])).toEqual(preferencesAlignementParDefaut());
  });

  it('stores one map of modules and reads back each module, whatever else the map holds', () => {
    const s = stockage({ 'kalumo-table-align-v1': '{"module2":{"densiteGlobale":"confort"},"module3":7}' });
    memoriserPreferencesAlignement('module1', { densiteGlobale: 'compact', colonnes: {}, cellules: {} }, s);
    expect(lirePreferencesAlignement('module1', s).densiteGlobale).toBe('compact');
    expect(lirePreferencesAlignement('module2', s).densiteGlobale).toBe('confort');
    expect(lirePreferencesAlignement('module3', s)).toEqual(preferencesAlignementParDefaut());
    expect(lirePreferencesAlignement('module1', stockage({ 'kalumo-table-align-v1': '{' }))).toEqual(
      preferencesAlignementParDefaut(),
    );
  });
});

describe('remembered orientations', () => {
  it('starts from the recommended orientations and keeps only valid stored values', () => {
    const s = stockage({
      [CLE_ORIENTATIONS]: '{"fiche":"landscape","liste":"Portrait","vierge":3,"autre":"x"}',
    });
    expect(lirePreferencesOrientation(s)).toEqual({
      fiche: 'landscape',
      liste: 'landscape',
      vierge: 'landscape',
      contrat: 'portrait',
      derniere: 'portrait',
    });
    expect(orientationPour('fiche', stockage({ [CLE_ORIENTATIONS]: 'pas du json' }))).toBe('portrait');
  });

  it('remembers a choice with the last one, and the reset removes the key', () => {
    const s = stockage();
    expect(memoriserOrientation('liste', 'portrait', s)).toMatchObject({
      liste: 'portrait',
      derniere: 'portrait',
    });
    memoriserOrientation('fiche', 'landscape', s);
    expect(lirePreferencesOrientation(s)).toMatchObject({
      fiche: 'landscape',
      liste: 'portrait',
      derniere: 'landscape',
    });
    expect(reinitialiserOrientations(s)).toMatchObject({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'landscape',
    });
    expect(s.donnees.has(CLE_ORIENTATIONS)).toBe(false);
  });

  it('never fails when the storage refuses access', () => {
    const refuse = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
      removeItem: () => {
        throw new Error('SecurityError');
      },
    };
    expect(memoriserOrientation('vierge', 'portrait', refuse).vierge).toBe('portrait');
    expect(reinitialiserOrientations(refuse).vierge).toBe('landscape');
  });
});
