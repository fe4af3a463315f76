// Debian's Chromium driven by Playwright, headless, with a fresh profile for every test.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export const OPTIONS_CHROMIUM = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

export interface Navigateur {
  contexte: BrowserContext;
  page: Page;
  fermer(): Promise<void>;
}

/** Starts Chromium on a new empty profile folder, removed when the browser closes. */
export async function ouvrirNavigateur(largeur = 1280, hauteur = 800): Promise<Navigateur> {
  const profil = await mkdtemp(join(tmpdir(), 'kalumo-profil-'));
  const contexte = await chromium.launchPersistentContext(profil, {
    ...OPTIONS_CHROMIUM,
    viewport: { width: largeur, height: hauteur },
  });
  const page = contexte.pages()[0] ?? (await contexte.newPage());
  return {
    contexte,
    page,
    fermer: async () => {
      await contexte.close();
      await rm(profil, { recursive: true, force: true });
    },
  };
}
