// @vitest-environment jsdom
// The entry page and the static files the interface addresses by name.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { catalogueModules, descripteurApplication } from '../core/catalogue';

const ui = resolve(import.meta.dirname, '..');

describe('entry page and icon set', () => {
  it('carries the language, the starting theme, the description and the mount point', () => {
    const page = new DOMParser().parseFromString(
      readFileSync(resolve(ui, 'index.html'), 'utf8'),
      'text/html',
    );
    expect(page.documentElement.lang).toBe('fr');
    expect(page.documentElement.dataset.theme).toBe('clair');
    expect(page.querySelector('meta[name="description"]')?.getAttribute('content')).toBe(
      descripteurApplication.finalite,
    );
    expect(page.querySelector('meta[name="theme-color"]')?.getAttribute('content')).toBe('#1D3F91');
    expect(page.title).toBe('KALUMO Sobalo — Application hors ligne KALUMO');
    expect(page.body.querySelector('#root')?.childNodes).toHaveLength(0);
  });

  it('has a drawing for every icon the modules and screens name', () => {
    const noms = new Set([
      ...catalogueModules.map((m) => m.icone),
      ...['accueil', 'aide', 'cadenas', 'chevron-gauche', 'equipe', 'formation', 'info', 'journal'],
      ...['mode-clair', 'mode-sombre', 'parametres'],
    ]);
    for (const nom of noms) expect(existsSync(resolve(ui, 'public/icones', `${nom}.svg`)), nom).toBe(true);
    expect(existsSync(resolve(ui, 'public/favicon.svg'))).toBe(true);
  });
});
