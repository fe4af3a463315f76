import { describe, expect, it } from 'vitest';
import { formaterMontant } from './montants';

const NBSP = '\u00a0';

describe('formaterMontant', () => {
  it.each([
    [1234567, 'FCFA', `1${NBSP}234${NBSP}567 FCFA`],
    ['', 'FCFA', '0 FCFA'],
    [undefined, 'FCFA', '0 FCFA'],
    [-2.5, 'FCFA', '-2 FCFA'],
    [2.5, 'FCFA', '3 FCFA'],
    [-0.4, 'FCFA', '0 FCFA'],
    [1999.5, 'FCFA', `2${NBSP}000 FCFA`],
    [1963, 'CDF', `1${NBSP}963 CDF`],
    ['abc', 'FCFA', '0 FCFA'],
  ])('formaterMontant(%j, %s)', (valeur, devise, attendu) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu);
  });
});
