// Official documents on real Chromium: time from the click to a saved PDF for statements of 1 000,
// 5 000 and 20 000 rows (built from the records, laid out and written in the PDF workers, saved through
// the interface's one save path, a download here), the longest main-thread task meanwhile, and the
// first screen's script size. Beside each time, the processor time of each PDF worker's thread (read
// from /proc): on a loaded machine the time to the file mostly waits for a core, not this.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, it } from 'vitest';
import type { ServeurStatique } from '../outils/serveur-statique.js';
import { servirBancDocuments } from '../tests/e2e/banc-documents/serveur';
import { ouvrirNavigateur, type Navigateur } from '../tests/e2e/outils/chromium';

const RACINE = resolve(import.meta.dirname, '..');
/** The first screen's script in gzip bytes at 350943e, the last commit before the documents reached the workspace. */
const AVANT_DOCUMENTS_GZIP = 90_636;

let serveur: ServeurStatique;
let navigateur: Navigateur;

beforeAll(async () => {
  // Built as `make build` does: vitest's NODE_ENV=test would give a development build.
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    cwd: RACINE,
    stdio: 'inherit',
    env: { ...process.env, NODE_ENV: 'production' },
  });
  serveur = await servirBancDocuments();
  navigateur = await ouvrirNavigateur(1280, 800);
  await navigateur.page.goto(`${serveur.url}banc-documents/`);
  await navigateur.page.waitForFunction(() => window.bancDocuments !== undefined);
});
afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
});

/** The scripts that index.html loads before anything is asked: the entry and its static imports. */
function scriptPremierEcran(): number {
  const dist = resolve(RACINE, 'dist');
  const html = readFileSync(resolve(dist, 'index.html'), 'utf8');
  const vus = new Set<string>();
  const aLire = [...html.matchAll(/(?:src|href)="\.\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]!);
  let total = 0;
  while (aLire.length > 0) {
    const fichier = aLire.pop()!;
    if (vus.has(fichier)) continue;
    vus.add(fichier);
    const code = readFileSync(resolve(dist, fichier));
    total += gzipSync(code, { level: 9 }).length;
    // Static imports only: `import ... from "./x.js"`, not `import("./x.js")`.
    for (const m of code
      .toString()
      .matchAll(/(?:^|[;\n}])\s*import\s*(?:[^"'()]*?from\s*)?["']\.\/([^"']+\.js)["']/g))
      aLire.push(`assets/${m[1]}`);
  }
  return total;
}

/** Processor time (ms) of each thread named `nom` among this process's descendants, by thread. */
function tempsProcesseur(nom: string): Map<string, number> {
  const parents = new Map<string, string>();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]!);
    } catch {
      // Ended meanwhile.
    }
  }
  const descendants = new Set([String(process.pid)]);
  for (let taille = 0; taille !== descendants.size;) {
    taille = descendants.size;
    for (const [pid, parent] of parents) if (descendants.has(parent)) descendants.add(pid);
  }
  const temps = new Map<string, number>();
  for (const pid of descendants) {
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const fin = stat.lastIndexOf(')');
        if (stat.slice(stat.indexOf('(') + 1, fin) !== nom) continue;
        const champs = stat.slice(fin + 2).split(' ');
        // utime and stime, in ticks of 10 ms.
        temps.set(`${pid}/${tid}`, (Number(champs[11]) + Number(champs[12])) * 10);
      }
    } catch {
      // Ended meanwhile.
    }
  }
  return temps;
}

async function mesurer(
  lignes: number,
): Promise<{ ms: number; tacheMaxMs: number; octets: number; travailleursMs: number[] }> {
  const { page } = navigateur;
  const avant = tempsProcesseur('DedicatedWorker');
  const [telechargement, mesure] = await Promise.all([
    page.waitForEvent('download', { timeout: 600_000 }),
    page.evaluate(async (n) => {
      const b = window.bancDocuments;
      const m = b.moduleParId('module2');
      const fiches = Array.from({ length: n }, (_, i) => ({
        ...m.exemples[i % m.exemples.length],
        id: `id-${i}`,
        numero_addition: `ADD-2026-${String(i).padStart(5, '0')}`,
        numero_table: `Table ${String(1 + (i % 24)).padStart(2, '0')}`,
      }));
      let tacheMaxMs = 0;
      const observateur = new PerformanceObserver((liste) => {
        for (const e of liste.getEntries()) tacheMaxMs = Math.max(tacheMaxMs, e.duration);
      });
      observateur.observe({ type: 'longtask', buffered: false });
      const debut = performance.now();
      const doc = b.construireDocument(m, fiches, `État — ${m.nom}`, 'landscape', 'liste', {
        structure: b.structureParDefaut,
      });
      const r = await b.exporterPdf(doc, `module2-landscape-${n}`);
      const ms = performance.now() - debut;
      await new Promise((f) => setTimeout(f, 50));
      observateur.disconnect();
      if (!r.ok) throw new Error(r.message);
      return { ms, tacheMaxMs, surFilPrincipal: b.rendPdfSurFilPrincipal() };
    }, lignes),
  ]);
  if (mesure.surFilPrincipal) throw new Error('Le PDF a été fait sur le fil principal.');
  const travailleursMs = [...tempsProcesseur('DedicatedWorker')]
    .map(([fil, ms]) => ms - (avant.get(fil) ?? 0))
    .filter((ms) => ms > 0)
    .sort((a, b) => b - a);
  const chemin = await telechargement.path();
  return {
    ms: mesure.ms,
    tacheMaxMs: mesure.tacheMaxMs,
    octets: readFileSync(chemin).length,
    travailleursMs,
  };
}

/** What the 1 000- and 20 000-row PDFs must take at most, in ms. */
const CIBLES: Record<number, number> = { 1_000: 1_000, 20_000: 12_000 };

it('statement PDFs of 1 000, 5 000 and 20 000 rows', async () => {
  // The first PDF also loads the engine into the worker: measured apart.
  const premier = await mesurer(50);
  console.log(`premier PDF (50 lignes, moteur chargé) : ${premier.ms.toFixed(0)} ms`);
  for (const n of [1_000, 5_000, 20_000]) {
    const r = await mesurer(n);
    const cible = CIBLES[n] === undefined ? '' : ` (cible ≤ ${CIBLES[n]} ms)`;
    console.log(
      `${n} lignes : ${r.ms.toFixed(0)} ms jusqu'au PDF enregistré${cible} (${(r.octets / 1024).toFixed(0)} Kio), ` +
        `tâche la plus longue du fil principal : ${r.tacheMaxMs.toFixed(0)} ms (cible ≤ 100 ms), ` +
        `processeur des travailleurs PDF : ${r.travailleursMs.join(' + ') || '0'} ms`,
    );
  }
  const apres = scriptPremierEcran();
  console.log(
    `script du premier écran (gzip) : 350943e ${AVANT_DOCUMENTS_GZIP} o, maintenant ${apres} o ` +
      `(${apres - AVANT_DOCUMENTS_GZIP >= 0 ? '+' : ''}${apres - AVANT_DOCUMENTS_GZIP} o)`,
  );
});
