import { describe, expect, it } from 'vitest';
import { MESSAGE_IMAGE_INVALIDE, MESSAGE_IMAGE_TROP_GRANDE, TAILLE_MAX_IMAGE, verifierImage } from './images';

const b64 = (octets: number[] | string) =>
  Buffer.from(typeof octets === 'string' ? octets : Uint8Array.from(octets)).toString('base64');
// A 1×1 PNG.
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const JPEG = b64([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0, 1]);
const WEBP = b64([...Buffer.from('RIFF'), 0x24, 0, 0, 0, ...Buffer.from('WEBPVP8 ')]);

describe('image check', () => {
  it.each([
    [`data:image/png;base64,${PNG}`, `data:image/png;base64,${PNG}`],
    [`data:image/jpeg;base64,${JPEG}`, `data:image/jpeg;base64,${JPEG}`],
    [`data:image/webp;base64,${WEBP}`, `data:image/webp;base64,${WEBP}`],
    // A PNG file named ".jpg" keeps the type its bytes announce.
    [`data:image/jpeg;base64,${PNG}`, `data:image/png;base64,${PNG}`],
  ])('accepts %s', (valeur, attendue) => {
    expect(verifierImage(valeur)).toEqual({ ok: true, valeur: attendue });
  });

  it.each([
    ['a text file named logo.png', `data:image/png;base64,${b64('Bonjour, ceci est un texte.')}`],
    ['an attribute closed after the data', `data:image/png;base64,${PNG}" onerror="alert(1)`],
    ['a script element', `data:image/png;base64,${PNG}"><script>alert(1)</script>`],
    ['a plain script', '<script>alert(1)</script>'],
    ['a link', 'javascript:alert(1)'],
    ['an SVG image', `data:image/svg+xml;base64,${b64('<svg onload="alert(1)"/>')}`],
    ['an image not in Base64', 'data:image/png,%89PNG'],
    ['Base64 cut short', `data:image/png;base64,${PNG.slice(0, -3)}`],
    ['a number', 12],
    ['an object', { src: PNG }],
  ])('refuses %s', (_cas, valeur) => {
    expect(verifierImage(valeur)).toEqual({ ok: false, message: MESSAGE_IMAGE_INVALIDE });
  });

  it('takes an image of the largest size and refuses one byte more', () => {
    const image = (taille: number) => {
      const octets = Buffer.alloc(taille);
      Buffer.from(PNG, 'base64').copy(octets);
      return `data:image/png;base64,${octets.toString('base64')}`;
    };
    expect(verifierImage(image(TAILLE_MAX_IMAGE)).ok).toBe(true);
    expect(verifierImage(image(TAILLE_MAX_IMAGE + 1))).toEqual({
      ok: false,
      message: MESSAGE_IMAGE_TROP_GRANDE,
    });
  });
});
