import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { qrCodeSvg, svgQrCode } from './qrcode';

const dossier = mkdtempSync(join(tmpdir(), 'kalumo-qr-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

/** Renders the SVG to a PNG with librsvg and reads it back with a standard reader (zbarimg). */
function decoder(svg: string): string {
  const source = join(dossier, 'qr.svg');
  const image = join(dossier, 'qr.png');
  writeFileSync(source, svg);
  execFileSync('rsvg-convert', ['--background-color', 'white', '-o', image, source]);
  return execFileSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', image], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  }).trimEnd();
}

describe('qrCodeSvg', () => {
  it.each([
    ['http://192.168.1.20:47820/rejoindre-equipe?invite=004217', 200],
    ['http://10.0.0.5:47829/rejoindre-equipe?invite=999999', 200],
    ['http://127.0.0.1:51234/rejoindre-equipe?invite=000000', 200],
    // Longer than the 192 bytes of the smaller versions: encoded whole, never cut.
    [`http://192.168.137.1:47820/rejoindre-equipe?invite=123456&note=${'x'.repeat(180)}`, 400],
  ])('decodes back to the link %s', (lien, taille) => {
    expect(decoder(svgQrCode(lien, taille))).toBe(lien);
  });

  it('draws a 60-byte link as a version 4 symbol with a quiet zone of four modules', () => {
    const lien = 'http://192.168.1.20:47820/rejoindre-equipe?invite=123456&x=1';
    expect(new TextEncoder().encode(lien)).toHaveLength(60);
    const svg = svgQrCode(lien, 200);
    expect(svg).toContain('width="200" height="200" viewBox="0 0 41 41"');
    expect(svg).toContain('fill="#FFFFFF"');
    expect(svg).toContain('fill="#111318"');
  });

  it('gives a data address that an image element can show', () => {
    const adresse = qrCodeSvg('http://127.0.0.1:47820/rejoindre-equipe?invite=123456');
    expect(adresse.startsWith('data:image/svg+xml;charset=utf-8,%3Csvg')).toBe(true);
    expect(decodeURIComponent(adresse.slice(adresse.indexOf(',') + 1))).toContain('width="220"');
  });
});
