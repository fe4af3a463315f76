// The main device's check every two seconds, off the page's thread where the host answers over
// browser mode's loopback endpoint: each request costs the page's thread a few milliseconds, and a
// restaurant's team screen sits shared for hours with nothing to pull. The worker asks the host's
// state, which hands nothing over, and tells the page when a pull would bring something
// (`tirageUtile`): the page then pulls itself and keeps what it pulled at once, as it always did, so
// that no collaborator's change ever waits in a worker's memory. Told of a failure, the page pulls
// by itself again (the window's injected bridge cannot be reached from a worker).
import { pontBoucleLocale } from '../core/hote';
import { lireApercu, tirageUtile, type ApercuTirage } from './tirage';

/** From the page: the period of the checks. */
export interface DemandeTirage {
  periode: number;
}

/** To the page: a pull would bring something, or the reason the worker stopped checking. */
export type MessageTirage = { type: 'utile' } | { type: 'echec'; message: string };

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
    let dernier: { apercu: ApercuTirage; instant: number } | null = null;
    const tour = async () => {
      try {
        const apercu = lireApercu(await pont('etat_serveur_wifi'));
        const maintenant = Date.now();
        if (tirageUtile(apercu, dernier, maintenant)) {
          dernier = { apercu, instant: maintenant };
          portee.postMessage({ type: 'utile' });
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
