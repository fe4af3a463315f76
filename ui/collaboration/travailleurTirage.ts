// The main device's pull every two seconds, off the page's thread where the host answers over
// browser mode's loopback endpoint: each request costs the page's thread a few milliseconds, and a
// restaurant's team screen sits shared for hours with nothing to pull. The worker asks the host and
// hands the page only a pull that brings something (`tirageUtile`); the page, told of a failure,
// pulls by itself again (the window's injected bridge cannot be reached from a worker).
import { pontBoucleLocale } from '../core/hote';
import { lireTirage, tirageUtile, type ResultatTirage } from './tirage';

/** From the page: the period of the pulls. */
export interface DemandeTirage {
  periode: number;
}

/** To the page: a pull to carry out, or the reason the worker stopped pulling. */
export type MessageTirage = { type: 'tirage'; tirage: ResultatTirage } | { type: 'echec'; message: string };

const portee = globalThis as unknown as {
  WorkerGlobalScope?: unknown;
  onmessage: ((e: MessageEvent<DemandeTirage>) => void) | null;
  postMessage(m: MessageTirage): void;
  fetch: typeof fetch;
};
if (portee.WorkerGlobalScope !== undefined)
  portee.onmessage = (e) => {
    portee.onmessage = null;
    const pont = pontBoucleLocale(portee.fetch.bind(portee));
    let dernier: { tirage: ResultatTirage; instant: number } | null = null;
    const tour = async () => {
      try {
        const tirage = lireTirage(await pont('tirer_mutations_wifi'));
        const maintenant = Date.now();
        if (tirageUtile(tirage, dernier, maintenant)) {
          dernier = { tirage, instant: maintenant };
          portee.postMessage({ type: 'tirage', tirage });
        }
        setTimeout(() => void tour(), e.data.periode);
      } catch (erreur) {
        portee.postMessage({
          type: 'echec',
          message: erreur instanceof Error ? erreur.message : String(erreur),
        });
      }
    };
    void tour();
  };
