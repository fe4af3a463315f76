// The PDF layout of a `DocumentA4`, as a declarative definition for the PDF engine: band, header, title,
// table cut into the pages the viewer shows (pagination.ts), its header row on every page, signature
// block, footer numbered per page. Pure: the
// engine is loaded elsewhere (moteurPdf.ts), this only describes the pages.
import {
  geometriePage,
  libelleCourtOrientation,
  type AlignementCellule,
  type AlignementH,
  type Densite,
  type DocumentA4,
} from './modele';
import { largeursTexteColonnes, pagesDocument, tientSurUneLigne, type PageDocument } from './pagination';

export const COULEURS = Object.freeze({
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  enteteDroite: '#334155',
  zebre: '#F8FAFC',
  totaux: '#E4E7EC',
  traitExterieur: '#64748B',
  traitInterieur: '#94A3B8',
  faitA: '#475569',
  pied: '#5A6070',
  signatureImportee: '#64748B',
});

/** A block of the engine's definition language (text, columns, stack, table, image, canvas...). */
export type Bloc = Record<string, unknown>;

export interface DefinitionPdf {
  /** False: the engine leaves its streams uncompressed (the worker compresses them natively). */
  compress?: boolean;
  pageSize: 'A4';
  pageOrientation: 'portrait' | 'landscape';
  pageMargins: [number, number, number, number];
  footer: (page: number, pages: number) => Bloc;
  content: Bloc[];
  styles: Record<string, Bloc>;
  defaultStyle: Bloc;
  info?: Record<string, string>;
}

/** The images the engine embeds directly; others are converted beforehand (images.ts). */
export function imageIntegrable(dataUrl: string | undefined): dataUrl is string {
  return typeof dataUrl === 'string' && /^data:image\/(png|jpe?g);base64,/i.test(dataUrl);
}

/** Table font size: smaller as columns grow, per orientation. */
export function taillePoliceTableau(nombreColonnes: number, paysage: boolean): number {
  const c = Math.max(1, nombreColonnes);
  if (paysage) return c >= 8 ? 8 : 8.5;
  return c >= 6 ? 8.2 : 9;
}

/** Column widths: the given ones when there is one per header, else equal shares. */
export function largeursTableau(doc: Pick<DocumentA4, 'entetes' | 'largeursColonnes'>): (string | number)[] {
  const n = Math.max(1, doc.entetes.length);
  if (doc.largeursColonnes && doc.largeursColonnes.length === doc.entetes.length && n === doc.entetes.length)
    return [...doc.largeursColonnes];
  return Array.from({ length: n }, () => '*');
}

/** Cell padding in points, [horizontal, vertical], from the density and the orientation. */
export function paddingPdf(densite: Densite | undefined, paysage: boolean): [number, number] {
  const [h, v] = densite === 'compact' ? [3.5, 3] : densite === 'confort' ? [7.5, 7.2] : [5, 4.8];
  return [paysage ? h : Math.max(3.5, h - 0.5), v];
}

/** Extra margin inside a cell for its vertical placement: [left, top, right, bottom]. */
export function margeCellule(a: AlignementCellule | undefined): [number, number, number, number] | undefined {
  if (!a) return undefined;
  const k = a.pad === 'confort' ? 4 : a.pad === 'compact' ? 1.5 : 2.5;
  if (a.v === 'top') return [0, 0, 0, 2 * k];
  if (a.v === 'bottom') return [0, 2 * k, 0, 0];
  if (a.pad === 'confort') return [0, k, 0, k];
  return undefined;
}

function cellule(texte: string, h: AlignementH, reglage: AlignementCellule | undefined, extra?: Bloc): Bloc {
  const bloc: Bloc = { text: texte, alignment: h, ...extra };
  const marge = margeCellule(reglage);
  if (marge) bloc.margin = marge;
  return bloc;
}

export function texteFaitA(doc: DocumentA4): string {
  return `Fait à ${doc.structure.villeSignature.trim() || '________'}, le ${doc.dateDocument}`;
}

export function fonctionSignataire(doc: DocumentA4): string {
  return doc.structure.signataireFonction.trim() || 'Le Responsable';
}

export function nomSignataire(doc: DocumentA4): string {
  return [doc.structure.signataireTitre, doc.structure.signataireNom]
    .map((t) => (t ?? '').trim())
    .filter((t) => t !== '')
    .join(' ');
}

/** The signature and stamp images to set, each when its switch is on and the image exists. */
export function imagesSignature(doc: DocumentA4): { signature?: string; cachet?: string } {
  const s = doc.structure;
  return {
    signature: s.apposerSignature && s.signatureDataUrl ? s.signatureDataUrl : undefined,
    cachet: s.apposerCachet && s.cachetDataUrl ? s.cachetDataUrl : undefined,
  };
}

