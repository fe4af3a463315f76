// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  appliquerReglagesFormulaire,
  appliquerTheme,
  classeLargeur,
  lireReglagesFormulaire,
  lireTheme,
} from './apparence';
import { estEtroit } from '../espace/affichage';

beforeEach(() => localStorage.clear());

describe('theme', () => {
  it("keeps an account's own theme over the device's last one", () => {
    appliquerTheme('sombre', 'a');
    appliquerTheme('clair', 'b');
    expect(lireTheme('a')).toBe('sombre');
    expect(lireTheme('c')).toBe('clair');
    expect(lireTheme()).toBe('clair');
    expect(document.documentElement.dataset.theme).toBe('clair');
  });

  it('falls back to the device theme and ignores unknown values', () => {
    localStorage.setItem('kalumo-theme', 'sombre');
    localStorage.setItem('kalumo-theme-a', 'rose');
    expect(lireTheme('a')).toBe('sombre');
  });
});

describe('width classes', () => {
  it.each([
    [359, 800, false, 'telephone', true],
    [639, 800, false, 'telephone', true],
    [640, 800, false, 'tablette', false],
    [900, 480, true, 'tablette', true],
    [900, 480, false, 'tablette', false],
    [1023, 700, true, 'tablette', false],
    [1024, 768, false, 'bureau', false],
  ])('%i×%i (coarse %s) is %s, narrow %s', (largeur, hauteur, pointeurGrossier, classe, etroit) => {
    expect(classeLargeur(largeur)).toBe(classe);
    expect(estEtroit({ largeur, hauteur, pointeurGrossier })).toBe(etroit);
  });
});

describe('form display preferences', () => {
  const stocker = (cle: string, valeur: object) => localStorage.setItem(cle, JSON.stringify(valeur));

  it.each([
    [false, { hauteurChampPx: 70, espacementLibellePx: 0 }, { hauteurChampPx: 56, espacementLibellePx: 8 }],
    [true, { hauteurChampPx: 'x', espacementLibellePx: 1 }, { hauteurChampPx: 40, espacementLibellePx: 2 }],
    [true, { hauteurChampPx: 44, espacementLibellePx: 9 }, { hauteurChampPx: 44, espacementLibellePx: 9 }],
  ])('narrow %s: stored %j reads %j', (etroit, stocke, lu) => {
    stocker(etroit ? 'kalumo-form-affichage-android' : 'kalumo-form-affichage', stocke);
    expect(lireReglagesFormulaire(undefined, etroit)).toEqual(lu);
  });

  it('moves untouched 44/8 to 40/2 in a narrow window and writes them back', () => {
    stocker('kalumo-form-affichage-android-a', { hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(lireReglagesFormulaire('a', true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    expect(JSON.parse(localStorage.getItem('kalumo-form-affichage-android-a')!)).toMatchObject({
      hauteurChampPx: 40,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: false,
      versionSchema: 2,
    });
    stocker('kalumo-form-affichage-android-a', {
      hauteurChampPx: 44,
      espacementLibellePx: 8,
      personnaliseParUtilisateur: true,
    });
    expect(lireReglagesFormulaire('a', true)).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
  });

  it('applies clamped values to the root element and keeps the account key and device key apart', () => {
    appliquerReglagesFormulaire({ hauteurChampPx: 60, espacementLibellePx: 5 }, 'a', undefined, false);
    expect(document.documentElement.style.getPropertyValue('--kalumo-field-height')).toBe('56px');
    expect(document.documentElement.style.getPropertyValue('--kalumo-label-gap')).toBe('5px');
    expect(lireReglagesFormulaire('a', false)).toEqual({ hauteurChampPx: 56, espacementLibellePx: 5 });
    expect(lireReglagesFormulaire('b', false)).toEqual({ hauteurChampPx: 56, espacementLibellePx: 5 });
    expect(lireReglagesFormulaire('a', true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });
});
