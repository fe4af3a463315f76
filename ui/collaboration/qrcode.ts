// QR code of an invitation link, drawn as an SVG image. The symbol itself comes from the uqr library
// (byte mode, level L, the smallest version that holds the text, the best of the eight masks).
import { encode } from 'uqr';

/** Modules of light margin around the symbol, as readers expect. */
const MARGE = 4;

/** The dark modules as one path of unit squares, each run of a row drawn as one rectangle. */
function tracer(modules: readonly (readonly boolean[])[]): string {
  const morceaux: string[] = [];
  modules.forEach((ligne, y) => {
    let x = 0;
    while (x < ligne.length) {
      if (!ligne[x]) {
        x += 1;
        continue;
      }
      const debut = x;
      while (x < ligne.length && ligne[x]) x += 1;
      morceaux.push(`M${debut + MARGE} ${y + MARGE}h${x - debut}v1h-${x - debut}z`);
    }
  });
  return morceaux.join('');
}

/** The SVG text of the QR code of `texte`, `taille` pixels square. */
export function svgQrCode(texte: string, taille = 220): string {
  const qr = encode(texte, { ecc: 'L', boostEcc: false, border: 0 });
  const n = qr.size + 2 * MARGE;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${taille}" height="${taille}" viewBox="0 0 ${n} ${n}" shape-rendering="crispEdges">` +
    `<rect width="${n}" height="${n}" fill="#FFFFFF"/>` +
    `<path fill="#111318" d="${tracer(qr.data)}"/></svg>`
  );
}

/** The QR code as a data address for an image element. */
export function qrCodeSvg(texte: string, taille = 220): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svgQrCode(texte, taille))}`;
}
