// SHA-256 digests as lower-case hexadecimal, through Web Crypto.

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
