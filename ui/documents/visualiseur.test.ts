import { describe, expect, it } from 'vitest';
import { zoomAjuste, zoomPas } from './visualiseur';

describe('viewer zoom', () => {
  it('steps by 0.12 and stops at 0.2 and 2', () => {
    expect(zoomPas(1, 1)).toBe(1.12);
    expect(zoomPas(0.25, -1)).toBe(0.2);
    expect(zoomPas(0.2, -1)).toBe(0.2);
    expect(zoomPas(1.95, 1)).toBe(2);
  });

  it('fits the width or the whole page, never above 1, and ignores changes under 0.004', () => {
    const feuille = { largeur: 794, hauteur: 1123 };
    expect(zoomAjuste('largeur', 1, { largeur: 410, hauteur: 700 }, feuille)).toBe(0.4912);
    expect(zoomAjuste('page', 1, { largeur: 1280, hauteur: 700 }, feuille)).toBe(0.6055);
    expect(zoomAjuste('largeur', 0.5, { largeur: 2000, hauteur: 700 }, feuille)).toBe(1);
    expect(zoomAjuste('largeur', 0.4935, { largeur: 410, hauteur: 700 }, feuille)).toBeUndefined();
    expect(zoomAjuste('manuel', 1, { largeur: 100, hauteur: 100 }, feuille)).toBeUndefined();
    // A stage narrower than 260 pixels still counts 240.
    expect(zoomAjuste('largeur', 1, { largeur: 100, hauteur: 100 }, feuille)).toBe(0.3023);
  });
});
