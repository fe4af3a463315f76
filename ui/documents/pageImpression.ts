// The printed form of a `DocumentA4`: a complete HTML page for the system's print dialog. Pure. Every
// value written into the page goes through `echapperHtml`, so a tag typed in a record prints as text;
// an image is written only when it is a checked PNG, JPEG or WebP data URL; and the page's own content
// security policy runs no script at all, whatever it holds.
import { verifierImage } from '../core/images';
import {
  geometriePage,
  libelleCourtOrientation,
  paddingCss,
  type AlignementCellule,
  type DocumentA4,
} from './modele';
import {
  fonctionSignataire,
  imagesSignature,
  lignesEnteteDroite,
  nomSignataire,
  texteFaitA,
} from './definitionPdf';

export function echapperHtml(valeur: unknown): string {
  return (valeur === undefined || valeur === null ? '' : String(valeur))
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;');
}

const STYLES = `body{font-family:Inter,Arial,sans-serif;color:#111318;background:#fff;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact;}
.bande{height:5px;background:linear-gradient(90deg,#1D3F91 0%,#1D3F91 74%,#E8A808 74%,#E8A808 100%);margin-bottom:10px}
.hdr{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;padding-bottom:12px;border-bottom:2px solid #1D3F91;margin-bottom:16px}
.org{font-weight:800;color:#1D3F91;font-size:15px}
.logo{max-height:54px;max-width:110px;object-fit:contain}
.meta{text-align:right;font-size:11.5px;color:#334155;white-space:pre-line}
h1{text-align:center;font-size:16px;text-transform:uppercase;margin:0 0 14px}
table{width:100%;border-collapse:collapse;border:1pt solid #64748B;table-layout:auto}
thead{display:table-header-group;}
tr{page-break-inside:avoid;break-inside:avoid;}
th{background:#1D3F91;color:#fff;padding:6px 7px;border:0.75pt solid #93A8D8;overflow-wrap:break-word;word-break:normal}
td{padding:6px 7px;border:0.75pt solid #94A3B8;overflow-wrap:break-word;word-break:normal}
tbody tr:nth-child(even) td{background:#F8FAFC}
tbody tr.tot td{background:#E4E7EC}
.sign{margin-top:24px;margin-left:auto;width:270px;text-align:center;font-size:12px;page-break-inside:avoid;break-inside:avoid}
.fonction{font-weight:700;margin-bottom:4px}
.images{display:flex;justify-content:center;align-items:center;gap:12px;margin:8px 0}
.images .sig{max-height:66px;max-width:130px;object-fit:contain}
.images .cachet{max-height:76px;max-width:76px;object-fit:contain}
.importee{font-size:10px;color:#64748B;font-style:italic}
.manuscrit{font-size:11px;color:#64748B;margin:26px 0 34px}
.nom{font-weight:800;color:#1D3F91;margin-top:6px}
.ftr{margin-top:20px;padding-top:8px;border-top:1px solid #CBD5E1;display:flex;justify-content:space-between;font-size:10.5px;color:#5A6070}`;

/** No script, no request: the page shows its text, its inline styles and its data URL images. */
export const POLITIQUE_IMPRESSION = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

/** An `<img>` of a checked image, or nothing when the value is not an image. */
function image(classe: string, alt: string, valeur: string | undefined): string {
  const verifiee = valeur === undefined ? undefined : verifierImage(valeur);
  return verifiee?.ok ? `<img class="${classe}" alt="${alt}" src="${echapperHtml(verifiee.valeur)}">` : '';
}

function styleCellule(h: string, reglage: AlignementCellule | undefined, defaut: string): string {
  return `text-align:${h};vertical-align:${reglage?.v ?? 'middle'};padding:${reglage?.pad ? paddingCss(reglage.pad) : defaut}`;
}

/** The table rows of the document's body, as HTML (built in slices for long statements). */
export function lignesHtml(doc: DocumentA4, debut: number, fin: number): string {
  const d = paddingCss(doc.densiteTableau);
  let html = '';
  for (let r = debut; r < Math.min(fin, doc.lignes.length); r++) {
    const ligne = doc.lignes[r]!;
    html += '<tr>';
    for (let i = 0; i < doc.entetes.length; i++) {
      const reglage = doc.alignementsCellules?.[r]?.[i];
      const h = reglage?.h ?? doc.alignements?.[i] ?? 'left';
      html += `<td style="${styleCellule(h, reglage, d)}">${echapperHtml(ligne[i])}</td>`;
    }
    html += '</tr>';
  }
  return html;
}

/** The page around the body rows: everything before them, and everything after them. */
export function cadreImpression(doc: DocumentA4): { avant: string; apres: string } {
  const orientation = doc.orientation ?? 'portrait';
  const g = geometriePage(orientation);
  const d = paddingCss(doc.densiteTableau);
  const s = doc.structure;
  const logo = (s.afficherLogo && image('logo', 'Logo', s.logoDataUrl)) || '<span></span>';
  const entetes = doc.entetes
    .map((t, i) => {
      const reglage = doc.alignementsEntetes?.[i];
      const h = reglage?.h ?? doc.alignements?.[i] ?? 'left';
      return `<th style="${styleCellule(h, reglage, d)}">${echapperHtml(t)}</th>`;
    })
    .join('');
  const avant =
    '<!doctype html><html lang="fr"><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${POLITIQUE_IMPRESSION}">` +
    `<title>${echapperHtml(doc.titre)}</title>` +
    `<style>@page{size:A4 ${orientation};margin:${g.margeCssMm}mm}\n${STYLES}</style></head><body>` +
    `<div class="bande"></div><div class="hdr"><div class="org">${echapperHtml(s.nomOrganisme)}</div>${logo}` +
    `<div class="meta">${lignesEnteteDroite(doc).map(echapperHtml).join('\n')}</div></div>` +
    `<h1>${echapperHtml(doc.titre)}</h1><table style="font-size:${orientation === 'landscape' ? 11 : 12}px">` +
    `<thead><tr>${entetes}</tr></thead><tbody>`;
  let apres = '';
  if (doc.ligneTotaux && doc.ligneTotaux.length > 0) {
    apres += '<tr class="tot">';
    for (let i = 0; i < doc.entetes.length; i++) {
      const h = doc.alignements?.[i] ?? 'left';
      apres += `<td style="text-align:${h};vertical-align:middle;padding:${d}"><b>${echapperHtml(doc.ligneTotaux[i])}</b></td>`;
    }
    apres += '</tr>';
  }
  apres += '</tbody></table>';
  if (doc.signable) {
    const { signature, cachet } = imagesSignature(doc);
    const images = image('sig', 'Signature', signature) + image('cachet', 'Cachet', cachet);
    let milieu: string;
    if (images) {
      milieu = `<div class="images">${images}</div><div class="importee">Signature importée</div>`;
    } else {
      milieu = '<div class="manuscrit">Signature et cachet</div>';
    }
    const nom = nomSignataire(doc);
    apres +=
      `<div class="sign"><div>${echapperHtml(texteFaitA(doc))}</div>` +
      `<div class="fonction">${echapperHtml(fonctionSignataire(doc))}</div>${milieu}` +
      (nom ? `<div class="nom">${echapperHtml(nom)}</div>` : '') +
      '</div>';
  }
  apres += `<div class="ftr"><span></span><span>${libelleCourtOrientation(orientation)} · Page 1 / 1</span></div></body></html>`;
  return { avant, apres };
}

export function pageImpression(doc: DocumentA4): string {
  const { avant, apres } = cadreImpression(doc);
  return avant + lignesHtml(doc, 0, doc.lignes.length) + apres;
}
