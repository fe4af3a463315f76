// Serves the built interface on 127.0.0.1, with the probe page beside it on the same origin so that
// both share the interface's IndexedDB.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll } from 'vitest';
import { demarrerServeurStatique, type ServeurStatique } from '../../../outils/serveur-statique.js';
import { ouvrirNavigateur, type Navigateur } from './chromium';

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

export interface InterfaceOuverte {
  /** Address of the built interface, ending in "/". */
  readonly url: string;
  /** The page of a Chromium started on a fresh profile. */
  readonly page: Page;
}

/**
 * For the tests of one file: serves the built interface and opens Chromium before them, closes both
 * after them. `preparer` runs once, when the page exists (clock, owner creation, ...).
 */
export function interfaceDeTest(preparer?: (ouverte: InterfaceOuverte) => Promise<void>): InterfaceOuverte {
  let serveur: ServeurStatique | undefined;
  let navigateur: Navigateur | undefined;
  const ouverte: InterfaceOuverte = {
    get url() {
      if (!serveur) throw new Error('Interface pas encore servie.');
      return serveur.url;
    },
    get page() {
      if (!navigateur) throw new Error('Navigateur pas encore ouvert.');
      return navigateur.page;
    },
  };
  beforeAll(async () => {
    serveur = await servirInterface();
    navigateur = await ouvrirNavigateur();
    await preparer?.(ouverte);
  });
  afterAll(async () => {
    await navigateur?.fermer();
    await serveur?.fermer();
  });
  return ouverte;
}
