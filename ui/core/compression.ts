// The backup's gzip compression, in a worker when one starts, on the page otherwise.
import {
  compresseurLocal,
  type Compresseur,
  type DemandeCompression,
  type ReponseCompression,
} from './travailleurCompression';
import urlTravailleur from './travailleurCompression.ts?worker&url';

/**
 * Characters handed to the worker and not yet compressed, past which a write waits: the page makes
 * JSON faster than the worker compresses it, and what waits is held in memory.
 */
const EN_ATTENTE_MAX = 8 * 1024 * 1024;

/** A worker that answered that it is ready, or null when none could start. */
function demarrer(): Promise<Worker | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  return new Promise((ok) => {
    let travailleur: Worker;
    try {
      travailleur = new Worker(urlTravailleur, { name: 'kalumo-compression' });
    } catch {
      ok(null);
      return;
    }
    travailleur.onmessage = (e: MessageEvent<ReponseCompression>) => {
      if (e.data.type === 'pret') ok(travailleur);
    };
    travailleur.onerror = (e) => {
      e.preventDefault();
      travailleur.terminate();
      ok(null);
    };
  });
}

function compresseurDistant(travailleur: Worker): Compresseur {
  let enAttente = 0;
  let echec: Error | null = null;
  let reveil: (() => void) | null = null;
  let fin: { ok: (o: Uint8Array<ArrayBuffer>) => void; ko: (e: Error) => void } | null = null;
  const reveiller = () => {
    reveil?.();
    reveil = null;
  };
  const arreter = (e: Error) => {
    echec ??= e;
    travailleur.terminate();
    reveiller();
    fin?.ko(echec);
  };
  travailleur.onmessage = (e: MessageEvent<ReponseCompression>) => {
    const m = e.data;
    if (m.type === 'pris') {
      enAttente -= m.taille;
      reveiller();
    } else if (m.type === 'fini') {
      travailleur.terminate();
      fin?.ok(m.octets);
    } else if (m.type === 'erreur') arreter(new Error(m.message));
  };
  travailleur.onerror = (e) => {
    e.preventDefault();
    arreter(new Error('Compression interrompue.'));
  };
  const envoyer = (demande: DemandeCompression) => travailleur.postMessage(demande);
  return {
    async ecrire(texte) {
      if (echec) throw echec;
      enAttente += texte.length;
      envoyer({ type: 'morceau', texte });
      while (enAttente > EN_ATTENTE_MAX && !echec) await new Promise<void>((ok) => (reveil = ok));
      if (echec) throw echec;
    },
    terminer() {
      return new Promise((ok, ko) => {
        if (echec) return ko(echec);
        fin = { ok, ko };
        envoyer({ type: 'fin' });
      });
    },
    async abandonner(raison) {
      arreter(raison instanceof Error ? raison : new Error(String(raison)));
    },
  };
}

/** A gzip compressor working in a worker, or on the page where no worker starts. */
export async function ouvrirCompresseur(): Promise<Compresseur> {
  const travailleur = await demarrer();
  return travailleur ? compresseurDistant(travailleur) : compresseurLocal();
}
