// Where the pages of a document break, for the PDF and the A4 viewer alike: each page takes the rows
// whose measured height fits the PDF page, and the last page keeps room for the totals row and the
// signature block, so that the signature never stands alone on a page of its own. The PDF puts a page
// break exactly there, and the viewer draws the same slices. Heights are measured in PDF points with
// the layout's own sizes and a generous width per character, so that a page measured to fit does fit
// (the engine never has to break a page by itself). Pure.
import { largeursTableau, margeCellule, paddingPdf, taillePoliceTableau } from './definitionPdf';
import { dimensionsA4Pt, geometriePage, type DocumentA4 } from './modele';

/** One page's body rows: from `debut` to `fin` (excluded). */
export interface PageDocument {
  debut: number;
  fin: number;
}

/** Line height of the engine's Roboto, as a share of the font size, rounded up. */
const INTERLIGNE = 1.2;
/** The PDF's bottom margin (the footer's room). */
const MARGE_BAS = 42;

/** Width of a character as a share of the font size: Roboto's widest of each kind, rounded up. */
const LARGEURS = Float32Array.from({ length: 128 }, (_, code) => {
  const c = String.fromCharCode(code);
  if (c === ' ') return 0.26;
  if (/[A-Z]/.test(c) || c === 'm' || c === 'w') return 0.7;
  if (/[0-9]/.test(c)) return 0.57;
  if (/[a-z]/.test(c)) return 0.56;
  return 0.7;
});
const largeurCaractere = (code: number) => (code < 128 ? LARGEURS[code]! : 0.7);

/**
 * Advance widths of Roboto's printable ASCII characters (32 to 126), the widest of its four files, in
 * thousandths of the font size, rounded up.
 */
const AVANCES_ROBOTO = Uint16Array.from([
  249, 265, 321, 616, 569, 737, 642, 175, 347, 350, 444, 568, 224, 340, 278, 413, 569, 569, 569, 569, 569,
  569, 569, 569, 569, 569, 264, 240, 509, 563, 523, 487, 898, 664, 632, 653, 657, 569, 553, 682, 714, 284,
  556, 632, 541, 875, 714, 689, 639, 689, 630, 606, 610, 655, 646, 888, 632, 611, 604, 272, 417, 272, 429,
  452, 321, 544, 563, 524, 564, 536, 354, 567, 556, 255, 251, 522, 255, 877, 557, 571, 563, 569, 354, 517,
  334, 557, 497, 752, 503, 490, 503, 339, 249, 339, 681,
]);
/** Roboto's widest character, in thousandths of the font size: the bound for any other character. */
const AVANCE_MAX_ROBOTO = 1180;

/**
 * Whether a text surely fits on one line of a width (points) at a font size, in either style: no line
 * break in it, and its widest possible width within the width.
 */
export function tientSurUneLigne(texte: string, largeur: number, taille: number): boolean {
  let milliemes = 0;
  for (let i = 0; i < texte.length; i++) {
    const code = texte.charCodeAt(i);
    if (code < 32) return false;
    milliemes += code < 127 ? AVANCES_ROBOTO[code - 32]! : AVANCE_MAX_ROBOTO;
  }
  return (milliemes * taille) / 1000 <= largeur;
}

/**
 * The narrowest width the engine gives the text of each column, in points: the page between its
 * margins, less the cells' padding and the table's lines (0.9 point at most each). 0 for a column whose
 * width is neither a share of the page nor an equal share.
 */
export function largeursTexteColonnes(doc: DocumentA4): number[] {
  const orientation = doc.orientation ?? 'portrait';
  const largeurPage = dimensionsA4Pt(orientation)[0] - 2 * geometriePage(orientation).margePt;
  const [ph] = paddingPdf(doc.densiteTableau, orientation === 'landscape');
  const largeurs = largeursTableau(doc);
  const egales = largeurs.every((l) => l === '*');
  return largeurs.map((l) => {
    if (egales) return (largeurPage - 0.9 * (largeurs.length + 1)) / largeurs.length - 2 * ph;
    if (typeof l === 'string' && /^\d+(\.\d+)?%$/.test(l))
      return (parseFloat(l) / 100) * largeurPage - 2 * ph - 1.5 * 0.9;
    return 0;
  });
}

/** Lines a text takes in a width (points) at a font size, wrapped at spaces as the engine does. */
export function nombreLignes(texte: string, largeur: number, taille: number, gras = false): number {
  const facteur = taille * (gras ? 1.06 : 1);
  const espace = largeurCaractere(32) * facteur;
  let lignes = 1;
  let x = 0;
  let mot = 0;
  // Places the word just read on the current line, or on as many new lines as it needs.
  const placer = () => {
    if (x > 0 && x + espace + mot > largeur) {
      lignes++;
      x = 0;
    }
    while (mot > largeur) {
      lignes++;
      mot -= largeur;
    }
    x += (x > 0 ? espace : 0) + mot;
    mot = 0;
  };
  for (let i = 0; i < texte.length; i++) {
    const code = texte.charCodeAt(i);
    if (code === 32) placer();
    else if (code === 10) {
      placer();
      lignes++;
      x = 0;
    } else mot += largeurCaractere(code) * facteur;
  }
  placer();
  return lignes;
}

