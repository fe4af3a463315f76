// Builds the documents bench page once per run and serves it at "/banc-documents/" beside the built
// interface.
import { resolve } from 'node:path';
import { build } from 'vite';
import { demarrerServeurStatique, type ServeurStatique } from '../../../outils/serveur-statique.js';

const racineProjet = resolve(import.meta.dirname, '../../..');
const dossierBanc = resolve(racineProjet, 'build/banc-documents');

let construit: Promise<unknown> | null = null;

function construireBanc(): Promise<unknown> {
  construit ??= build({
    configFile: false,
    root: resolve(racineProjet, 'tests/e2e/banc-documents'),
    base: './',
    logLevel: 'warn',
    build: { outDir: dossierBanc, emptyOutDir: true, target: 'es2022' },
  });
  return construit;
}

/** The built interface at "/" and the documents bench at "/banc-documents/". */
export async function servirBancDocuments(): Promise<ServeurStatique> {
  await construireBanc();
  return demarrerServeurStatique({ '/': resolve(racineProjet, 'dist'), '/banc-documents/': dossierBanc });
}
