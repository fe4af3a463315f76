// The PDF engine and its font set, loaded on first use as their own script assets (never part of the
// first screen's script) and kept for as long as the interface runs. Runs in the PDF worker, and on the
// main thread only where a worker cannot start.
import type { PdfMake } from 'pdfmake/build/pdfmake';

let moteur: Promise<PdfMake> | undefined;

const STYLES_ROBOTO = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

/** Loads the engine and the font set in parallel and registers the Roboto family. */
export function chargerMoteurPdf(): Promise<PdfMake> {
  moteur ??= Promise.all([import('pdfmake/build/pdfmake'), import('pdfmake/build/vfs_fonts')])
    .then(([m, v]) => {
      const pdfMake = ((m as { default?: PdfMake }).default ?? m) as PdfMake;
      const vfs = ((v as { default?: Record<string, string> }).default ?? v) as Record<string, string>;
      pdfMake.addVirtualFileSystem(vfs);
      // A style whose file is missing from the font set is drawn with the regular file.
      const roboto: Record<string, string> = {};
      for (const [style, fichier] of Object.entries(STYLES_ROBOTO))
        roboto[style] = fichier in vfs ? fichier : STYLES_ROBOTO.normal;
      pdfMake.setFonts({ Roboto: roboto });
      // Documents embed their images as data URLs: the engine never fetches anything.
      pdfMake.setUrlAccessPolicy(() => false);
      return pdfMake;
    })
    .catch((e: unknown) => {
      moteur = undefined;
      throw e;
    });
  return moteur;
}

/** Lays out and writes the definition; `avancement` receives the written share (0 to 1). */
export async function rendreDefinition(
  definition: object,
  avancement?: (part: number) => void,
): Promise<Uint8Array> {
  const pdfMake = await chargerMoteurPdf();
  pdfMake.setProgressCallback(avancement);
  try {
    return await pdfMake.createPdf(definition).getBuffer();
  } finally {
    pdfMake.setProgressCallback(undefined);
  }
}
