// SHA-256 digests as lower-case hexadecimal, through Web Crypto.

const encodeur = new TextEncoder();

export function hexDepuisOctets(octets: ArrayBuffer | Uint8Array): string {
  const vue = octets instanceof Uint8Array ? octets : new Uint8Array(octets);
  let hex = '';
  for (const o of vue) hex += o.toString(16).padStart(2, '0');
  return hex;
}

/** SHA-256 of the UTF-8 text, 64 lower-case hexadecimal characters. */
export async function sha256Hex(texte: string): Promise<string> {
  return hexDepuisOctets(await crypto.subtle.digest('SHA-256', encodeur.encode(texte)));
}
