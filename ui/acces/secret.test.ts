import { describe, expect, it } from 'vitest';
import { genererSel, hacherSecret, ITERATIONS_PBKDF2 } from './secret';

describe('secret hashing', () => {
  it('matches the PBKDF2-HMAC-SHA-256 test vector', async () => {
    // RFC 7914 §11: P="passwd", S="salt", c=1, dkLen=64 (first 32 bytes).
    const sel = Buffer.from('salt').toString('hex');
    expect(await hacherSecret('passwd', sel, 1)).toBe(
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc',
    );
  });

  it('is stable for one salt and differs between salts', async () => {
    const [a, b] = [genererSel(), genererSel()];
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(a).not.toBe(b);
    const h = await hacherSecret('123456', a, 10);
    expect(h).toMatch(/^[0-9a-f]{64}$/);
    expect(await hacherSecret('123456', a, 10)).toBe(h);
    expect(await hacherSecret('123456', b, 10)).not.toBe(h);
  });

  it('uses 600 000 iterations by default', () => {
    expect(ITERATIONS_PBKDF2).toBe(600_000);
  });
});