/** The height of each part of the document as the PDF lays it out, in points. */
function mesures(doc: DocumentA4) {
  const orientation = doc.orientation ?? 'portrait';
  const paysage = orientation === 'landscape';
  const g = geometriePage(orientation);
  const W = g.largeurUtilePt;
  const taille = taillePoliceTableau(doc.entetes.length, paysage);
  const [ph, pv] = paddingPdf(doc.densiteTableau, paysage);
  const nombre = Math.max(1, doc.entetes.length);
  const largeurs = largeursTableau(doc).map((l) =>
    typeof l === 'string' && l.endsWith('%') ? (parseFloat(l) / 100) * W : W / nombre,
  );
  const largeurTexte = (i: number) => Math.max(1, (largeurs[i] ?? W / nombre) - 2 * ph - 1);
  const rangee = (textes: readonly (string | undefined)[], gras: boolean, marges?: readonly number[]) => {
    let haute = 0;
    for (let i = 0; i < nombre; i++) {
      const lignes = nombreLignes(textes[i] ?? '', largeurTexte(i), taille, gras);
      haute = Math.max(haute, lignes * taille * INTERLIGNE + (marges?.[i] ?? 0));
    }
    return haute + 2 * pv + 1;
  };

  const s = doc.structure;
  const ligneTexte = (t: number) => t * INTERLIGNE;
  const nomEtNiveaux = [s.nomOrganisme, ...(s.niveaux ?? [])].filter((t) => (t ?? '').trim() !== '');
  const largeurCote = (W - 108 - 20) / 2;
  const droite = [s.mentionsDroite ?? '', doc.reference ?? '', `Date : ${doc.dateDocument}`].join('\n');
  const entete = Math.max(
    nomEtNiveaux.reduce((h, t) => h + nombreLignes(t, largeurCote, 9.5, true) * ligneTexte(9.5), 0),
    s.afficherLogo && s.logoDataUrl ? 54 : 0,
    nombreLignes(droite, largeurCote, 8.5) * ligneTexte(8.5),
  );
  const titre = nombreLignes(doc.titre.toUpperCase(), W, 13.5, true) * ligneTexte(13.5) + 12;
  const debut = 5 + 10 + entete + 10 + 4 + 14 + titre;

  const avecImages = (s.apposerSignature && !!s.signatureDataUrl) || (s.apposerCachet && !!s.cachetDataUrl);
  const nomSignataire = [s.signataireTitre, s.signataireNom].some((t) => (t ?? '').trim() !== '');
  const signature = doc.signable
    ? 22 +
      ligneTexte(8.5) * 2 +
      5 +
      ligneTexte(10) * 2 +
      8 +
      (avecImages ? 2 + 72 + 6 + ligneTexte(7) + 4 : 18 + ligneTexte(8) + 32) +
      (nomSignataire ? ligneTexte(10) * 2 : 0)
    : 0;

  const margesLigne = (r: number) =>
    doc.entetes.map((_, i) => {
      const m = margeCellule(doc.alignementsCellules?.[r]?.[i]);
      return m ? m[1] + m[3] : 0;
    });
  return {
    hauteurPage: dimensionsA4Pt(orientation)[1] - g.margePt - MARGE_BAS,
    debut,
    enteteTableau: rangee(doc.entetes, true),
    ligne: (r: number) => rangee(doc.lignes[r] ?? [], false, margesLigne(r)),
    fin: (doc.ligneTotaux && doc.ligneTotaux.length > 0 ? rangee(doc.ligneTotaux, true) : 0) + signature,
  };
}

/** The pages of a document: at least one, the last one holding the totals and the signature. */
export function pagesDocument(doc: DocumentA4): PageDocument[] {
  const m = mesures(doc);
  const total = doc.lignes.length;
  const hauteurs = Array.from({ length: total }, (_, r) => m.ligne(r));
  const place = (page: number) => m.hauteurPage - (page === 0 ? m.debut : 0) - m.enteteTableau;
  const pages: PageDocument[] = [];
  let debut = 0;
  do {
    const disponible = place(pages.length);
    let fin = debut;
    let haut = 0;
    // Each page takes at least one row, so that a row taller than a page still gets its own.
    while (fin < total && (fin === debut || haut + hauteurs[fin]! <= disponible)) haut += hauteurs[fin++]!;
    if (fin === total && haut + m.fin > disponible && fin - debut > 1) {
      // The totals and the signature do not fit under the last rows: the last row goes over with them.
      pages.push({ debut, fin: fin - 1 });
      debut = fin - 1;
      continue;
    }
    pages.push({ debut, fin });
    debut = fin;
  } while (debut < total);
  return pages;
}
