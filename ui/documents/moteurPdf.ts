// The PDF engine and its font set: two script assets of their own (never part of the first screen's
// script), loaded in parallel on first use and kept for as long as the interface runs. The PDF worker
// loads them with importScripts; the main thread, where no worker can start, with script elements.
// Both load the very same two files.
import type { PdfMake } from 'pdfmake/build/pdfmake';
import urlMoteur from 'pdfmake/build/pdfmake.min.js?url';
import urlPolices from 'pdfmake/build/vfs_fonts.js?url';

/** The absolute addresses of the engine and of its font set, as seen from the page. */
export function adressesMoteur(base: string): [string, string] {
  return [new URL(urlMoteur, base).href, new URL(urlPolices, base).href];
}

interface PorteeMoteur {
  pdfMake?: PdfMake;
  vfs?: Record<string, string>;
  importScripts?: (...urls: string[]) => void;
  document?: Document;
}

const STYLES_ROBOTO = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

let moteur: Promise<PdfMake> | undefined;

function chargerScript(document: Document, url: string): Promise<void> {
  return new Promise((resoudre, rejeter) => {
    const element = document.createElement('script');
    element.src = url;
    // Downloaded in parallel, run in order: the font set registers itself with the engine.
    element.async = false;
    element.onload = () => resoudre();
    element.onerror = () => rejeter(new Error(`Chargement impossible : ${url}`));
    document.head.appendChild(element);
  });
}

/** Loads the engine and the font set and registers the Roboto family. */
export function chargerMoteurPdf(adresses: readonly string[]): Promise<PdfMake> {
  moteur ??= (async () => {
    const portee = globalThis as PorteeMoteur;
    if (!portee.pdfMake) {
      if (portee.document) await Promise.all(adresses.map((u) => chargerScript(portee.document!, u)));
      else portee.importScripts?.(...adresses);
    }
    const pdfMake = portee.pdfMake;
    if (!pdfMake) throw new Error('Moteur PDF indisponible.');
    const vfs = portee.vfs ?? {};
    pdfMake.addVirtualFileSystem(vfs);
    // A style whose file is missing from the font set is drawn with the regular file.
    const roboto: Record<string, string> = {};
    for (const [style, fichier] of Object.entries(STYLES_ROBOTO))
      roboto[style] = fichier in vfs ? fichier : STYLES_ROBOTO.normal;
    pdfMake.setFonts({ Roboto: roboto });
    // Documents embed their images as data URLs: the engine never fetches anything.
    pdfMake.setUrlAccessPolicy(() => false);
    return pdfMake;
  })().catch((e: unknown) => {
    moteur = undefined;
    throw e;
  });
  return moteur;
}

/** Lays out and writes the definition; `avancement` receives the written share (0 to 1). */
export async function rendreDefinition(
  adresses: readonly string[],
  definition: object,
  avancement?: (part: number) => void,
): Promise<Uint8Array> {
  const pdfMake = await chargerMoteurPdf(adresses);
  pdfMake.setProgressCallback(avancement);
  try {
    return await pdfMake.createPdf(definition).getBuffer();
  } finally {
    pdfMake.setProgressCallback(undefined);
  }
}
