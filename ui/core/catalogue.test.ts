import { describe, expect, it } from 'vitest';
import {
  catalogueModules,
  dispositionStore,
  evaluerCalcules,
  evaluerIndicateurs,
  moduleParId,
  moduleParTable,
  valeursInitiales,
  type ValeursFiche,
} from './catalogue';
import { dateDuJour, instantSuivant, numeroAutomatique } from './temps';

function module(id: string) {
  return moduleParId(id);
}

/** The sample records of a module with their computed fields, as the generator stores them. */
function exemplesCalcules(id: string): ValeursFiche[] {
  const m = module(id);
  return m.exemples.map((e) => evaluerCalcules(m, e));
}

describe('catalogue', () => {
  it('lists the five modules in order, with their stores and index lists', () => {
    expect(catalogueModules.map((m) => [m.id, m.table, dispositionStore(m)])).toEqual([
      [
        'module1',
        'carte_plats',
        'id, cree_le, est_exemple, est_formation, code_plat, designation, categorie, cout_revient',
      ],
      [
        'module2',
        'commandes_salle',
        'id, cree_le, est_exemple, est_formation, numero_addition, date_service, creneau_service, numero_table',
      ],
      [
        'module3',
        'stocks_vivres',
        'id, cree_le, est_exemple, est_formation, code_stock, designation, famille, quantite_stock',
      ],
      [
        'module4',
        'achats_marche',
        'id, cree_le, est_exemple, est_formation, numero_achat, date_achat, fournisseur, code_stock',
      ],
      [
        'module5',
        'caisse_restaurant',
        'id, cree_le, est_exemple, est_formation, numero_piece, date_operation, type_operation, libelle_operation',
      ],
    ]);
  });

  it('finds modules by id (unknown id: the first module) and by table', () => {
    expect(moduleParId('module4').table).toBe('achats_marche');
    expect(moduleParId('inconnu').id).toBe('module1');
    expect(moduleParTable('caisse_restaurant')?.id).toBe('module5');
    expect(moduleParTable('comptes')).toBeUndefined();
  });

  it('is immutable', () => {
    expect(() => (catalogueModules[0]!.champs as unknown[]).push({})).toThrow();
  });

  it('reads the listed figures on the sample records only', () => {
    const figures = catalogueModules.map((m) =>
      evaluerIndicateurs(m, exemplesCalcules(m.id)).map((i) => i.valeur),
    );
    expect(figures).toEqual([
      [1963, 4, 4],
      [48500, 6000, 15, 2],
      [143800, 1, 2, 3],
      [170500, 26000, 2, 3],
      [210500, 28500, 182000, 3],
    ]);
  });

  it('yields 0 for every indicator of an empty list', () => {
    for (const m of catalogueModules)
      expect(evaluerIndicateurs(m, []).every((i) => i.valeur === 0)).toBe(true);
  });
});

describe('computed fields and indicators', () => {
  const carte = module('module1');
  const marge = (plats: ValeursFiche[]) => evaluerIndicateurs(carte, plats)[0]!.valeur;

  it.each([
    ['a cost above the price gives a margin of 0', { cout_revient: 4000, prix_unitaire: 3000 }, 0],
    ['empty and non-numeric values count as 0', { cout_revient: '', prix_unitaire: 'abc' }, 0],
    ['a plain margin', { cout_revient: 1650, prix_unitaire: 3500 }, 1850],
  ])('marge_unitaire: %s', (_cas, valeurs, attendu) => {
    expect(evaluerCalcules(carte, valeurs).marge_unitaire).toBe(attendu);
  });

  it('averages margins over dishes in season, rounding halves upward, never negative', () => {
    const plats = [1850, 2000, 1600, 2400].map((m) => ({
      cout_revient: 1000,
      prix_unitaire: 1000 + m,
      statut: 'À la carte',
    }));
    expect(marge(plats)).toBe(1963);
    expect(marge([...plats, { cout_revient: 9000, prix_unitaire: 1, statut: 'Hors saison' }])).toBe(1963);
    expect(marge([{ cout_revient: 9000, prix_unitaire: 1, statut: 'À la carte' }])).toBe(0);
    expect(marge([{ cout_revient: 1, prix_unitaire: 900, statut: 'Hors saison' }])).toBe(0);
  });

  it('never owes a negative balance on a bill overpaid', () => {
    const salle = module('module2');
    const addition = evaluerCalcules(salle, { quantite: 2, prix_unitaire: 3000, montant_verse: 10000 });
    expect([addition.montant_total, addition.reste_a_payer]).toEqual([6000, 0]);
  });

  it('counts a stock at its threshold and a stock with both values empty as alerts', () => {
    const stocks = module('module3');
    const fiches = [
      { quantite_stock: 5, seuil_alerte: 5, statut: 'Disponible' },
      { quantite_stock: '', seuil_alerte: '', statut: 'Disponible' },
      { quantite_stock: 9, seuil_alerte: 2, statut: 'Disponible' },
      { quantite_stock: 9, seuil_alerte: 2, statut: 'Stock bas' },
    ];
    expect(evaluerIndicateurs(stocks, fiches)[1]!.valeur).toBe(3);
  });

  it('leaves cancelled bills out of the amounts but not out of the covers', () => {
    const salle = module('module2');
    const fiches = [
      { montant_total: 7000, reste_a_payer: 1000, nb_couverts: 2, statut: 'Annulée' },
      { montant_total: 3000, reste_a_payer: 0, nb_couverts: 3, statut: 'Servi & Encaissé' },
    ];
    expect(evaluerIndicateurs(salle, fiches).map((i) => i.valeur)).toEqual([3000, 0, 5, 1]);
  });
});

describe('new records and automatic values', () => {
  it('starts a menu item with the first options and a CAR number of this year', () => {
    const v = valeursInitiales(module('module1'));
    expect(v).toMatchObject({
      categorie: 'Plats en sauce',
      creneau_carte: 'Midi & Soir',
      statut: 'À la carte',
    });
    expect(v.code_plat).toMatch(new RegExp(`^CAR-${new Date().getFullYear()}-\\d{4}$`));
  });

  it('dates a new bill today', () => {
    expect(valeursInitiales(module('module2')).date_service).toBe(dateDuJour());
  });

  it('formats numbers and dates from a given instant', () => {
    const instant = new Date(2026, 0, 5, 10, 0, 0);
    expect(dateDuJour(instant)).toBe('05/01/2026');
    expect(numeroAutomatique('CAI', new Date(Date.UTC(2026, 5, 1, 12, 0, 0, 21)))).toBe(
      `CAI-2026-${String(Date.UTC(2026, 5, 1, 12, 0, 0, 21)).slice(-4)}`,
    );
  });

  it.each([
    ['no predecessor', undefined, '2026-11-29T10:15:30.123Z'],
    ['an older predecessor', '2026-11-29T10:15:30.000Z', '2026-11-29T10:15:30.123Z'],
    ['a predecessor in the same millisecond', '2026-11-29T10:15:30.123Z', '2026-11-29T10:15:30.124Z'],
    ['a predecessor ahead of a clock set back', '2026-11-29T11:00:00.000Z', '2026-11-29T11:00:00.001Z'],
  ])('gives a journal instant after %s', (_cas, precedent, attendu) => {
    expect(instantSuivant(new Date('2026-11-29T10:15:30.123Z'), precedent)).toBe(attendu);
  });
});
