// The PDF worker (a classic worker: the engine is a classic script): builds the layout of a document and
// writes the PDF off the main thread, reporting its progress (table lines laid out, then pages written).
// The same module renders on the main thread where a worker cannot start (rendu.ts imports it there).
import { definitionPdf, type Bloc } from './definitionPdf';
import type { DocumentA4 } from './modele';
import { rendreDefinition } from './moteurPdf';
import { base64DepuisOctets } from '../core/hote';

/**
 * A definition for the engine as plain data (it crosses to the worker). Its `footer` may be a block
 * whose texts contain "{page}" and "{pages}", replaced on every page by the page number and count.
 */
export type DefinitionLibre = Record<string, unknown> & { footer?: unknown };

export type EntreePdf = { document: DocumentA4 } | { definition: DefinitionLibre };

export interface Progression {
  etape: 'mise-en-page' | 'ecriture';
  fait: number;
  total: number;
}

export type MessageTravailleur =
  | { id: number; type: 'progression'; progression: Progression }
  | { id: number; type: 'fini'; octets: Uint8Array }
  | { id: number; type: 'fini'; base64: string }
  | { id: number; type: 'erreur'; message: string };

const INTERVALLE_PROGRESSION_MS = 100;

function remplacerNumeros(valeur: unknown, page: number, pages: number): unknown {
  if (typeof valeur === 'string')
    return valeur.replaceAll('{page}', String(page)).replaceAll('{pages}', String(pages));
  if (Array.isArray(valeur)) return valeur.map((v) => remplacerNumeros(v, page, pages));
  if (typeof valeur === 'object' && valeur !== null) {
    const copie: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(valeur)) copie[k] = remplacerNumeros(v, page, pages);
    return copie;
  }
  return valeur;
}

/** Renders one entry; `signaler` receives throttled progress. */
export async function rendreEntree(
  adresses: readonly string[],
  entree: EntreePdf,
  signaler: (p: Progression) => void = () => {},
): Promise<Uint8Array> {
  let dernier = 0;
  const limiter = (p: Progression) => {
    const maintenant = Date.now();
    if (maintenant - dernier < INTERVALLE_PROGRESSION_MS) return;
    dernier = maintenant;
    signaler(p);
  };
  let pages = 0;
  let definition: Record<string, unknown>;
  if ('document' in entree) {
    const total = entree.document.lignes.length;
    const def = definitionPdf(entree.document, {
      suiviLigne: (i) => limiter({ etape: 'mise-en-page', fait: Math.min(total, Math.max(0, i - 1)), total }),
    });
    definition = { ...def };
    const pied = def.footer;
    definition.footer = (page: number, n: number): Bloc => {
      pages = n;
      return pied(page, n);
    };
  } else {
    definition = { ...entree.definition };
    const pied = entree.definition.footer;
    if (pied !== undefined && typeof pied !== 'function') {
      definition.footer = (page: number, n: number) => {
        pages = n;
        return remplacerNumeros(pied, page, n);
      };
    }
  }
  return rendreDefinition(adresses, definition, (part) => {
    if (pages > 0) limiter({ etape: 'ecriture', fait: Math.max(1, Math.ceil(part * pages)), total: pages });
  });
}

/** What the page asks: an entry, and the bytes or (for a save) their Base64 text. */
export interface DemandeTravailleur {
  id: number;
  /** The engine's and the font set's addresses (moteurPdf.ts). */
  adresses: string[];
  entree: EntreePdf;
  enBase64: boolean;
}

interface PorteeTravailleur {
  onmessage: ((ev: MessageEvent<DemandeTravailleur>) => void) | null;
  postMessage(message: MessageTravailleur, transfert?: Transferable[]): void;
}

// Registered only inside a worker: on the main thread this module just lends `rendreEntree`.
const portee = globalThis as unknown as PorteeTravailleur & {
  WorkerGlobalScope?: unknown;
  document?: unknown;
};
if (portee.WorkerGlobalScope !== undefined && portee.document === undefined) {
  // One document at a time: the engine's progress hook is shared.
  let file: Promise<void> = Promise.resolve();
  portee.onmessage = (ev) => {
    const { id, adresses, entree, enBase64 } = ev.data;
    file = file.then(async () => {
      try {
        const octets = await rendreEntree(adresses, entree, (progression) =>
          portee.postMessage({ id, type: 'progression', progression }),
        );
        if (enBase64) {
          portee.postMessage({ id, type: 'fini', base64: base64DepuisOctets(octets) });
        } else {
          const copie = new Uint8Array(octets);
          portee.postMessage({ id, type: 'fini', octets: copie }, [copie.buffer]);
        }
      } catch (e) {
        portee.postMessage({ id, type: 'erreur', message: e instanceof Error ? e.message : String(e) });
      }
    });
  };
}
