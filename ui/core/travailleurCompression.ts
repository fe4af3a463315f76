// gzip compression off the page's thread: the platform's compressor does its whole work inside each
// write, on the thread that writes, and so does the UTF-8 encoding of the text it is given. A backup of three years of records gives it 90 MB of JSON, several
// seconds of work that would otherwise hold the page between the slices of the export.
import { joindreOctets } from './jsonParTranches';

/** From the page: a piece of text to compress, or the end of the content. */
export type DemandeCompression = { type: 'morceau'; texte: string } | { type: 'fin' };

/**
 * To the page: the worker is ready, a piece was taken (its size, so that the page knows how much is
 * still waiting), the compressed bytes at the end, or the compressor's failure.
 */
export type ReponseCompression =
  | { type: 'pret' }
  | { type: 'pris'; taille: number }
  | { type: 'fini'; octets: Uint8Array<ArrayBuffer> }
  | { type: 'erreur'; message: string };

/** Everything a stream gives, in one block. */
async function lireFlux(flux: ReadableStream<Uint8Array>): Promise<Uint8Array<ArrayBuffer>> {
  const lecteur = flux.getReader();
  const morceaux: Uint8Array[] = [];
  let taille = 0;
  for (;;) {
    const { done, value } = await lecteur.read();
    if (done) break;
    taille += value.length;
    morceaux.push(value);
  }
  return joindreOctets(morceaux, taille);
}

/** A gzip compressor fed text piece by piece (as UTF-8), giving the compressed bytes once closed. */
export interface Compresseur {
  ecrire(texte: string): Promise<void>;
  terminer(): Promise<Uint8Array<ArrayBuffer>>;
  abandonner(raison: unknown): Promise<void>;
}

const encodeur = new TextEncoder();

/** The platform's compressor on the calling thread. */
export function compresseurLocal(): Compresseur {
  const compression = new CompressionStream('gzip');
  const lecture = lireFlux(compression.readable);
  // A failure is reported by `terminer`, not as an unhandled rejection meanwhile.
  lecture.catch(() => undefined);
  const ecrivain = compression.writable.getWriter();
  return {
    ecrire: (texte) => ecrivain.write(encodeur.encode(texte)),
    async terminer() {
      await ecrivain.close();
      return lecture;
    },
    abandonner: (raison) => ecrivain.abort(raison).catch(() => undefined),
  };
}

// Inside the worker: pieces in, in order, the compressed bytes out at the end.
const portee = globalThis as unknown as {
  WorkerGlobalScope?: unknown;
  onmessage: ((e: MessageEvent<DemandeCompression>) => void) | null;
  postMessage(m: ReponseCompression, transfert?: Transferable[]): void;
};
if (portee.WorkerGlobalScope !== undefined) {
  const compresseur = compresseurLocal();
  let suite: Promise<void> = Promise.resolve();
  let echec = false;
  portee.onmessage = (e) => {
    const demande = e.data;
    suite = suite.then(async () => {
      if (echec) return;
      try {
        if (demande.type === 'morceau') {
          await compresseur.ecrire(demande.texte);
          portee.postMessage({ type: 'pris', taille: demande.texte.length });
        } else {
          const octets = await compresseur.terminer();
          portee.postMessage({ type: 'fini', octets }, [octets.buffer]);
        }
      } catch (erreur) {
        echec = true;
        portee.postMessage({
          type: 'erreur',
          message: erreur instanceof Error ? erreur.message : String(erreur),
        });
      }
    });
  };
  portee.postMessage({ type: 'pret' });
}
