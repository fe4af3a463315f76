import { describe, expect, it } from 'vitest';
import {
  barreInferieureVisible,
  clavierOuvert,
  depilerEmplacement,
  empilerEmplacement,
  type Emplacement,
} from './pile';

const m1: Emplacement = { ecran: 'module', moduleId: 'module1' };
const m2: Emplacement = { ecran: 'module', moduleId: 'module2' };
const aide: Emplacement = { ecran: 'aide' };

describe('navigation stack', () => {
  it('pushes nothing when the same location is opened twice, and goes back in order', () => {
    let pile = empilerEmplacement([], m1, { ...m1, sousRubrique: '' });
    expect(pile).toEqual([]);
    pile = empilerEmplacement(pile, m1, m2);
    pile = empilerEmplacement(pile, m2, aide);
    let r = depilerEmplacement(pile, aide);
    expect(r.precedent).toEqual(m2);
    r = depilerEmplacement(r.pile, m2);
    expect(r.precedent).toEqual(m1);
    r = depilerEmplacement(r.pile, m1);
    expect(r.precedent).toEqual({ ecran: 'accueil' });
    expect(depilerEmplacement(r.pile, { ecran: 'accueil' }).precedent).toBeNull();
  });

  it('keeps only the last 40 previous locations', () => {
    let pile: Emplacement[] = [];
    let courant: Emplacement = { ecran: 'accueil' };
    for (let i = 0; i < 41; i++) {
      const cible: Emplacement = { ecran: 'module', moduleId: `module${i}` };
      pile = empilerEmplacement(pile, courant, cible);
      courant = cible;
    }
    expect(pile).toHaveLength(40);
    expect(pile[0]).toEqual({ ecran: 'module', moduleId: 'module0' });
    expect(depilerEmplacement([], { ecran: 'module', moduleId: 'm', sousRubrique: 's' }).precedent).toEqual({
      ecran: 'module',
      moduleId: 'm',
    });
  });
});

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
