import Encodeur from '@point-of-sale/receipt-printer-encoder';
import { describe, expect, it } from 'vitest';
import { lireEscpos } from '../../tests/e2e/outils/imprimante';
import { modeleRecu, type DonneesRecu } from '../service/recu';
import { octetsTicket, type ReglagesTicket } from './escpos';
import { textePourPage, type PageCode } from './pagesCode';

const recu: DonneesRecu = {
  sorte: 'recu',
  nom: 'Chez Mama Adjoua',
  entete: ['Rue des Flamboyants, Abidjan', 'Tél. 07 00 00 00'],
  numero: 'A-0042',
  date: '14/12/2026 12:30',
  table: 'Table 5',
  serveur: 'awa',
  couverts: 3,
  articles: [
    {
      designation: 'Poulet braisé à l’attiéké, sauce « maison » et alloco',
      quantite: 2,
      prixUnitaire: 4500,
      total: 9000,
    },
    { designation: 'Bissap', quantite: 1, prixUnitaire: 3500, total: 3500, note: 'sans glaçons' },
  ],
  total: 12500,
  devise: 'FCFA',
  paiement: { mode: 'Mobile Money', montant: 12500, reference: 'MM-778899' },
  reste: 0,
};

const reglages = (largeur: number, pageCode: PageCode = 'cp858'): ReglagesTicket => ({
  largeur,
  pageCode,
  coupe: true,
  tiroir: true,
});

describe('a receipt as ESC/POS bytes', () => {
  it.each([32, 48])('lays the receipt out at %i characters, read back as the same French text', (largeur) => {
    const lu = lireEscpos(octetsTicket(Encodeur, modeleRecu(recu), reglages(largeur), 'MM-778899'));
    expect(lu.lignes.every((l) => l.length <= largeur)).toBe(true);
    // Totals and amounts end on the right edge.
    const total = lu.lignes.find((l) => l.startsWith('TOTAL'));
    expect(total).toBe(`TOTAL${' '.repeat(largeur - 'TOTAL'.length - '12 500 FCFA'.length)}12 500 FCFA`);
    expect(lu.lignes).toContain(`  2 x 4 500${' '.repeat(largeur - 11 - 5)}9 000`);
    // The long dish name is wrapped at a space, its accents and quotes printed, nothing unprintable.
    const nom = lu.lignes.findIndex((l) => l.startsWith('Poulet braisé'));
    expect(lu.lignes[nom]!.endsWith(' ')).toBe(false);
    expect(`${lu.lignes[nom]} ${lu.lignes[nom + 1]!.trim()}`).toMatch(
      /^Poulet braisé à l'attiéké, sauce « maison »/,
    );
    expect(lu.lignes.join('\n')).not.toContain('?');
    expect(lu.lignes).toContain('  (sans glaçons)');
    expect(lu.lignes).toContain('Réf. MM-778899');
    // Commands: the table chosen, the bold total, the QR code of the reference, the cut, the drawer.
    expect(lu.commandes.slice(0, 1)).toEqual(['init']);
    expect(lu.commandes).toContain('page:19');
    expect(lu.commandes).toContain('gras:1');
    expect(lu.commandes).toContain('qr:MM-778899');
    expect(lu.commandes.indexOf('coupe')).toBeLessThan(lu.commandes.indexOf('tiroir'));
  });

  it('neither cuts nor opens the drawer when the printer has neither', () => {
    const lu = lireEscpos(
      octetsTicket(Encodeur, modeleRecu(recu), { ...reglages(32), coupe: false, tiroir: false }),
    );
    expect(lu.commandes).not.toContain('coupe');
    expect(lu.commandes).not.toContain('tiroir');
    expect(lu.commandes.some((c) => c.startsWith('qr:'))).toBe(false);
  });
});

describe('the character table', () => {
  it.each<[PageCode, number, string, string]>([
    ['cp858', 19, 'Crème brûlée « spéciale » 5 €', 'Crème brûlée « spéciale » 5 €'],
    ['cp850', 2, 'Crème brûlée « spéciale » 5 €', 'Crème brûlée « spéciale » 5 EUR'],
    ['windows1252', 16, 'L’œuf – “frais” 5 €', 'L’œuf – “frais” 5 €'],
    ['cp858', 19, 'L’œuf – “frais”…', 'L\'oeuf - "frais"...'],
    ['cp858', 19, 'Ŋgɔ̃ ɛ ẽ Ɔ ɲ', 'Ngo e e O ny'],
    ['cp850', 2, 'Attiéké 🍗', 'Attiéké ?'],
  ])('%s prints %s as %s', (page, numero, texte, attendu) => {
    expect(textePourPage(texte, page)).toBe(attendu);
    const lu = lireEscpos(
      octetsTicket(Encodeur, [{ sorte: 'texte', texte }], {
        ...reglages(48, page),
        coupe: false,
        tiroir: false,
      }),
    );
    expect(lu.commandes).toContain(`page:${numero}`);
    expect(lu.lignes[0]).toBe(attendu);
  });
});
