// The PDF of a certificate or of the diploma: the publisher's drawings turned into PNG for the engine,
// the layout rendered, and the file saved through the one file path, not opened.
import { identiteEditeur } from '../core/editeur';
import { enregistrerFichierLocal, type ResultatEnregistrement } from '../documents/fichiers';
import { rendrePdfBase64 } from '../documents/rendu';
import { definitionTitrePdf, type ImagesTitre } from './titrePdf';
import { textesTitre, type TitreOfficiel } from './titres';

/** Pixels per point of the drawings: sharp when printed at 300 dpi. */
const RESOLUTION = 4.2;

function chargerImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resoudre, rejeter) => {
    const image = new Image();
    image.onload = () => resoudre(image);
    image.onerror = () => rejeter(new Error(`Image illisible : ${url}`));
    image.src = url;
  });
}

/** Draws an SVG of the interface on a canvas `largeurPt` points wide and returns it as PNG data. */
async function svgEnPng(url: string, largeurPt: number): Promise<string> {
  const image = await chargerImage(url);
  const l = image.naturalWidth || image.width;
  const h = image.naturalHeight || image.height;
  if (!l || !h) throw new Error(`Image sans dimensions : ${url}`);
  const toile = document.createElement('canvas');
  toile.width = Math.round(largeurPt * RESOLUTION);
  toile.height = Math.round((toile.width * h) / l);
  const contexte = toile.getContext('2d');
  if (!contexte) throw new Error('Dessin impossible dans ce navigateur.');
  contexte.drawImage(image, 0, 0, toile.width, toile.height);
  return toile.toDataURL('image/png');
}

let images: Promise<ImagesTitre> | undefined;

/** The publisher's logo, signature and stamp as PNG, drawn once per session. */
function imagesEditeur(): Promise<ImagesTitre> {
  images ??= Promise.all([
    svgEnPng(identiteEditeur.logo, 120),
    svgEnPng(identiteEditeur.signature, 118),
    svgEnPng(identiteEditeur.cachet, 94),
  ])
    .then(([logo, signature, cachet]) => ({ logo, signature, cachet }))
    .catch((e: unknown) => {
      images = undefined;
      throw e;
    });
  return images;
}

/** Renders and saves the title's PDF; an engine failure rejects, a save failure resolves with its message. */
export async function genererTitrePdf(
  titre: TitreOfficiel,
): Promise<ResultatEnregistrement & { definition: Record<string, unknown> }> {
  const definition = definitionTitrePdf(titre, await imagesEditeur());
  const base64 = await rendrePdfBase64(definition);
  const enregistrement = await enregistrerFichierLocal(
    textesTitre(titre).nomFichier,
    'application/pdf',
    base64,
    false,
  );
  return { ...enregistrement, definition };
}
