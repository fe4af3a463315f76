// Prepares the profile's images for the PDF engine, which embeds PNG and JPEG only: other formats
// (WebP, SVG, GIF) are redrawn as PNG, and an image that cannot be decoded is left out rather than
// making the whole document fail.
import type { Structure } from '../core/structure';
import { imageIntegrable } from './definitionPdf';

const CHAMPS = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;
/** Longest side of a redrawn image, in pixels: plenty for a 96-point logo printed at 300 dpi. */
const COTE_MAX = 800;

const converties = new Map<string, Promise<string | undefined>>();

function chargerImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resoudre, rejeter) => {
    const image = new Image();
    image.onload = () => resoudre(image);
    image.onerror = () => rejeter(new Error('Image illisible'));
    image.src = dataUrl;
  });
}

async function enPng(dataUrl: string): Promise<string | undefined> {
  try {
    const image = await chargerImage(dataUrl);
    const l = image.naturalWidth || image.width;
    const h = image.naturalHeight || image.height;
    if (!l || !h) return undefined;
    const echelle = Math.min(1, COTE_MAX / Math.max(l, h));
    const toile = document.createElement('canvas');
    toile.width = Math.max(1, Math.round(l * echelle));
    toile.height = Math.max(1, Math.round(h * echelle));
    toile.getContext('2d')?.drawImage(image, 0, 0, toile.width, toile.height);
    const png = toile.toDataURL('image/png');
    return imageIntegrable(png) ? png : undefined;
  } catch {
    return undefined;
  }
}

async function verifier(dataUrl: string): Promise<string | undefined> {
  if (!imageIntegrable(dataUrl)) return enPng(dataUrl);
  try {
    await chargerImage(dataUrl);
    return dataUrl;
  } catch {
    return undefined;
  }
}

/** The profile with its images ready for the engine (results kept per image for the session). */
export async function preparerImagesPdf(structure: Structure): Promise<Structure> {
  if (typeof document === 'undefined') return structure;
  const prete: Structure = { ...structure };
  for (const champ of CHAMPS) {
    const dataUrl = structure[champ];
    if (!dataUrl) continue;
    let attente = converties.get(dataUrl);
    if (!attente) {
      attente = verifier(dataUrl);
      converties.set(dataUrl, attente);
    }
    prete[champ] = await attente;
  }
  return prete;
}
