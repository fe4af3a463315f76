import { describe, expect, it } from 'vitest';
import { lireBrouillons, type Brouillon } from './brouillons';

const brouillon: Brouillon = {
  commandeId: 'c1',
  table: 'Table 5',
  numero: 'COM-2026-0001',
  couverts: 2,
  ouverteLe: '2026-12-14T12:00:00.000Z',
  lignes: [{ id: 'l1', code_plat: 'Mafé', quantite: 2, prix_unitaire: 3000, observations: 'sans piment' }],
};

describe('orders kept on the device', () => {
  it('reads back what was kept', () => {
    expect(lireBrouillons(JSON.stringify([brouillon]))).toEqual([brouillon]);
  });

  it.each([
    ['nothing', null],
    ['broken text', '[{'],
    ['not a list', '{"a":1}'],
    ['an order without a name', JSON.stringify([{ ...brouillon, table: 5 }])],
    ['negative covers', JSON.stringify([{ ...brouillon, couverts: -1 }])],
    ['a line without id', JSON.stringify([{ ...brouillon, lignes: [{ quantite: 1 }] }])],
    ['a line holding an object', JSON.stringify([{ ...brouillon, lignes: [{ id: 'l', x: { y: 1 } }] }])],
  ])('leaves out %s', (_, texte) => {
    expect(lireBrouillons(texte)).toEqual([]);
  });

  it('keeps the readable orders beside one that is not', () => {
    expect(lireBrouillons(JSON.stringify([brouillon, { table: 'x' }]))).toEqual([brouillon]);
  });
});
