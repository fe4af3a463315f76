// Browser mode of the real executable, in Chromium: the page served on 127.0.0.1 saves a file through
// pontHote, and nothing but the browser that the executable opened can load the page or call the
// host's commands: any account of the computer can reach a loopback port.
import { spawn, type ChildProcessByStdio } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Readable } from 'node:stream';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerServeurStatique, type ServeurStatique } from '../../outils/serveur-statique.js';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';
import { creerHomeTemporaire, EXECUTABLE_HOTE, LIGNE_ADRESSE, type HomeTemporaire } from './outils/hote';

let home: HomeTemporaire;
let hote: ProcessusHote;
/** The opening address that the executable printed (its secret serves once). */
let ouverture: string;
/** The plain address of the interface. */
let url: string;
let navigateur: Navigateur;
let autreSite: ServeurStatique;
let dossierAutreSite: string;

type ProcessusHote = ChildProcessByStdio<null, Readable, Readable>;

/** Starts the executable and waits for the one line that gives its opening address; stderr is collected. */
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
      const trouve = LIGNE_ADRESSE.exec(sortie);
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
  ({ processus: hote, adresse: ouverture } = await demarrerHote(
    ['--navigateur', '--port', '0', '--pas-de-lancement'],
    home.env,
  ));
  url = new URL('/', ouverture).href;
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

interface ReponseBrute {
  statut: number;
  entetes: Record<string, string | string[] | undefined>;
  corps: string;
}

/** A raw request with the headers of our choosing, as any program of another account could send. */
function requeteBrute(chemin: string, entetes: Record<string, string>, corps = ''): Promise<ReponseBrute> {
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
        let texte = '';
        reponse.setEncoding('utf8');
        reponse.on('data', (d: string) => (texte += d));
        reponse.on('end', () =>
          ok({ statut: reponse.statusCode ?? 0, entetes: reponse.headers, corps: texte }),
        );
      },
    );
    r.on('error', echec);
    r.end(corps);
  });
}

async function statutBrut(chemin: string, entetes: Record<string, string>, corps = ''): Promise<number> {
  return (await requeteBrute(chemin, entetes, corps)).statut;
}

/** The session cookie that the executable gave the test's browser, as a Cookie header. */
async function cookieDeSession(): Promise<string> {
  const cookies = await navigateur.contexte.cookies(url);
  return cookies.map((c) => `${c.name}=${c.value}`).join('; ');
}

it('prints one line with its opening address', () => {
  expect(ouverture).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/\?ouverture=[0-9a-f]{64}$/);
});

it('gives the browser that opens the address its session in a cookie the page cannot read, then the plain address', async () => {
  const { page, contexte } = navigateur;
  const reponse = await page.goto(ouverture);
  expect(page.url()).toBe(url);
  expect(reponse?.request().redirectedFrom()?.url()).toBe(ouverture);
  expect(reponse?.headers()['content-security-policy']).toMatch(/^default-src 'self' 'unsafe-inline'/);
  await page.getByRole('button', { name: 'Configurer ma structure' }).waitFor();
  const { port } = new URL(url);
  expect(await contexte.cookies(url)).toEqual([
    expect.objectContaining({
      name: `kalumo_session_${port}`,
      value: expect.stringMatching(/^[0-9a-f]{64}$/),
      path: '/',
      httpOnly: true,
      sameSite: 'Strict',
      expires: -1,
    }),
  ]);
  const session = (await contexte.cookies(url))[0]!.value;
  expect(await page.evaluate(() => document.cookie)).toBe('');
  expect(await page.content()).not.toContain(session);
  // A reload keeps the session.
  await page.reload();
  await page.getByRole('button', { name: 'Configurer ma structure' }).waitFor();
  expect(
    await page.evaluate(() =>
      (window as unknown as { kalumoPont: typeof import('../../ui/core/hote') }).kalumoPont.hotePresent(),
    ),
  ).toBe(true);
});

