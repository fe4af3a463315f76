// The A4 layout of a certificate or of the diploma, as plain data for the PDF engine (lengths in
// points). Pure: the images come in as PNG data addresses.
import { descripteurApplication } from '../core/catalogue';
import { identiteEditeur } from '../core/editeur';
import { textesTitre, type TitreOfficiel } from './titres';

export interface ImagesTitre {
  logo: string;
  signature: string;
  cachet: string;
}

const BLEU = '#1D3F91';
const OR = '#E8A808';
const GRIS_TEXTE = '#475569';
const GRIS_DETAIL = '#334155';
const GRIS_PIED = '#5A6070';
const ENCRE = '#111318';
const TRAIT_TABLEAU = '#94A3B8';
/** Width of the page between its margins (A4 portrait, 36 points each side). */
const LARGEUR_UTILE = 523;

/** A cell of the summary table: the engine's default padding (4, 2) plus a margin makes 8 and 6. */
function cellule(texte: string, libelle: boolean) {
  return {
    text: texte,
    margin: [4, 4, 4, 4],
    borderColor: [TRAIT_TABLEAU, TRAIT_TABLEAU, TRAIT_TABLEAU, TRAIT_TABLEAU],
    ...(libelle ? { bold: true, fillColor: '#F8FAFC' } : {}),
  };
}

export function definitionTitrePdf(titre: TitreOfficiel, images: ImagesTitre): Record<string, unknown> {
  const e = identiteEditeur;
  const { nom, version } = descripteurApplication;
  const textes = textesTitre(titre);
  return {
    pageSize: 'A4',
    pageOrientation: 'portrait',
    pageMargins: [36, 32, 36, 40],
    info: { title: textes.entete, author: e.marque, subject: `${textes.titreFenetre} — ${titre.reference}` },
    defaultStyle: { font: 'Roboto', fontSize: 10, color: ENCRE },
    images,
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: 390, h: 8, color: BLEU },
          { type: 'rect', x: 390, y: 0, w: 133, h: 8, color: OR },
        ],
        margin: [0, 0, 0, 16],
      },
      {
        columns: [
          {
            width: '*',
            stack: [
              { text: e.marque, bold: true, fontSize: 16, color: BLEU },
              { text: e.slogan, italics: true, fontSize: 8.5, color: GRIS_TEXTE },
              {
                text: `WhatsApp officiel : ${e.numeroAssistanceAffiche}`,
                fontSize: 8.5,
                color: GRIS_DETAIL,
                margin: [0, 3, 0, 0],
              },
            ],
          },
          { width: 130, stack: [{ image: 'logo', fit: [120, 60], alignment: 'center' }] },
          {
            width: '*',
            alignment: 'right',
            stack: [
              { text: `Réf. : ${titre.reference}`, bold: true, fontSize: 9 },
              { text: `Réussite : ${titre.dateReussite}`, fontSize: 8.5, color: GRIS_DETAIL },
              { text: `Délivré le : ${titre.dateDelivrance}`, fontSize: 8.5, color: GRIS_DETAIL },
            ],
          },
        ],
        margin: [0, 0, 0, 14],
      },
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: LARGEUR_UTILE, y2: 0, lineWidth: 1.8, lineColor: BLEU },
          { type: 'line', x1: 0, y1: 3, x2: LARGEUR_UTILE, y2: 3, lineWidth: 0.9, lineColor: OR },
        ],
        margin: [0, 0, 0, 26],
      },
      {
        text: textes.entete,
        alignment: 'center',
        bold: true,
        fontSize: 17,
        color: BLEU,
        margin: [0, 0, 0, 14],
      },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: GRIS_PIED, margin: [0, 0, 0, 6] },
      {
        text: titre.apprenant ?? '',
        alignment: 'center',
        bold: true,
        fontSize: 20,
        color: ENCRE,
        margin: [0, 0, 0, 18],
      },
      {
        text: textes.declarationPdf,
        alignment: 'center',
        fontSize: 11.5,
        lineHeight: 1.5,
        margin: [24, 0, 24, 24],
      },
      {
        table: {
          widths: ['*', '*'],
          body: [
            [cellule('Application métier', true), cellule(`${nom} (v${version})`, false)],
            [cellule(textes.deuxiemeLigne[0], true), cellule(textes.deuxiemeLigne[1], false)],
            [
              cellule('Date de réussite / Date de délivrance', true),
              cellule(`${titre.dateReussite} / ${titre.dateDelivrance}`, false),
            ],
          ],
        },
        margin: [24, 0, 24, 28],
      },
      {
        unbreakable: true,
        stack: [
          {
            columns: [
              { width: '*', text: '' },
              {
                width: 270,
                alignment: 'center',
                stack: [
                  {
                    text: `Fait à ${e.villeDelivrance}, le ${titre.dateDelivrance}`,
                    fontSize: 9,
                    color: GRIS_TEXTE,
                    margin: [0, 0, 0, 4],
                  },
                  { text: `POUR ${e.marque}`, bold: true, fontSize: 8.5, color: BLEU },
                  { text: e.signataireTitre, bold: true, fontSize: 12, color: ENCRE, margin: [0, 2, 0, 8] },
                  {
                    columns: [
                      { width: '*', text: '' },
                      { width: 118, image: 'signature', fit: [118, 76] },
                      { width: 94, image: 'cachet', fit: [94, 94] },
                      { width: '*', text: '' },
                    ],
                    columnGap: 10,
                    margin: [0, 0, 0, 8],
                  },
                  {
                    canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: OR }],
                    margin: [0, 0, 0, 6],
                  },
                  { text: e.signataireNom, bold: true, fontSize: 11.5, color: BLEU },
                ],
              },
            ],
          },
        ],
      },
    ],
    // "{page}" and "{pages}" are replaced on each page by the engine; a title always fits on one.
    footer: {
      margin: [36, 8, 36, 14],
      columns: [
        {
          width: '*',
          text: `${e.marque} — ${e.slogan} · ${e.numeroAssistanceAffiche}`,
          fontSize: 7.5,
          color: GRIS_PIED,
        },
        {
          width: 'auto',
          noWrap: true,
          text: `Réf. ${titre.reference} · Page {page} / {pages}`,
          alignment: 'right',
          fontSize: 7.5,
          color: GRIS_PIED,
        },
      ],
      columnGap: 12,
    },
  };
}
