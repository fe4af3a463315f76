// SHA-256 digests as lower-case hexadecimal: through Web Crypto, or at once on the page.
import { sha256 } from '@noble/hashes/sha2.js';

const encodeur = new TextEncoder();

const HEX = Array.from({ length: 256 }, (_, o) => o.toString(16).padStart(2, '0'));

export function hexDepuisOctets(octets: ArrayBuffer | Uint8Array): string {
  const vue = octets instanceof Uint8Array ? octets : new Uint8Array(octets);
  let hex = '';
  for (let i = 0; i < vue.length; i++) hex += HEX[vue[i]!];
  return hex;
}

/** SHA-256 of the UTF-8 text, 64 lower-case hexadecimal characters. */
export async function sha256Hex(texte: string): Promise<string> {
  return hexDepuisOctets(await crypto.subtle.digest('SHA-256', encodeur.encode(texte)));
}

/**
 * The same digest worked out at once on the page's thread: a short text takes a few microseconds,
 * where Web Crypto answers only on a later turn (a fraction of a millisecond each, and a transaction
 * must be kept alive while it waits). For chains, where each digest needs the previous one.
 */
export function sha256HexImmediat(texte: string): string {
  return hexDepuisOctets(sha256(encodeur.encode(texte)));
}
