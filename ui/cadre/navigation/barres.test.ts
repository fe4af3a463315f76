import { describe, expect, it } from 'vitest';
import { barreInferieureVisible, clavierOuvert } from './barres';

describe('phone bars', () => {
  it('hides the bottom navigation in a record or a form, on secondary screens and with the keyboard open', () => {
    expect(barreInferieureVisible('module', 'liste', false)).toBe(true);
    expect(barreInferieureVisible('module', 'formulaire', false)).toBe(false);
    expect(barreInferieureVisible('module', 'fiche', false)).toBe(false);
    expect(barreInferieureVisible('aide', 'liste', false)).toBe(false);
    expect(barreInferieureVisible('accueil', 'liste', true)).toBe(false);
  });

  it.each([
    [390, 844, 844, { tagName: 'INPUT', type: 'search' }, true],
    [390, 844, 844, { tagName: 'INPUT', type: 'checkbox' }, false],
    [390, 844, 844, { tagName: 'SELECT' }, true],
    [390, 844, 600, null, true],
    [390, 844, 700, null, false],
    [800, 844, 400, { tagName: 'TEXTAREA' }, false],
  ])('clavierOuvert(%i × %i, visible %i, %j) = %s', (l, h, v, focus, attendu) => {
    expect(clavierOuvert(l, h, v, focus)).toBe(attendu);
  });
});
