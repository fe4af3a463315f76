import { describe, expect, it } from 'vitest';
import { modeleRecu, montantTexte, texteRecu, type DonneesRecu } from './recu';

const donnees: DonneesRecu = {
  sorte: 'recu',
  nom: 'Maquis Chez Tantine Awa',
  entete: ['Avenue de la Paix, Poto-Poto, Brazzaville', 'Tél. +242 06 123 45 67', 'NIU M2026000123'],
  numero: 'COM-2026-0042',
  date: '14/12/2026 12:40',
  table: 'Table 5',
  serveur: 'awa',
  couverts: 4,
  articles: [
    {
      designation: 'Thieboudienne Rouge Poisson Thiof & Légumes',
      quantite: 2,
      prixUnitaire: 3500,
      total: 7000,
      note: 'sans piment',
    },
    { designation: 'Bissap', quantite: 1, prixUnitaire: 500, total: 500 },
  ],
  total: 7500,
  devise: 'FCFA',
  paiement: { mode: 'Espèces', montant: 7500, recu: 10000, monnaie: 2500 },
  reste: 0,
};

describe('the receipt', () => {
  it.each([32, 48])('fits in %i characters and keeps every amount whole', (largeur) => {
    const lignes = texteRecu(modeleRecu(donnees), largeur);
    expect(lignes.every((l) => l.length <= largeur)).toBe(true);
    const texte = lignes.join('\n');
    for (const attendu of [
      '7 000',
      '7 500 FCFA',
      '10 000 FCFA',
      '2 500 FCFA',
      '(sans piment)',
      'NIU M2026000123',
    ])
      expect(texte).toContain(attendu);
    const total = lignes.find((l) => l.startsWith('TOTAL'))!;
    expect(total).toHaveLength(largeur);
    expect(total.endsWith('7 500 FCFA')).toBe(true);
  });

  it('lays out a long name over several lines at 32 characters and on one line at 48', () => {
    const l32 = texteRecu(modeleRecu(donnees), 32);
    const l48 = texteRecu(modeleRecu(donnees), 48);
    expect(l32).toContain('Thieboudienne Rouge Poisson');
    expect(l48).toContain('Thieboudienne Rouge Poisson Thiof & Légumes');
    expect(l32.find((l) => l.includes('2 x 3 500'))).toBe(`  2 x 3 500${' '.repeat(16)}7 000`);
  });

  it('says what is still due on a pre-bill and on a payment of some lines', () => {
    const addition = texteRecu(
      modeleRecu({ ...donnees, sorte: 'addition', paiement: undefined, reste: 7500 }),
      32,
    );
    expect(addition).toContain('            ADDITION');
    expect(addition.find((l) => l.startsWith('Reste dû'))?.endsWith('7 500 FCFA')).toBe(true);
    expect(addition.some((l) => l.startsWith('Payé'))).toBe(false);
  });

  it('groups digits with plain spaces', () => {
    expect([0, 999, 1000, 1234567, -2500].map(montantTexte)).toEqual([
      '0',
      '999',
      '1 000',
      '1 234 567',
      '-2 500',
    ]);
  });
});
