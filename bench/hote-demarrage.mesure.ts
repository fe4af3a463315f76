// Start-up of the real window under Xvfb: time from process start to the first load of the embedded
// interface, plus the sizes of the executable and of the embedded interface.
import { spawn, type ChildProcess } from 'node:child_process';
import { readdir, readFile, stat } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { afterAll, beforeAll, it } from 'vitest';
import { creerHomeTemporaire, EXECUTABLE_HOTE, type HomeTemporaire } from '../tests/e2e/outils/hote';

const ESSAIS = 5;
let xvfb: ChildProcess | undefined;
let affichage = process.env.DISPLAY ?? '';
let home: HomeTemporaire;

/** Starts Xvfb on a display it picks itself, unless one is already there. */
beforeAll(async () => {
  home = await creerHomeTemporaire();
  if (affichage) return;
  xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  affichage = await new Promise<string>((ok) =>
    xvfb!.stdio[3]!.once('data', (d: Buffer) => ok(`:${d.toString().trim()}`)),
  );
});
afterAll(async () => {
  xvfb?.kill('SIGTERM');
  await home?.supprimer();
});

function demarrerUneFois(): Promise<number> {
  return new Promise((ok, echec) => {
    const debut = performance.now();
    const hote = spawn(EXECUTABLE_HOTE, ['--mesure-demarrage'], {
      env: { ...home.env, DISPLAY: affichage },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const delai = setTimeout(
      () => (hote.kill('SIGKILL'), echec(new Error('la fenêtre ne charge pas'))),
      60_000,
    );
    hote.stdout.on('data', (d: Buffer) => {
      if (d.toString().includes('page chargée')) {
        clearTimeout(delai);
        ok(performance.now() - debut);
      }
    });
    hote.once('error', echec);
  });
}

async function fichiers(dossier: string): Promise<string[]> {
  const entrees = await readdir(dossier, { withFileTypes: true, recursive: true });
  return entrees.filter((e) => e.isFile()).map((e) => join(e.parentPath, e.name));
}

it(`start-up of the window, median of ${ESSAIS}`, async () => {
  await demarrerUneFois(); // the first run fills the system's file cache
  const durees: number[] = [];
  for (let i = 0; i < ESSAIS; i++) durees.push(await demarrerUneFois());
  durees.sort((a, b) => a - b);

  let brut = 0;
  let compresse = 0;
  for (const chemin of await fichiers(resolve(import.meta.dirname, '../dist'))) {
    const contenu = await readFile(chemin);
    brut += contenu.length;
    compresse += brotliCompressSync(contenu, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  console.log(
    [
      `démarrage → premier chargement de la page : médiane ${durees[ESSAIS >> 1]!.toFixed(0)} ms ` +
        `(${durees.map((d) => d.toFixed(0)).join(', ')} ms)`,
      `exécutable : ${(await stat(EXECUTABLE_HOTE)).size} octets`,
      `interface embarquée : ${brut} octets, ${compresse} octets en Brotli`,
    ].join('\n'),
  );
});
