// Drives the real host window through WebKitWebDriver (W3C WebDriver over HTTP), with a client timeout
// on every call: a driver that hangs fails the test instead of blocking the run.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

const DELAI_APPEL_MS = 30_000;

export async function portLibre(): Promise<number> {
  return new Promise((ok, echec) => {
    const serveur = createServer();
    serveur.once('error', echec);
    serveur.listen(0, '127.0.0.1', () => {
      const adresse = serveur.address();
      const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
      serveur.close(() => ok(port));
    });
  });
}

async function appeler<T>(
  url: string,
  methode: string,
  corps?: unknown,
  delaiMs = DELAI_APPEL_MS,
): Promise<T> {
  const reponse = await fetch(url, {
    method: methode,
    headers: corps === undefined ? {} : { 'Content-Type': 'application/json' },
    body: corps === undefined ? undefined : JSON.stringify(corps),
    signal: AbortSignal.timeout(delaiMs),
  });
  const json = (await reponse.json()) as { value: T };
  if (!reponse.ok)
    throw new Error(`WebDriver ${methode} ${url} : HTTP ${reponse.status} ${JSON.stringify(json.value)}`);
  return json.value;
}

export interface SessionWebKit {
  /** Runs an async script in the page: the script calls `arguments[arguments.length - 1]` with its result. */
  executerAsync<T>(script: string, ...args: unknown[]): Promise<T>;
  executer<T>(script: string, ...args: unknown[]): Promise<T>;
  titre(): Promise<string>;
  /** Asks for a window size; resolves to the size the window actually has afterwards. */
  redimensionner(largeur: number, hauteur: number): Promise<{ width: number; height: number }>;
  captureEcran(): Promise<Buffer>;
  fermer(): Promise<void>;
}

/** Starts WebKitWebDriver and a session on `binaire` (launched with `args`) in the given environment. */
export async function ouvrirSessionWebKit(
  binaire: string,
  args: string[],
  env: NodeJS.ProcessEnv,
): Promise<SessionWebKit> {
  if (!env.DISPLAY)
    throw new Error("Pas d'affichage (DISPLAY) : lancez ces tests sous Xvfb (make test-e2e).");
  const port = await portLibre();
  const pilote: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let journal = '';
  pilote.stderr?.on('data', (d: Buffer) => (journal += d.toString()));
  const base = `http://127.0.0.1:${port}`;
  const arreterPilote = () => {
    if (pilote.exitCode === null) pilote.kill('SIGTERM');
  };
  try {
    const limite = Date.now() + 15_000;
    for (;;) {
      const pret = await appeler<{ ready: boolean }>(`${base}/status`, 'GET', undefined, 2_000).catch(
        () => null,
      );
      if (pret?.ready) break;
      if (Date.now() > limite) throw new Error(`WebKitWebDriver ne démarre pas : ${journal}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    const session = await appeler<{ sessionId: string }>(`${base}/session`, 'POST', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: binaire, args } } },
    });
    const url = `${base}/session/${session.sessionId}`;
    return {
      executerAsync: (script, ...a) => appeler(`${url}/execute/async`, 'POST', { script, args: a }),
      executer: (script, ...a) => appeler(`${url}/execute/sync`, 'POST', { script, args: a }),
      titre: () => appeler(`${url}/title`, 'GET'),
      redimensionner: async (width, height) => {
        await appeler(`${url}/window/rect`, 'POST', { width, height });
        return appeler(`${url}/window/rect`, 'GET');
      },
      captureEcran: async () => Buffer.from(await appeler<string>(`${url}/screenshot`, 'GET'), 'base64'),
      fermer: async () => {
        await appeler(url, 'DELETE', undefined, 10_000).catch(() => undefined);
        arreterPilote();
      },
    };
  } catch (e) {
    arreterPilote();
    throw e;
  }
}
