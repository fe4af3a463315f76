import { describe, expect, it } from 'vitest';
import { permissionsRole } from '../core/roles';
import {
  depilerEmplacement,
  ecranAutorise,
  empilerEmplacement,
  type Ecran,
  type Emplacement,
} from './ecrans';

describe('screen access', () => {
  it.each([
    ['operateur', false, ['accueil', 'module', 'aide'], ['journal', 'equipe', 'parametres']],
    ['gestionnaire', false, ['journal'], ['equipe', 'parametres']],
    ['proprietaire', false, ['journal', 'equipe', 'parametres'], []],
    ['proprietaire', true, ['accueil', 'formation'], ['journal', 'equipe', 'parametres']],
  ] as const)('%s (collaborator mode %s)', (role, collab, ouverts, fermes) => {
    const p = permissionsRole(role);
    for (const e of ouverts) expect(ecranAutorise(e as Ecran, p, collab), e).toBe(true);
    for (const e of fermes) expect(ecranAutorise(e as Ecran, p, collab), e).toBe(false);
  });
});

describe('navigation stack', () => {
  const m1: Emplacement = { ecran: 'module', moduleId: 'module1' };

  it('pushes nothing when the target is the current location, and keeps the last 40', () => {
    expect(empilerEmplacement([], m1, { ...m1 })).toEqual([]);
    let pile: Emplacement[] = [];
    for (let i = 0; i < 41; i++) pile = empilerEmplacement(pile, { ecran: 'module', moduleId: `m${i}` }, m1);
    expect(pile).toHaveLength(40);
    expect(pile[0]!.moduleId).toBe('m1');
  });

  it('without history goes to the dashboard, or back to the same screen without its sub-section', () => {
    expect(depilerEmplacement([], m1)).toEqual({ precedent: { ecran: 'accueil' }, pile: [] });
    expect(depilerEmplacement([], { ecran: 'accueil' }).precedent).toBeNull();
    expect(depilerEmplacement([], { ...m1, sousRubrique: 'x' }).precedent).toEqual(m1);
  });
});