/** The right header lines: mentions, reference, date; empty parts skipped. */
export function lignesEnteteDroite(doc: DocumentA4): string[] {
  const lignes = [doc.structure.mentionsDroite ?? ''];
  if (doc.reference && doc.reference.trim() !== '') lignes.push(`Réf. : ${doc.reference}`);
  lignes.push(`Date : ${doc.dateDocument}`);
  return lignes.filter((l) => l.trim() !== '');
}

function blocSignature(doc: DocumentA4): Bloc {
  const { signature, cachet } = imagesSignature(doc);
  const pile: Bloc[] = [
    { text: texteFaitA(doc), fontSize: 8.5, color: COULEURS.faitA, margin: [0, 0, 0, 5] },
    { text: fonctionSignataire(doc), fontSize: 10, bold: true, margin: [0, 0, 0, 8] },
  ];
  const images: Bloc[] = [];
  if (imageIntegrable(signature)) images.push({ image: signature, fit: [105, 64], width: 'auto' });
  if (imageIntegrable(cachet)) images.push({ image: cachet, fit: [72, 72], width: 'auto' });
  if (images.length > 0) {
    pile.push({
      columns: [{ text: '', width: '*' }, ...images, { text: '', width: '*' }],
      columnGap: 8,
      margin: [0, 2, 0, 6],
    });
    pile.push({
      text: 'Signature importée',
      fontSize: 7,
      italics: true,
      color: COULEURS.signatureImportee,
      margin: [0, 0, 0, 4],
    });
  } else {
    pile.push({ text: 'Signature et cachet', fontSize: 8, color: COULEURS.pied, margin: [0, 18, 0, 32] });
  }
  const nom = nomSignataire(doc);
  if (nom) pile.push({ text: nom, fontSize: 10, bold: true, color: COULEURS.bleu });
  return {
    columns: [
      { text: '', width: '*' },
      { width: 240, stack: pile, alignment: 'center' },
    ],
    margin: [0, 22, 0, 0],
    unbreakable: true,
  };
}

export interface OptionsDefinition {
  /** Called with the index of each table line as the engine lays it out (progress of long tables). */
  suiviLigne?: (index: number) => void;
  /** The document's pages, when the caller already has them (`pagesDocument`). */
  decoupage?: readonly PageDocument[];
  /**
   * Only these pages of the document (by index, `fin` excluded), for a PDF made in parts: the head comes
   * with the first page, the signature with the last, and the footers number the pages in the whole.
   */
  pages?: { debut: number; fin: number };
}

/**
 * The table, one per page of `pagesDocument` (the viewer's pages): each page starts with the header
 * row, a page break comes before each but the first, and the totals row ends the last one. The pages
 * never break by themselves, so that rows need not be kept whole; a body cell that surely fits on one
 * line is written whole (`noWrap`), which lays it out and draws it in one piece instead of word by word.
 */
function tableaux(
  doc: DocumentA4,
  paysage: boolean,
  decoupage: readonly PageDocument[],
  { debut: premiere, fin: apres }: { debut: number; fin: number },
  options: OptionsDefinition,
): Bloc[] {
  const nombre = Math.max(1, doc.entetes.length);
  const [ph, pv] = paddingPdf(doc.densiteTableau, paysage);
  const taille = taillePoliceTableau(doc.entetes.length, paysage);
  // Less a point for the font's kerning, which may widen a few pairs.
  const largeursTexte = largeursTexteColonnes(doc).map((l) => l - 1);
  const hAlignement = (i: number, reglage: AlignementCellule | undefined): AlignementH =>
    reglage?.h ?? doc.alignements?.[i] ?? 'left';
  // A new header row for each table: the engine writes its layout into the blocks it is given.
  const entete = () => {
    const cellules = doc.entetes.map((t, i) => {
      const reglage = doc.alignementsEntetes?.[i];
      return cellule(t, hAlignement(i, reglage), reglage, { bold: true, color: '#FFFFFF' });
    });
    return cellules.length > 0 ? cellules : [{ text: '' }];
  };
  const avecTotaux = doc.ligneTotaux !== undefined && doc.ligneTotaux.length > 0;
  const derniere = decoupage.length - 1;
  return decoupage.slice(premiere, apres).map(({ debut, fin }, indice) => {
    const p = premiere + indice;
    const corps: Bloc[][] = [entete()];
    for (let r = debut; r < fin; r++) {
      const ligne = doc.lignes[r]!;
      const reglages = doc.alignementsCellules?.[r];
      const cellules: Bloc[] = [];
      for (let i = 0; i < nombre; i++) {
        const reglage = reglages?.[i];
        const texte = ligne[i] ?? '';
        const entiere = tientSurUneLigne(texte, largeursTexte[i] ?? 0, taille);
        cellules.push(
          cellule(texte, hAlignement(i, reglage), reglage, entiere ? { noWrap: true } : undefined),
        );
      }
      corps.push(cellules);
    }
    const totaux = avecTotaux && p === derniere;
    if (totaux) {
      const cellules: Bloc[] = [];
      for (let i = 0; i < nombre; i++)
        cellules.push({
          text: doc.ligneTotaux![i] ?? '',
          alignment: doc.alignements?.[i] ?? 'left',
          bold: true,
        });
      corps.push(cellules);
    }
    const fond = corps.length;
    const suivi = options.suiviLigne;
    const bloc: Bloc = {
      table: { widths: largeursTableau(doc), body: corps },
      fontSize: taille,
      layout: {
        hLineWidth: (i: number) => {
          suivi?.(debut + i);
          return i === 0 || i === 1 || i === fond ? 0.9 : 0.65;
        },
        vLineWidth: (i: number) => (i === 0 || i === nombre ? 0.9 : 0.65),
        hLineColor: (i: number) =>
          i === 0 || i === fond ? COULEURS.traitExterieur : COULEURS.traitInterieur,
        vLineColor: (i: number) =>
          i === 0 || i === nombre ? COULEURS.traitExterieur : COULEURS.traitInterieur,
        // The zebra follows the row's place in the whole statement, not in its page.
        fillColor: (ligne: number) => {
          if (ligne === 0) return COULEURS.bleu;
          if (totaux && ligne === fond - 1) return COULEURS.totaux;
          return (debut + ligne - 1) % 2 === 1 ? COULEURS.zebre : null;
        },
        paddingLeft: () => ph,
        paddingRight: () => ph,
        paddingTop: () => pv,
        paddingBottom: () => pv,
      },
    };
    if (indice > 0) bloc.pageBreak = 'before';
    return bloc;
  });
}

