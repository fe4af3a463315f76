// Browser mode of the real executable, in Chromium: the page served on 127.0.0.1 saves a file through
// pontHote, and nothing but that page can call the host's commands.
import { spawn, type ChildProcessByStdio } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Readable } from 'node:stream';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerServeurStatique, type ServeurStatique } from '../../outils/serveur-statique.js';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';
import { creerHomeTemporaire, EXECUTABLE_HOTE, type HomeTemporaire } from './outils/hote';

let home: HomeTemporaire;
let hote: ProcessusHote;
let url: string;
let navigateur: Navigateur;
let autreSite: ServeurStatique;
let dossierAutreSite: string;

type ProcessusHote = ChildProcessByStdio<null, Readable, Readable>;

/** Starts the executable and waits for the one line that gives its address; stderr is collected. */
async function demarrerHote(args: string[], env: NodeJS.ProcessEnv) {
  const processus: ProcessusHote = spawn(EXECUTABLE_HOTE, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const erreurs: string[] = [];
  processus.stderr.on('data', (d: Buffer) => erreurs.push(d.toString()));
  const adresse = await new Promise<string>((ok, echec) => {
    let sortie = '';
    const delai = setTimeout(
      () => echec(new Error(`pas d'adresse affichée : ${sortie} ${erreurs.join('')}`)),
      15_000,
    );
    processus.stdout.on('data', (d: Buffer) => {
      sortie += d.toString();
      const trouve = /^KALUMO Sobalo : (http:\/\/127\.0\.0\.1:\d+\/)\n/.exec(sortie);
      if (trouve) {
        clearTimeout(delai);
        ok(trouve[1]!);
      }
    });
  });
  return { processus, adresse, erreurs };
}

/** Sends SIGTERM and resolves to the exit code; a process that does not stop fails the test. */
function arreter(processus: ProcessusHote): Promise<number | null> {
  if (processus.exitCode !== null) return Promise.resolve(processus.exitCode);
  return new Promise((ok, echec) => {
    const delai = setTimeout(() => {
      processus.kill('SIGKILL');
      echec(new Error("l'exécutable ne s'arrête pas sur SIGTERM"));
    }, 5_000);
    processus.once('exit', (code) => {
      clearTimeout(delai);
      ok(code);
    });
    processus.kill('SIGTERM');
  });
}

beforeAll(async () => {
  home = await creerHomeTemporaire();
  ({ processus: hote, adresse: url } = await demarrerHote(
    ['--navigateur', '--port', '0', '--pas-de-lancement'],
    home.env,
  ));
  navigateur = await ouvrirNavigateur();
  dossierAutreSite = await mkdtemp(join(tmpdir(), 'kalumo-autre-site-'));
  await writeFile(join(dossierAutreSite, 'index.html'), '<!doctype html><title>Autre site</title>');
  autreSite = await demarrerServeurStatique({ '/': dossierAutreSite });
});

afterAll(async () => {
  await navigateur?.fermer();
  await autreSite?.fermer();
  if (hote?.exitCode === null) hote.kill('SIGKILL');
  await home?.supprimer();
  await rm(dossierAutreSite, { recursive: true, force: true });
});

function dossierSauvegardes(): string {
  return join(home.dossier, 'Documents', 'KALUMO Sobalo');
}

/** A raw request with the Host header of our choosing (fetch would set its own). */
function requeteBrute(chemin: string, entetes: Record<string, string>, corps = ''): Promise<number> {
  const { port } = new URL(url);
  return new Promise((ok, echec) => {
    const r = request(
      {
        host: '127.0.0.1',
        port,
        path: chemin,
        method: corps ? 'POST' : 'GET',
        headers: entetes,
        timeout: 10_000,
      },
      (reponse) => {
        reponse.resume();
        ok(reponse.statusCode ?? 0);
      },
    );
    r.on('error', echec);
    r.end(corps);
  });
}

it('prints one line with its loopback address and serves the main-device interface', () => {
  expect(url).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/$/);
});

it('saves a file through pontHote from the page it serves', async () => {
  const { page } = navigateur;
  const reponse = await page.goto(url);
  expect(reponse?.headers()['content-security-policy']).toMatch(/^default-src 'self' 'unsafe-inline'/);
  await page.getByRole('button', { name: 'Configurer ma structure' }).waitFor();
  expect(await page.locator('meta[name="kalumo-wifi-host"]').count()).toBe(0);

  const octets = [0x25, 0x50, 0x44, 0x46, 0x2d, 0x31, 0x2e, 0x37, 0x0a, 0xff, 0x00, 0xe9];
  const resultat = await page.evaluate(async (contenu) => {
    const { pontHote, hotePresent, base64DepuisOctets, nomDossierApplication } = (
      window as unknown as { kalumoPont: typeof import('../../ui/core/hote') }
    ).kalumoPont;
    const chemin = await pontHote()!('enregistrer_fichier_local', {
      dossierApp: nomDossierApplication(),
      nomFichier: 'Relevé caisse.pdf',
      contenuBase64: base64DepuisOctets(new Uint8Array(contenu)),
      ouvrirApres: false,
    });
    const refus = await pontHote()!('ouvrir_url_externe', { url: 'http://wa.me/1' }).catch(
      (e: Error) => e.message,
    );
    return { chemin, present: hotePresent(), refus };
  }, octets);
  const attendu = join(dossierSauvegardes(), 'Relev_ caisse.pdf');
  expect(resultat).toEqual({
    chemin: attendu,
    present: true,
    refus: "Seule l'ouverture volontaire de WhatsApp est autorisée : ce lien n'est pas un lien WhatsApp.",
  });
  expect([...(await readFile(attendu))]).toEqual(octets);
});