it('gives a program without the opening secret nothing usable, and an opening secret serves once', async () => {
  const { port } = new URL(url);
  const hote = { Host: `127.0.0.1:${port}` };
  const index = await readFile(new URL('../../dist/index.html', import.meta.url), 'utf8');
  const script = /src="\.?(\/assets\/[^"]+\.js)"/.exec(index)![1]!;
  for (const chemin of ['/', '/index.html', script, '/favicon.svg', '/rejoindre-equipe']) {
    const reponse = await requeteBrute(chemin, hote);
    expect(reponse.statut, chemin).toBe(403);
    expect(reponse.corps, chemin).toContain('Lancez KALUMO Sobalo sur cet ordinateur');
    expect(reponse.corps, chemin).not.toMatch(/kalumo-boucle-locale|\/assets\/|<script/);
    expect(reponse.entetes['set-cookie'], chemin).toBeUndefined();
  }
  // The used secret, replayed by another program, gives no session.
  const rejoue = await requeteBrute(`/?ouverture=${new URL(ouverture).searchParams.get('ouverture')}`, hote);
  expect(rejoue.statut).toBe(403);
  expect(rejoue.entetes['set-cookie']).toBeUndefined();
  expect(await statutBrut(`/?ouverture=${'0'.repeat(64)}`, hote)).toBe(403);
  // The same requests with the session that the browser holds get through: the refusals are the
  // guard's doing.
  const cookie = await cookieDeSession();
  expect(await statutBrut(script, { ...hote, Cookie: cookie })).toBe(200);
  expect((await requeteBrute('/', { ...hote, Cookie: cookie })).corps).toContain(
    '<meta name="kalumo-boucle-locale"',
  );
});

