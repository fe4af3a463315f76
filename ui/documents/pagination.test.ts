import { describe, expect, it } from 'vitest';
import { structureParDefaut, type Structure } from '../core/structure';
import type { DocumentA4, Orientation } from './modele';
import { nombreLignes, pagesDocument } from './pagination';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

function etat(nombre: number, orientation: Orientation, structure: Partial<Structure> = {}): DocumentA4 {
  return {
    titre: 'État — Service en salle',
    dateDocument: '14/12/2026',
    structure: { ...structureParDefaut, niveaux: [], ...structure },
    entetes: ['N° addition', 'Table / Client', 'Plat', 'Quantité', 'Montant'],
    lignes: Array.from({ length: nombre }, (_, i) => [`ADD-${i}`, `Table ${i}`, 'Yassa', '2', '7 000 FCFA']),
    ligneTotaux: ['TOTAL', '', '', '', '70 000 FCFA'],
    signable: true,
    orientation,
  };
}

describe('pages of a document', () => {
  it('makes one empty page of a document without rows', () => {
    expect(pagesDocument(etat(0, 'portrait'))).toEqual([{ debut: 0, fin: 0 }]);
  });

  it.each(['portrait', 'landscape'] as const)(
    'in %s, never leaves the signature alone on its last page, whatever the row count',
    (orientation) => {
      const signee = { afficherLogo: true, logoDataUrl: PNG, apposerSignature: true, signatureDataUrl: PNG };
      for (let n = 1; n <= 70; n++) {
        const pages = pagesDocument(etat(n, orientation, signee));
        expect(pages[0]!.debut).toBe(0);
        expect(pages.at(-1)!.fin).toBe(n);
        for (const [i, p] of pages.entries()) {
          expect(p.fin, `${n} rows, page ${i + 1}`).toBeGreaterThan(p.debut);
          if (i > 0) expect(p.debut).toBe(pages[i - 1]!.fin);
        }
      }
    },
  );

  it('moves rows over with the signature when they would fill the last page without it', () => {
    const doc = etat(0, 'landscape', { apposerSignature: true, signatureDataUrl: PNG });
    let n = 1;
    while (pagesDocument({ ...doc, lignes: etat(n + 1, 'landscape').lignes, signable: false }).length === 1)
      n++;
    // n rows fill the first page to the brim: with the signature, some of them go on page 2.
    const pages = pagesDocument({ ...doc, lignes: etat(n, 'landscape').lignes });
    expect(pages).toHaveLength(2);
    expect(pages[1]!.fin - pages[1]!.debut).toBeGreaterThanOrEqual(1);
  });

  it('puts fewer rows on a page when their texts wrap', () => {
    const courtes = pagesDocument(etat(40, 'portrait'));
    const longues = etat(40, 'portrait');
    longues.lignes = longues.lignes.map((l) => [
      l[0]!,
      `${l[1]} — ${'Mme Adjoua Kouassi-N’Guessan '.repeat(3)}`,
      ...l.slice(2),
    ]);
    expect(pagesDocument(longues).length).toBeGreaterThan(courtes.length);
  });

  it.each([
    ['Yassa', 100, 9, 1],
    ['Yassa poulet et riz blanc', 40, 9, 4],
    ['ligne 1\nligne 2', 500, 9, 2],
    ['ABCDEFGHIJKLMNOPQRSTUVWXYZ', 50, 10, 4],
  ])('counts %j in %i points at %i points as %i line(s)', (texte, largeur, taille, lignes) => {
    expect(nombreLignes(texte, largeur, taille)).toBe(lignes);
  });
});
