// Just enough of a PNG reader to tell a screenshot with content from a blank one: 8-bit RGB or RGBA,
// not interlaced (what WebDriver screenshots are).
import { inflateSync } from 'node:zlib';

export interface Image {
  largeur: number;
  hauteur: number;
  /** RGBA, 4 bytes per pixel. */
  pixels: Uint8Array;
}

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function lirePng(octets: Buffer): Image {
  if (octets.subarray(0, 8).toString('hex') !== '89504e470d0a1a0a') throw new Error('pas une image PNG');
  let largeur = 0;
  let hauteur = 0;
  let canaux = 0;
  const donnees: Buffer[] = [];
  for (let pos = 8; pos < octets.length;) {
    const longueur = octets.readUInt32BE(pos);
    const type = octets.subarray(pos + 4, pos + 8).toString('latin1');
    const corps = octets.subarray(pos + 8, pos + 8 + longueur);
    if (type === 'IHDR') {
      largeur = corps.readUInt32BE(0);
      hauteur = corps.readUInt32BE(4);
      const [profondeur, couleur, , , entrelace] = [corps[8], corps[9], corps[10], corps[11], corps[12]];
      if (profondeur !== 8 || (couleur !== 2 && couleur !== 6) || entrelace !== 0) {
        throw new Error(`format PNG non pris en charge (profondeur ${profondeur}, couleur ${couleur})`);
      }
      canaux = couleur === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      donnees.push(corps);
    }
    pos += 12 + longueur;
  }
  const brut = inflateSync(Buffer.concat(donnees));
  const ligne = largeur * canaux;
  const image = new Uint8Array(ligne * hauteur);
  for (let y = 0; y < hauteur; y++) {
    const filtre = brut[y * (ligne + 1)]!;
    for (let x = 0; x < ligne; x++) {
      const v = brut[y * (ligne + 1) + 1 + x]!;
      const a = x >= canaux ? image[y * ligne + x - canaux]! : 0;
      const b = y > 0 ? image[(y - 1) * ligne + x]! : 0;
      const c = x >= canaux && y > 0 ? image[(y - 1) * ligne + x - canaux]! : 0;
      const prediction = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filtre] ?? 0;
      image[y * ligne + x] = (v + prediction) & 0xff;
    }
  }
  const pixels = new Uint8Array(largeur * hauteur * 4);
  for (let i = 0; i < largeur * hauteur; i++) {
    pixels[i * 4] = image[i * canaux]!;
    pixels[i * 4 + 1] = image[i * canaux + 1]!;
    pixels[i * 4 + 2] = image[i * canaux + 2]!;
    pixels[i * 4 + 3] = canaux === 4 ? image[i * canaux + 3]! : 255;
  }
  return { largeur, hauteur, pixels };
}

/** The number of distinct opaque colours: 1 for a blank image, dozens as soon as text is drawn. */
export function couleursDistinctes(image: Image): number {
  const couleurs = new Set<number>();
  for (let i = 0; i < image.pixels.length; i += 4) {
    couleurs.add((image.pixels[i]! << 16) | (image.pixels[i + 1]! << 8) | image.pixels[i + 2]!);
  }
  return couleurs.size;
}
