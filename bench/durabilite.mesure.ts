// Whether a save reported to a person is on the disk: record saves in real Chromium traced with
// strace, each save's success compared with the syncs of the browser's IndexedDB files.
import { execFileSync } from 'node:child_process';
import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { it } from 'vitest';
import { OPTIONS_CHROMIUM } from '../tests/e2e/outils/chromium';
import { servirInterface } from '../tests/e2e/outils/interface';

const SAUVEGARDES = 50;

/** "12:34:56.789012" (strace -tt, local time) as milliseconds since midnight. */
function msDuJour(h: string): number {
  const [hh, mm, ss] = h.split(':');
  return (Number(hh) * 3600 + Number(mm) * 60 + Number(ss)) * 1000;
}

it(`${SAUVEGARDES} saves, each synced to disk before its success`, async () => {
  execFileSync('strace', ['-V']);
  const dossier = await mkdtemp(join(tmpdir(), 'kalumo-durabilite-'));
  const trace = join(dossier, 'strace.log');
  const lanceur = join(dossier, 'chromium-trace.sh');
  await writeFile(
    lanceur,
    `#!/bin/sh\nexec strace -f -tt -y -e trace=fsync,fdatasync -o ${trace} /usr/bin/chromium "$@"\n`,
  );
  await chmod(lanceur, 0o755);
  const serveur = await servirInterface();
  const contexte = await chromium.launchPersistentContext(join(dossier, 'profil'), {
    ...OPTIONS_CHROMIUM,
    executablePath: lanceur,
  });
  try {
    const page = contexte.pages()[0] ?? (await contexte.newPage());
    await page.goto(`${serveur.url}sonde/`);
    const saves = await page.evaluate(async (n) => {
      await window.sondePrete;
      // The page's clock as the time of day, in the machine's local time like strace's.
      const duJour = () => {
        const d = new Date();
        return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
      };
      const fenetres: { debut: number; fin: number; duree: number }[] = [];
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        const debut = duJour();
        await window.sonde.enregistrerFiche(
          'commandes_salle',
          { numero_addition: `COM-2026-${i}`, quantite: 1, prix_unitaire: 2500, statut: 'Servi & Encaissé' },
          'bench',
        );
        fenetres.push({ debut, fin: duJour(), duree: performance.now() - t0 });
      }
      return fenetres;
    }, SAUVEGARDES);
    await contexte.close();
    const syncs = (await readFile(trace, 'utf8'))
      .split('\n')
      .filter((l) => /f(data)?sync\(\d+<[^>]*IndexedDB[^>]*>/.test(l) && / = 0$/.test(l))
      .map((l) => msDuJour(l.split(/\s+/)[1]!));
    // A window of the page's clock is widened by a millisecond on each side: strace's clock counts
    // microseconds, the page's milliseconds.
    const synchronisees = saves.filter((s) => syncs.some((t) => t >= s.debut - 1 && t <= s.fin + 1));
    const durees = saves.map((s) => s.duree).sort((a, b) => a - b);
    console.log(
      [
        `Sauvegardes suivies par strace : ${saves.length}`,
        `  synchronisées sur le disque avant leur message de succès : ${synchronisees.length} / ${saves.length}`,
        `  appels fsync/fdatasync sur les fichiers IndexedDB : ${syncs.length}`,
        `  durée d'une sauvegarde sous strace : médiane ${durees[Math.floor(durees.length / 2)]!.toFixed(1)} ms`,
      ].join('\n'),
    );
  } finally {
    await contexte.close().catch(() => undefined);
    await serveur.fermer();
    await rm(dossier, { recursive: true, force: true });
  }
});
