// Serves the built interface on 127.0.0.1, with the probe page beside it on the same origin so that
// both share the interface's IndexedDB.
import { resolve } from 'node:path';
import { build } from 'vite';
import { demarrerServeurStatique, type ServeurStatique } from '../../../outils/serveur-statique.js';

const racineProjet = resolve(import.meta.dirname, '../../..');
const dossierSonde = resolve(racineProjet, 'build/sonde');

let sondeConstruite: Promise<unknown> | null = null;

/** Builds the probe once per run: a page that exposes the record core to the test on `window.sonde`. */
function construireSonde(): Promise<unknown> {
  sondeConstruite ??= build({
    configFile: false,
    root: resolve(racineProjet, 'tests/e2e/sonde'),
    base: './',
    logLevel: 'warn',
    build: { outDir: dossierSonde, emptyOutDir: true, target: 'es2022' },
  });
  return sondeConstruite;
}

/** The built interface (dist/) at "/" and the probe at "/sonde/". */
export async function servirInterface(): Promise<ServeurStatique> {
  await construireSonde();
  return demarrerServeurStatique({ '/': resolve(racineProjet, 'dist'), '/sonde/': dossierSonde });
}
