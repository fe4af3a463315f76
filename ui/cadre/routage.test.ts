import { describe, expect, it } from 'vitest';
import { router, routageInitial, type ActionRoutage, type EtatRoutage } from './routage';

const suite = (actions: ActionRoutage[], depart = routageInitial('module1')): EtatRoutage =>
  actions.reduce(router, depart);
const module = (moduleId: string): ActionRoutage => ({ type: 'module', moduleId });
const ecran = (e: 'accueil' | 'aide' | 'journal', reinitialiser = false): ActionRoutage => ({
  type: 'ecran',
  ecran: e,
  reinitialiser,
});

describe('unsaved-changes guard', () => {
  const enSaisie = suite([module('module1'), { type: 'modifie', modifie: true }]);

  it('holds a navigation away from a modified form until the user chooses', () => {
    const retenu = router(enSaisie, module('module2'));
    expect(retenu).toMatchObject({ ecran: 'module', moduleId: 'module1', enAttente: module('module2') });
    expect(router(retenu, { type: 'continuer' })).toMatchObject({
      moduleId: 'module1',
      formulaireModifie: true,
      enAttente: null,
    });
    expect(router(retenu, { type: 'quitter' })).toMatchObject({
      moduleId: 'module2',
      formulaireModifie: false,
      enAttente: null,
      pile: [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module1' }],
    });
  });

  it('lets every navigation through when the form is clean or the screen is not a module', () => {
    expect(router(suite([module('module1')]), ecran('aide')).ecran).toBe('aide');
    expect(router(suite([ecran('aide'), { type: 'modifie', modifie: true }]), ecran('journal')).ecran).toBe(
      'journal',
    );
  });
});

describe('navigation and back', () => {
  it('opening the same module twice pushes nothing; back walks module 2, module 1, then home', () => {
    let etat = suite([module('module1'), module('module1'), module('module2'), ecran('aide')]);
    expect(etat.pile).toHaveLength(3);
    const vus: string[] = [];
    for (let i = 0; i < 4; i++) {
      etat = router(etat, { type: 'retour' });
      vus.push(etat.ecran === 'module' ? etat.moduleId : etat.ecran);
    }
    expect(vus).toEqual(['module2', 'module1', 'accueil', 'accueil']);
  });

  it('the dashboard and a reset empty the stack; each change of screen is a new visit', () => {
    expect(suite([module('module2'), ecran('aide'), ecran('accueil')]).pile).toEqual([]);
    expect(suite([module('module2'), ecran('journal', true)]).pile).toEqual([]);
    const etat = suite([module('module2'), { type: 'vue', vue: 'formulaire' }, ecran('aide')]);
    expect(etat).toMatchObject({ visite: 2, vue: 'liste' });
    expect(router(etat, { type: 'session' })).toMatchObject({ ecran: 'accueil', pile: [], visite: 3 });
  });
});
