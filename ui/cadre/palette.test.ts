// Every text colour of the palette against every background it is drawn on, in both themes: 4.5:1 for
// text, 3:1 for the frames of fields (the contrast a person needs to read it or find the field).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const css = readFileSync(resolve(import.meta.dirname, 'cadre.css'), 'utf8');

/** The custom properties of the first rule whose selector list is exactly `selecteur`. */
function proprietes(selecteur: string): Record<string, string> {
  const debut = css.indexOf(`${selecteur} {`);
  if (debut === -1) throw new Error(`règle ${selecteur} absente`);
  const corps = css.slice(debut, css.indexOf('}', debut));
  return Object.fromEntries(
    [...corps.matchAll(/(--kalumo-[\w-]+):\s*([^;]+);/g)].map((m) => [m[1]!, m[2]!.trim()]),
  );
}

const clair = proprietes(":root,\n[data-theme='clair']");
const themes = { clair, sombre: { ...clair, ...proprietes("[data-theme='sombre']") } };

function couleur(theme: Record<string, string>, valeur: string): string {
  for (let v = valeur, i = 0; i < 5; i++) {
    const reference = /^var\((--kalumo-[\w-]+)\)$/.exec(v);
    if (!reference) return v;
    v = theme[reference[1]!] ?? '';
  }
  throw new Error(`référence circulaire : ${valeur}`);
}

function luminance(hex: string): number {
  const m = /^#([0-9a-f]{6})$/i.exec(hex);
  if (!m) throw new Error(`couleur illisible : ${hex}`);
  const [r, g, b] = [0, 2, 4].map((i) => {
    const s = parseInt(m[1]!.slice(i, i + 2), 16) / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contraste(a: string, b: string): number {
  const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (l1! + 0.05) / (l2! + 0.05);
}

const FONDS = ['--kalumo-page', '--kalumo-surface'];
const BLANC = '#ffffff';

// [what is drawn, on what, minimum ratio]
const PAIRES: [string, string[], number][] = [
  ['--kalumo-text', [...FONDS, '--kalumo-active-bg', '--kalumo-help-bg'], 4.5],
  ['--kalumo-text-muted', [...FONDS, '--kalumo-active-bg'], 4.5],
  ['--kalumo-accent-clair', FONDS, 4.5],
  ['--kalumo-danger-texte', FONDS, 4.5],
  [
    BLANC,
    [
      '--kalumo-accent',
      '--kalumo-status-green',
      '--kalumo-status-orange',
      '--kalumo-status-blue',
      '--kalumo-status-red',
      '--kalumo-status-gray',
    ],
    4.5,
  ],
  ['--kalumo-field-border', FONDS, 3],
];

describe.each(Object.entries(themes))('the %s theme', (_nom, theme) => {
  it.each(PAIRES)('%s is readable on its backgrounds', (texte, fonds, minimum) => {
    const avant = texte.startsWith('--') ? couleur(theme, `var(${texte})`) : texte;
    const faibles = fonds
      .map((fond) => [fond, contraste(avant, couleur(theme, `var(${fond})`))] as const)
      .filter(([, ratio]) => ratio < minimum)
      .map(([fond, ratio]) => `${fond} ${ratio.toFixed(2)}`);
    expect(faibles).toEqual([]);
  });
});
