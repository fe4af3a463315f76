// Salted PBKDF2 hashes of PINs and passwords, through Web Crypto (asynchronous: the page stays live).
import { hexDepuisOctets } from '../core/empreinte';

/** Iterations of the product; tests may pass a smaller count to stay fast. */
export const ITERATIONS_PBKDF2 = 600_000;

const encodeur = new TextEncoder();

function octetsDepuisHex(hex: string): Uint8Array<ArrayBuffer> {
  const octets = new Uint8Array(Math.floor(hex.length / 2));
  for (let i = 0; i < octets.length; i++) octets[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return octets;
}

/** PBKDF2-HMAC-SHA-256 of the secret's UTF-8 bytes with the salt's bytes: 64 lower-case hex characters. */
export async function hacherSecret(
  secret: string,
  selHex: string,
  iterations: number = ITERATIONS_PBKDF2,
): Promise<string> {
  const cle = await crypto.subtle.importKey('raw', encodeur.encode(secret), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: octetsDepuisHex(selHex), iterations },
    cle,
    256,
  );
  return hexDepuisOctets(bits);
}

/** 16 random bytes as 32 lower-case hexadecimal characters. */
export function genererSel(): string {
  return hexDepuisOctets(crypto.getRandomValues(new Uint8Array(16)));
}

/**
 * Lets the screen commit its busy state (disabled button, "Vérification…") before a hash starts. The
 * hash itself runs off the page's thread, so the page keeps painting while it works.
 */
export function laisserAfficher(): Promise<void> {
  return new Promise((fin) => setTimeout(fin, 0));
}