it('refuses calls from another site, without the token or to another host name', async () => {
  const appel = JSON.stringify({
    commande: 'enregistrer_fichier_local',
    arguments: {
      dossierApp: 'KALUMO Sobalo',
      nomFichier: 'intrus.pdf',
      contenuBase64: 'YWJj',
      ouvrirApres: false,
    },
  });
  const { page } = navigateur;
  const jeton = await (async () => {
    await page.goto(url);
    return page.locator('meta[name="kalumo-jeton-hote"]').getAttribute('content');
  })();
  expect(jeton).toMatch(/^[0-9a-f]{64}$/);

  // A page of another origin, even one that knew the token, cannot call: the browser's preflight gets
  // no cross-origin permission, and a simple request (no custom header) is refused by the host.
  await page.goto(autreSite.url);
  const depuisAutreSite = await page.evaluate(
    async ({ cible, corps, jeton }) => {
      const resultats: string[] = [];
      const essais: RequestInit[] = [
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
          body: corps,
        },
        { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body: corps },
      ];
      for (const init of essais) {
        resultats.push(
          await fetch(`${cible}hote/commande`, init).then(
            (r) => `réponse ${r.type} ${r.status}`,
            (e: Error) => `refusé ${e.name}`,
          ),
        );
      }
      return resultats;
    },
    { cible: url, corps: appel, jeton },
  );
  expect(depuisAutreSite).toEqual(['refusé TypeError', 'réponse opaque 0']);

  const { port } = new URL(url);
  const json = { 'Content-Type': 'application/json' };
  const jetonValide = { Authorization: `Bearer ${jeton}` };
  expect(await requeteBrute('/hote/commande', { ...json, Host: `127.0.0.1:${port}` }, appel)).toBe(403);
  expect(
    await requeteBrute(
      '/hote/commande',
      { ...json, Host: `127.0.0.1:${port}`, Authorization: 'Bearer 00' },
      appel,
    ),
  ).toBe(403);
  expect(
    await requeteBrute('/hote/commande', { ...json, ...jetonValide, Host: `rebond.example:${port}` }, appel),
  ).toBe(403);
  expect(
    await requeteBrute(
      '/hote/commande',
      { ...json, ...jetonValide, Host: `127.0.0.1:${port}`, Origin: 'http://rebond.example' },
      appel,
    ),
  ).toBe(403);
  expect(await requeteBrute('/', { Host: `rebond.example:${port}` })).toBe(403);
  // A caller without the token is refused on its head: the host does not wait for, nor read, its body.
  expect(
    await requeteBrute(
      '/hote/commande',
      { ...json, Host: `127.0.0.1:${port}`, 'Content-Length': '50000000' },
      ' ',
    ),
  ).toBe(403);

  expect(existsSync(join(dossierSauvegardes(), 'intrus.pdf'))).toBe(false);

  // The same call with everything right goes through: the refusals above are the guard's doing.
  expect(
    await requeteBrute('/hote/commande', { ...json, ...jetonValide, Host: `localhost:${port}` }, appel),
  ).toBe(200);
  expect(existsSync(join(dossierSauvegardes(), 'intrus.pdf'))).toBe(true);
});

/** Runs the executable to its end; resolves to its exit code and what it printed. */
function executerJusquauBout(
  args: string[],
): Promise<{ code: number | null; sortie: string; erreurs: string }> {
  return new Promise((ok, echec) => {
    const processus = spawn(EXECUTABLE_HOTE, args, { env: home.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let sortie = '';
    let erreurs = '';
    processus.stdout.on('data', (d: Buffer) => (sortie += d.toString()));
    processus.stderr.on('data', (d: Buffer) => (erreurs += d.toString()));
    const delai = setTimeout(() => {
      processus.kill('SIGKILL');
      echec(new Error(`l'exécutable ne s'arrête pas : ${sortie} ${erreurs}`));
    }, 10_000);
    processus.once('exit', (code) => {
      clearTimeout(delai);
      ok({ code, sortie, erreurs });
    });
  });
}

it('never moves to another port: shows the copy already there, or stops when another program holds it', async () => {
  const { port } = new URL(url);
  const copie = await executerJusquauBout(['--navigateur', '--port', port, '--pas-de-lancement']);
  expect(copie).toMatchObject({ code: 0, sortie: `KALUMO Sobalo : ${url}\n` });
  expect(copie.erreurs).toContain('KALUMO Sobalo est déjà ouvert');

  const autre = await executerJusquauBout(['--navigateur', '--port', new URL(autreSite.url).port]);
  expect(autre).toMatchObject({ code: 1, sortie: '' });
  expect(autre.erreurs).toContain('est occupé par un autre programme : KALUMO Sobalo ne peut pas démarrer');
});

it('ends cleanly on SIGTERM', async () => {
  expect(await arreter(hote)).toBe(0);
});

it('says so in French and continues in browser mode when the window cannot open', async () => {
  const { processus, adresse, erreurs } = await demarrerHote(['--pas-de-lancement', '--port', '0'], {
    ...home.env,
    DISPLAY: ':65000',
  });
  try {
    const page = await fetch(adresse, { signal: AbortSignal.timeout(10_000) });
    expect(await page.text()).toContain('<meta name="kalumo-jeton-hote"');
    expect(erreurs.join('')).toContain("Erreur au démarrage de l'application KALUMO");
    expect(erreurs.join('')).toContain(
      "L'application s'ouvre dans votre navigateur à la place (mode navigateur).",
    );
  } finally {
    expect(await arreter(processus)).toBe(0);
  }
});
