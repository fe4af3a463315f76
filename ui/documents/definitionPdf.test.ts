import { describe, expect, it } from 'vitest';
import { structureParDefaut, type Structure } from '../core/structure';
import {
  definitionPdf,
  largeursTableau,
  margeCellule,
  taillePoliceTableau,
  type Bloc,
} from './definitionPdf';
import type { DocumentA4 } from './modele';
import { echapperHtml, pageImpression } from './pageImpression';
import { pagesDocument } from './pagination';
import { nomAvecExtensionPdf } from './rendu';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

function document(modif: Partial<DocumentA4> = {}, structure: Partial<Structure> = {}): DocumentA4 {
  return {
    titre: 'État — Carte',
    dateDocument: '05/03/2026',
    structure: { ...structureParDefaut, niveaux: [], ...structure },
    entetes: ['Code', 'Nom'],
    lignes: [['<b>P-1</b>', 'Yassa & riz']],
    signable: true,
    orientation: 'portrait',
    ...modif,
  };
}

/** Every text of the definition's blocks, in order. */
function textes(bloc: unknown): string[] {
  if (Array.isArray(bloc)) return bloc.flatMap(textes);
  if (typeof bloc !== 'object' || bloc === null) return typeof bloc === 'string' ? [bloc] : [];
  return Object.entries(bloc).flatMap(([k, v]) =>
    k === 'text' || k === 'stack' || k === 'columns' || k === 'content' ? textes(v) : [],
  );
}

function signature(doc: DocumentA4): Bloc {
  return definitionPdf(doc).content.at(-1)!;
}

describe('PDF layout', () => {
  it.each([
    [8, true, 8],
    [7, true, 8.5],
    [6, false, 8.2],
    [5, false, 9],
    [0, false, 9],
  ])('sets a table of %i columns (landscape %s) at %s points', (colonnes, paysage, taille) => {
    expect(taillePoliceTableau(colonnes, paysage)).toBe(taille);
  });

  it('uses the given widths only when there is one per header', () => {
    expect(largeursTableau({ entetes: ['a', 'b'], largeursColonnes: ['34%', '66%'] })).toEqual([
      '34%',
      '66%',
    ]);
    expect(largeursTableau({ entetes: ['a', 'b', 'c'], largeursColonnes: ['34%', '66%'] })).toEqual([
      '*',
      '*',
      '*',
    ]);
  });

  it.each([
    [{ v: 'top', pad: 'confort' }, [0, 0, 0, 8]],
    [{ v: 'bottom', pad: 'compact' }, [0, 3, 0, 0]],
    [{ v: 'middle', pad: 'confort' }, [0, 4, 0, 4]],
    [{ v: 'middle', pad: 'normal' }, undefined],
  ] as const)('places a cell %o with the margin %o', (reglage, marge) => {
    expect(margeCellule(reglage)).toEqual(marge);
  });

  it('numbers every page in its footer, with the orientation', () => {
    const d = definitionPdf(document({ orientation: 'landscape' }));
    expect(textes(d.footer(2, 3))).toEqual(['', 'A4 Paysage · Page 2 sur 3']);
    expect(d).toMatchObject({ pageOrientation: 'landscape', pageMargins: [28, 28, 28, 42] });
  });

  it('writes "Fait à ________" without a city and "Le Responsable" without a function', () => {
    const t = textes(
      signature(document({}, { villeSignature: ' ', signataireFonction: '', signataireNom: '' })),
    );
    expect(t).toEqual(['', 'Fait à ________, le 05/03/2026', 'Le Responsable', 'Signature et cachet']);
  });

  it('sets the stamp alone, followed by "Signature importée", when there is no signature image', () => {
    const bloc = signature(document({}, { apposerSignature: true, apposerCachet: true, cachetDataUrl: PNG }));
    const images = JSON.stringify(bloc).match(/"image":/g);
    expect(images).toHaveLength(1);
    expect(JSON.stringify(bloc)).toContain('"fit":[72,72]');
    expect(textes(bloc)).toContain('Signature importée');
  });

  it('leaves the signature block out of an unsigned document and the logo out when switched off', () => {
    const d = definitionPdf(document({ signable: false }, { afficherLogo: false, logoDataUrl: PNG }));
    expect(JSON.stringify(d.content)).not.toContain('"image"');
    expect(textes(d.content)).not.toContain('Signature et cachet');
  });

  it('fills the zebra rows and the totals row', () => {
    const d = definitionPdf(
      document({
        lignes: [
          ['a', '1'],
          ['b', '2'],
          ['c', '3'],
        ],
        ligneTotaux: ['TOTAL (3)', '6'],
      }),
    );
    const table = d.content.find((b) => 'table' in b) as {
      layout: { fillColor: (i: number) => string | null };
    };
    expect([0, 1, 2, 3, 4].map(table.layout.fillColor)).toEqual([
      '#1D3F91',
      null,
      '#F8FAFC',
      null,
      '#E4E7EC',
    ]);
  });

  it('writes whole the body cells that surely fit on one line, and lets the others wrap', () => {
    const long = 'Mme Adjoua Kouassi-N’Guessan épouse Ouédraogo '.repeat(3);
    const d = definitionPdf(
      document({ lignes: [['P-1', long, 'ligne 1\nligne 2']], entetes: ['Code', 'Nom', 'Note'] }),
    );
    const table = d.content.find((b) => 'table' in b) as { table: { body: Bloc[][] } };
    const [entete, ligne] = table.table.body as [Bloc[], Bloc[]];
    expect(ligne.map((c) => c.noWrap ?? false)).toEqual([true, false, false]);
    expect(entete.some((c) => 'noWrap' in c)).toBe(false);
  });

  it('lays out a part of the pages: the head on the first page only, the signature and totals on the last, footers numbered in the whole', () => {
    const lignes = Array.from({ length: 90 }, (_, i) => [`P-${i}`, `Plat ${i}`]);
    const doc = document({ lignes, ligneTotaux: ['TOTAL (90)', ''] });
    const decoupage = pagesDocument(doc);
    expect(decoupage.length).toBeGreaterThanOrEqual(3);
    const parties = [
      { debut: 0, fin: 1 },
      { debut: 1, fin: decoupage.length },
    ].map((pages) => definitionPdf(doc, { decoupage, pages }));
    const [premiere, seconde] = parties as [
      ReturnType<typeof definitionPdf>,
      ReturnType<typeof definitionPdf>,
    ];
    expect(textes(premiere.content)).toContain('ÉTAT — CARTE');
    expect(textes(seconde.content)).not.toContain('ÉTAT — CARTE');
    expect(textes(premiere.content)).not.toContain('Signature et cachet');
    expect(textes(seconde.content)).toContain('Signature et cachet');
    expect(JSON.stringify(premiere.content)).not.toContain('TOTAL (90)');
    expect(JSON.stringify(seconde.content)).toContain('TOTAL (90)');
    const tableaux = seconde.content.filter((b) => 'table' in b);
    expect(tableaux).toHaveLength(decoupage.length - 1);
    expect(tableaux.map((t) => t.pageBreak)).toEqual([undefined, ...tableaux.slice(1).map(() => 'before')]);
    expect(textes(seconde.footer(1, decoupage.length - 1))).toContain(
      `A4 Portrait · Page 2 sur ${decoupage.length}`,
    );
    // A whole document numbers its pages as the engine counts them.
    expect(textes(definitionPdf(doc).footer(3, 7))).toContain('A4 Portrait · Page 3 sur 7');
  });
});

