// The real host executable, started for a test with a fresh temporary HOME.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const EXECUTABLE_HOTE = resolve(import.meta.dirname, '../../../build/src/kalumo-sobalo');
export const SORTIE_TESTS = resolve(import.meta.dirname, '../../../test-results');

const VARIABLES_DE_DOSSIERS = new Set([
  'USERPROFILE',
  'LOCALAPPDATA',
  'XDG_DATA_HOME',
  'XDG_CONFIG_HOME',
  'XDG_CACHE_HOME',
  'XDG_DOCUMENTS_DIR',
]);

export interface HomeTemporaire {
  dossier: string;
  /** The environment of a user whose only folders are those of this HOME. */
  env: NodeJS.ProcessEnv;
  supprimer(): Promise<void>;
}

export async function creerHomeTemporaire(): Promise<HomeTemporaire> {
  const dossier = await mkdtemp(join(tmpdir(), 'kalumo-home-'));
  const env: NodeJS.ProcessEnv = Object.fromEntries(
    Object.entries(process.env).filter(([nom]) => !VARIABLES_DE_DOSSIERS.has(nom)),
  );
  env.HOME = dossier;
  return { dossier, env, supprimer: () => rm(dossier, { recursive: true, force: true }) };
}

/**
 * The line that browser mode prints: its opening address, whose one-time secret gives the browser
 * that loads it first the run's session (an HttpOnly cookie), then sends it on to the plain address.
 */
export const LIGNE_ADRESSE = /^KALUMO Sobalo : (http:\/\/127\.0\.0\.1:\d+\/\?ouverture=[0-9a-f]{64})\n/m;