it('saves a file through pontHote from the page it serves', async () => {
  const { page } = navigateur;
  await page.goto(url);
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

it('refuses calls from another site, without the session or to another host name', async () => {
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
  const cookie = await cookieDeSession();

  // A page of another origin cannot call, although the browser sends it the session cookie (another
  // port of 127.0.0.1 is the same site): the preflight gets no cross-origin permission, and a simple
  // request (no custom header) is refused by the host.
  await page.goto(autreSite.url);
  const depuisAutreSite = await page.evaluate(
    async ({ cible, corps }) => {
      const resultats: string[] = [];
      const essais: RequestInit[] = [
        {
          method: 'POST',
          credentials: 'include',
          headers: { 'Content-Type': 'application/json' },
          body: corps,
        },
        {
          method: 'POST',
          mode: 'no-cors',
          credentials: 'include',
          headers: { 'Content-Type': 'text/plain' },
          body: corps,
        },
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
    { cible: url, corps: appel },
  );
  expect(depuisAutreSite).toEqual(['refusé TypeError', 'réponse opaque 0']);

  const { port } = new URL(url);
  const json = { 'Content-Type': 'application/json' };
  const session = { Cookie: cookie };
  expect(await statutBrut('/hote/commande', { ...json, Host: `127.0.0.1:${port}` }, appel)).toBe(403);
  expect(
    await statutBrut(
      '/hote/commande',
      { ...json, Host: `127.0.0.1:${port}`, Cookie: `kalumo_session_${port}=00` },
      appel,
    ),
  ).toBe(403);
  // The session is a cookie, never a token: as a bearer token it opens nothing.
  expect(
    await statutBrut(
      '/hote/commande',
      { ...json, Host: `127.0.0.1:${port}`, Authorization: `Bearer ${cookie.split('=')[1]}` },
      appel,
    ),
  ).toBe(403);
  expect(
    await statutBrut('/hote/commande', { ...json, ...session, Host: `rebond.example:${port}` }, appel),
  ).toBe(403);
  expect(
    await statutBrut(
      '/hote/commande',
      { ...json, ...session, Host: `127.0.0.1:${port}`, Origin: 'http://rebond.example' },
      appel,
    ),
  ).toBe(403);
  expect(await statutBrut('/', { ...session, Host: `rebond.example:${port}` })).toBe(403);
  // A caller without the session is refused on its head: the host does not wait for, nor read, its body.
  expect(
    await statutBrut(
      '/hote/commande',
      { ...json, Host: `127.0.0.1:${port}`, 'Content-Length': '50000000' },
      ' ',
    ),
  ).toBe(403);

  expect(existsSync(join(dossierSauvegardes(), 'intrus.pdf'))).toBe(false);

  // The same call with everything right goes through: the refusals above are the guard's doing.
  expect(await statutBrut('/hote/commande', { ...json, ...session, Host: `localhost:${port}` }, appel)).toBe(
    200,
  );
  expect(existsSync(join(dossierSauvegardes(), 'intrus.pdf'))).toBe(true);
});

/** Runs the executable to its end; resolves to its exit code and what it printed. */
function executerJusquauBout(
  args: string[],
  env = home.env,
): Promise<{ code: number | null; sortie: string; erreurs: string }> {
  return new Promise((ok, echec) => {
    const processus = spawn(EXECUTABLE_HOTE, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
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

function fichierCle(port: string): string {
  return join(home.dossier, '.local', 'share', 'com.kalumo.sobalo', `navigateur-${port}.cle`);
}

it('never moves to another port: opens a window on the copy already there, or stops when another program or account holds it', async () => {
  const { port } = new URL(url);
  // The key through which a second start asks the running copy for a window is its owner's alone.
  expect((await stat(fichierCle(port))).mode & 0o777).toBe(0o600);

  const copie = await executerJusquauBout(['--navigateur', '--port', port, '--pas-de-lancement']);
  expect(copie.code).toBe(0);
  expect(copie.erreurs).toContain('KALUMO Sobalo est déjà ouvert');
  const nouvelle = LIGNE_ADRESSE.exec(copie.sortie)?.[1];
  expect(copie.sortie).toBe(`KALUMO Sobalo : ${nouvelle}\n`);
  expect(new URL(nouvelle!).origin).toBe(new URL(url).origin);
  expect(nouvelle).not.toBe(ouverture);
  // The address it printed opens the interface in a browser that never had the session, once.
  const autreNavigateur = await ouvrirNavigateur();
  try {
    await autreNavigateur.page.goto(nouvelle!);
    expect(autreNavigateur.page.url()).toBe(url);
    await autreNavigateur.page.getByRole('button', { name: 'Configurer ma structure' }).waitFor();
  } finally {
    await autreNavigateur.fermer();
  }
  expect(
    await statutBrut(new URL(nouvelle!).pathname + new URL(nouvelle!).search, { Host: `127.0.0.1:${port}` }),
  ).toBe(403);

  // Another account of the computer (here: another HOME, without the key) gets no window on this copy.
  const autreCompte = await creerHomeTemporaire();
  try {
    const refuse = await executerJusquauBout(
      ['--navigateur', '--port', port, '--pas-de-lancement'],
      autreCompte.env,
    );
    expect(refuse).toMatchObject({ code: 1, sortie: '' });
    expect(refuse.erreurs).toContain('est occupé par KALUMO Sobalo ouvert dans un autre compte');
  } finally {
    await autreCompte.supprimer();
  }

  const autre = await executerJusquauBout(['--navigateur', '--port', new URL(autreSite.url).port]);
  expect(autre).toMatchObject({ code: 1, sortie: '' });
  expect(autre.erreurs).toContain('est occupé par un autre programme : KALUMO Sobalo ne peut pas démarrer');
});

it('ends cleanly on SIGTERM, and removes its key', async () => {
  expect(await arreter(hote)).toBe(0);
  expect(existsSync(fichierCle(new URL(url).port))).toBe(false);
});

it('says so in French and continues in browser mode when the window cannot open', async () => {
  const { processus, adresse, erreurs } = await demarrerHote(['--pas-de-lancement', '--port', '0'], {
    ...home.env,
    DISPLAY: ':65000',
  });
  try {
    const premiere = await fetch(adresse, { redirect: 'manual', signal: AbortSignal.timeout(10_000) });
    expect(premiere.status).toBe(303);
    const cookie = premiere.headers.get('set-cookie')!.split(';')[0]!;
    const page = await fetch(new URL('/', adresse), {
      headers: { Cookie: cookie },
      signal: AbortSignal.timeout(10_000),
    });
    expect(await page.text()).toContain('<meta name="kalumo-boucle-locale"');
    expect(erreurs.join('')).toContain("Erreur au démarrage de l'application KALUMO");
    expect(erreurs.join('')).toContain(
      "L'application s'ouvre dans votre navigateur à la place (mode navigateur).",
    );
  } finally {
    expect(await arreter(processus)).toBe(0);
  }
});
