// Builds the workspace bench page once per run and serves it at "/banc/" beside the built interface,
// on one origin so that both share the interface's IndexedDB.
import preact from '@preact/preset-vite';
import { resolve } from 'node:path';
import { build } from 'vite';
import { demarrerServeurStatique, type ServeurStatique } from '../../../outils/serveur-statique.js';

const racineProjet = resolve(import.meta.dirname, '../../..');
const dossierBanc = resolve(racineProjet, 'build/banc-espace');

let construit: Promise<unknown> | null = null;

function construireBanc(): Promise<unknown> {
  construit ??= build({
    configFile: false,
    root: resolve(racineProjet, 'tests/e2e/banc-espace'),
    base: './',
    logLevel: 'warn',
    plugins: [preact()],
    // Left unminified so that profiles of the bench name the interface's own functions.
    build: { outDir: dossierBanc, emptyOutDir: true, target: 'es2022', minify: false },
  });
  return construit;
}

/** The built interface at "/" and the workspace bench at "/banc/". */
export async function servirBancEspace(): Promise<ServeurStatique> {
  await construireBanc();
  return demarrerServeurStatique({ '/': resolve(racineProjet, 'dist'), '/banc/': dossierBanc });
}
