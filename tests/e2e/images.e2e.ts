// Every image the interface addresses exists in the built interface (dist/): the paths written in the
// built code and page, and the icons named in the interface's source (built from the name at run time).
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { expect, it } from 'vitest';

const racine = resolve(import.meta.dirname, '../..');
const dist = resolve(racine, 'dist');

function fichiers(dossier: string, extensions: RegExp): string[] {
  return readdirSync(dossier, { recursive: true, encoding: 'utf8' })
    .filter((f) => extensions.test(f))
    .map((f) => join(dossier, f));
}

it('finds every image the built interface names', () => {
  const chemins = new Set<string>();
  for (const f of fichiers(dist, /\.(js|css|html)$/)) {
    for (const m of readFileSync(f, 'utf8').matchAll(
      /(?:icones|medias)\/[\w./-]+?\.(?:svg|png|jpe?g|webp)|favicon\.svg/g,
    ))
      chemins.add(m[0]);
  }
  expect(chemins.size).toBeGreaterThan(0);
  expect([...chemins].filter((c) => !existsSync(join(dist, c)))).toEqual([]);
});

it('finds the drawing of every icon the interface names', () => {
  const noms = new Set<string>();
  for (const f of fichiers(resolve(racine, 'ui'), /\.tsx?$/)) {
    if (f.endsWith('.test.ts')) continue;
    // icone('menu'), icone(theme === 'clair' ? 'mode-sombre' : 'mode-clair'), icone: 'accueil'
    for (const appel of readFileSync(f, 'utf8').matchAll(/\bicone(?:\(|:)\s*([^,)\n]*)/g))
      for (const nom of appel[1]!.replace(/[!=]==\s*'[^']*'/g, '').matchAll(/'([a-z0-9-]+)'/g))
        noms.add(nom[1]!);
  }
  expect(noms.size).toBeGreaterThan(10);
  expect([...noms].filter((n) => !existsSync(join(dist, 'icones', `${n}.svg`)))).toEqual([]);
});