describe('print page', () => {
  it('prints tags typed in a cell literally', () => {
    expect(echapperHtml('<a href="x">&</a>')).toBe('&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;');
    const html = pageImpression(document({ titre: '<script>alert(1)</script>' }));
    expect(html).not.toContain('<script>alert');
    expect(html).toContain('&lt;b&gt;P-1&lt;/b&gt;');
    expect(html).toContain('Yassa &amp; riz');
    expect(html).toContain('@page{size:A4 portrait;margin:12mm}');
    expect(html).toContain('A4 Portrait · Page 1 / 1');
  });

  it('writes no image that is not one, and runs no script whatever the page holds', () => {
    const piege = `${PNG}" onerror="fetch('/api')`;
    const html = pageImpression(
      document(
        {},
        {
          afficherLogo: true,
          logoDataUrl: piege,
          apposerSignature: true,
          signatureDataUrl: '"><script>alert(1)</script>',
          apposerCachet: true,
          cachetDataUrl: PNG,
        },
      ),
    );
    expect(html).not.toContain('onerror');
    expect(html).not.toContain('<script');
    expect(html.match(/<img /g)).toEqual(['<img ']);
    expect(html).toContain(`<img class="cachet" alt="Cachet" src="${PNG}">`);
    expect(html).toContain(
      `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'">`,
    );
  });
});

describe('PDF file names', () => {
  it.each([
    ['etat', 'etat.pdf'],
    ['etat.pdf', 'etat.pdf'],
    ['ETAT.PDF', 'ETAT.PDF.pdf'],
  ])('%s is saved as %s', (nom, attendu) => {
    expect(nomAvecExtensionPdf(nom)).toBe(attendu);
  });
});