export function piedDePage(doc: Pick<DocumentA4, 'orientation'>, page: number, pages: number): Bloc {
  return {
    columns: [
      { text: '', width: '*' },
      {
        text: `${libelleCourtOrientation(doc.orientation)} · Page ${page} sur ${pages}`,
        alignment: 'right',
        width: '*',
      },
    ],
    margin: [28, 8, 28, 16],
    fontSize: 7.5,
    color: COULEURS.pied,
  };
}

export function definitionPdf(doc: DocumentA4, options: OptionsDefinition = {}): DefinitionPdf {
  const orientation = doc.orientation ?? 'portrait';
  const paysage = orientation === 'landscape';
  const g = geometriePage(orientation);
  const W = g.largeurUtilePt;
  const bleu = Math.round(0.74 * W);
  const s = doc.structure;
  const nomEtNiveaux = [s.nomOrganisme, ...(s.niveaux ?? [])].filter((t) => (t ?? '').trim() !== '');
  const logo = s.afficherLogo && imageIntegrable(s.logoDataUrl) ? s.logoDataUrl : undefined;
  const decoupage = options.decoupage ?? pagesDocument(doc);
  const { debut, fin } = options.pages ?? { debut: 0, fin: decoupage.length };
  const tete: Bloc[] = [
    {
      canvas: [
        { type: 'rect', x: 0, y: 0, w: bleu, h: 5, color: COULEURS.bleu },
        { type: 'rect', x: bleu, y: 0, w: W - bleu, h: 5, color: COULEURS.or },
      ],
      margin: [0, 0, 0, 10],
    },
    {
      columns: [
        { width: '*', stack: nomEtNiveaux, fontSize: 9.5, bold: true, color: COULEURS.bleu },
        { width: 108, stack: logo ? [{ image: logo, fit: [96, 54], alignment: 'center' }] : [{ text: '' }] },
        {
          width: '*',
          text: lignesEnteteDroite(doc).join('\n'),
          fontSize: 8.5,
          color: COULEURS.enteteDroite,
          alignment: 'right',
        },
      ],
      columnGap: 10,
      margin: [0, 0, 0, 10],
    },
    {
      canvas: [
        { type: 'line', x1: 0, y1: 0, x2: W, y2: 0, lineWidth: 1.5, lineColor: COULEURS.bleu },
        { type: 'line', x1: 0, y1: 3, x2: W, y2: 3, lineWidth: 0.8, lineColor: COULEURS.or },
      ],
      margin: [0, 0, 0, 14],
    },
    { text: doc.titre.toUpperCase(), style: 'titre' },
  ];
  const content: Bloc[] = [
    ...(debut === 0 ? tete : []),
    ...tableaux(doc, paysage, decoupage, { debut, fin }, options),
  ];
  if (doc.signable && fin === decoupage.length) content.push(blocSignature(doc));
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [g.margePt, g.margePt, g.margePt, 42],
    // A part numbers its pages in the whole; a whole document as the engine counts them.
    footer: (page, pages) => piedDePage(doc, debut + page, options.pages ? decoupage.length : pages),
    content,
    styles: {
      titre: {
        fontSize: 13.5,
        bold: true,
        color: COULEURS.texte,
        alignment: 'center',
        margin: [0, 0, 0, 12],
      },
    },
    defaultStyle: { font: 'Roboto', fontSize: g.taillePolicePt, color: COULEURS.texte },
    info: { title: doc.titre, creator: s.nomOrganisme || 'KALUMO Sobalo', producer: 'KALUMO Sobalo' },
  };
}
