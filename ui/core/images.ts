// The check of an image held by the settings (logo, signature, stamp): whatever its origin (a chosen
// file, a restored backup, a received snapshot), it is a Base64 data URL of a PNG, JPEG or WebP image
// whose bytes begin as such an image does, of bounded size. Such a value holds nothing but the Base64
// alphabet after its prefix, so it can be written into a page without closing an attribute. Pure.
import { echec, reussite, type Resultat } from './resultat';

/** Largest image, in decoded bytes: a logo photographed with a phone fits comfortably. */
export const TAILLE_MAX_IMAGE = 4 * 1024 * 1024;

export const MESSAGE_IMAGE_INVALIDE = "Ce fichier n'est pas une image PNG, JPEG ou WebP.";
export const MESSAGE_IMAGE_TROP_GRANDE = 'Cette image dépasse 4 Mo : choisissez une image plus légère.';

type FormatImage = 'png' | 'jpeg' | 'webp';

/** Longest value worth reading: the Base64 text of the largest image and its prefix. */
const LONGUEUR_MAX = 'data:image/jpeg;base64,'.length + Math.ceil(TAILLE_MAX_IMAGE / 3) * 4;

const DATA_URL = /^data:image\/(?:png|jpeg|webp);base64,([A-Za-z0-9+/]*={0,2})$/;

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/** The first bytes of a Base64 text (enough to read a file's signature). */
function premiersOctets(base64: string, nombre: number): number[] {
  const octets: number[] = [];
  let bits = 0;
  let tampon = 0;
  for (const c of base64.slice(0, Math.ceil(nombre / 3) * 4)) {
    const v = ALPHABET.indexOf(c);
    if (v < 0) break;
    tampon = (tampon << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      octets.push((tampon >> bits) & 0xff);
    }
  }
  return octets.slice(0, nombre);
}

const commencePar = (octets: readonly number[], signature: readonly number[], decalage = 0) =>
  signature.every((o, i) => octets[decalage + i] === o);

/** The format that a file's first bytes announce, or null when they are none of the three. */
export function formatImage(octets: readonly number[]): FormatImage | null {
  if (commencePar(octets, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'png';
  if (commencePar(octets, [0xff, 0xd8, 0xff])) return 'jpeg';
  // "RIFF", four bytes of length, "WEBP".
  if (commencePar(octets, [0x52, 0x49, 0x46, 0x46]) && commencePar(octets, [0x57, 0x45, 0x42, 0x50], 8))
    return 'webp';
  return null;
}

/**
 * Checks an image value and gives it back with the media type its bytes announce (a PNG file named
 * ".jpg" is read as "image/jpeg" by the browser and stored as PNG), or the French reason of a refusal.
 */
export function verifierImage(valeur: unknown): Resultat<string> {
  if (typeof valeur !== 'string') return echec(MESSAGE_IMAGE_INVALIDE);
  if (valeur.length > LONGUEUR_MAX) return echec(MESSAGE_IMAGE_TROP_GRANDE);
  const base64 = DATA_URL.exec(valeur)?.[1];
  if (base64 === undefined || base64.length % 4 !== 0) return echec(MESSAGE_IMAGE_INVALIDE);
  const octets = (base64.length / 4) * 3 - (base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0);
  if (octets > TAILLE_MAX_IMAGE) return echec(MESSAGE_IMAGE_TROP_GRANDE);
  const format = formatImage(premiersOctets(base64, 12));
  if (!format) return echec(MESSAGE_IMAGE_INVALIDE);
  return reussite(`data:image/${format};base64,${base64}`);
}
