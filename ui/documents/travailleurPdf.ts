// The PDF worker (a classic worker: the engine is a classic script): builds the layout of a document and
// writes the PDF off the main thread, reporting its progress (table lines laid out, then pages written).
// A long document is made in parts, one per worker, each a share of its pages (`rendrePartie`), which
// one worker then joins into one file (assemblagePdf.ts).
// The same module renders on the main thread where a worker cannot start (rendu.ts imports it there).
import { compresserFlux, deflatePlateforme, joindrePdf } from './assemblagePdf';
import { definitionPdf, type Bloc } from './definitionPdf';
import type { DocumentA4 } from './modele';
import { rendreDefinition } from './moteurPdf';
import { pagesDocument } from './pagination';
import { base64DepuisOctets } from '../core/hote';

/**
 * A definition for the engine as plain data (it crosses to the worker). Its `footer` may be a block
 * whose texts contain "{page}" and "{pages}", replaced on every page by the page number and count.
 */
export type DefinitionLibre = Record<string, unknown> & { footer?: unknown };

export type EntreePdf = { document: DocumentA4 } | { definition: DefinitionLibre };

/** The share `indice` (from 0) of a document made in `nombre` parts. */
export interface PartiePdf {
  document: DocumentA4;
  indice: number;
  nombre: number;
}

export interface Progression {
  etape: 'mise-en-page' | 'ecriture';
  fait: number;
  total: number;
}

export type MessageTravailleur =
  | { id: number; type: 'progression'; progression: Progression }
  /** `null`: a part that holds no page. */
  | { id: number; type: 'fini'; octets: Uint8Array | null }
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

function limiteur(signaler: (p: Progression) => void): (p: Progression) => void {
  let dernier = 0;
  return (p) => {
    const maintenant = Date.now();
    if (maintenant - dernier < INTERVALLE_PROGRESSION_MS) return;
    dernier = maintenant;
    signaler(p);
  };
}

/** Renders one entry; `signaler` receives throttled progress. */
export async function rendreEntree(
  adresses: readonly string[],
  entree: EntreePdf,
  signaler: (p: Progression) => void = () => {},
): Promise<Uint8Array> {
  const limiter = limiteur(signaler);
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

/** The pages of part `indice` of `nombre` among `pages`: equal shares, in order. */
export function plagePartie(pages: number, indice: number, nombre: number): { debut: number; fin: number } {
  return { debut: Math.floor((pages * indice) / nombre), fin: Math.floor((pages * (indice + 1)) / nombre) };
}

/** Said when the engine broke a page by itself: the parts' page numbers would be wrong. */
export const ERREUR_DECOUPAGE = 'Les pages du PDF ne tombent pas où elles étaient prévues.';

/**
 * Renders one part of a document: its pages only, numbered in the whole, with its streams compressed by
 * the platform where it can; `null` when the part holds no page.
 */
export async function rendrePartie(
  adresses: readonly string[],
  partie: PartiePdf,
  signaler: (p: Progression) => void = () => {},
): Promise<Uint8Array | null> {
  const limiter = limiteur(signaler);
  const { document: doc, indice, nombre } = partie;
  const decoupage = pagesDocument(doc);
  const pages = plagePartie(decoupage.length, indice, nombre);
  if (pages.fin <= pages.debut) return null;
  const premiere = decoupage[pages.debut]!.debut;
  const lignes = decoupage[pages.fin - 1]!.fin - premiere;
  const attendues = pages.fin - pages.debut;
  const deflate = deflatePlateforme();
  const def = definitionPdf(doc, {
    decoupage,
    pages,
    suiviLigne: (i) =>
      limiter({
        etape: 'mise-en-page',
        fait: Math.min(lignes, Math.max(0, i - 1 - premiere)),
        total: lignes,
      }),
  });
  let faites = 0;
  const definition = {
    ...def,
    compress: deflate === undefined,
    footer: (page: number, n: number): Bloc => {
      faites = n;
      return def.footer(page, n);
    },
  };
  const octets = await rendreDefinition(adresses, definition, (part) =>
    limiter({ etape: 'ecriture', fait: Math.max(1, Math.ceil(part * attendues)), total: attendues }),
  );
  if (faites !== attendues) throw new Error(ERREUR_DECOUPAGE);
  return deflate ? compresserFlux(octets, deflate) : octets;
}

/** One file of the parts, in order. */
export function joindreParties(parties: readonly Uint8Array[]): Uint8Array {
  return parties.length === 1 ? parties[0]! : joindrePdf(parties);
}

/**
 * What the page asks: an entry or a part (with the engine's and the font set's addresses, moteurPdf.ts),
 * or the parts to join; the bytes or (for a save) their Base64 text.
 */
export type DemandeTravailleur =
  | { id: number; type: 'entree'; adresses: string[]; entree: EntreePdf; enBase64: boolean }
  | { id: number; type: 'partie'; adresses: string[]; partie: PartiePdf }
  | { id: number; type: 'joindre'; parties: Uint8Array[]; enBase64: boolean };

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
  const repondre = (id: number, octets: Uint8Array | null, enBase64: boolean) => {
    if (octets && enBase64)
      return portee.postMessage({ id, type: 'fini', base64: base64DepuisOctets(octets) });
    const copie = octets && new Uint8Array(octets);
    portee.postMessage({ id, type: 'fini', octets: copie }, copie ? [copie.buffer] : []);
  };
  portee.onmessage = (ev) => {
    const demande = ev.data;
    const { id } = demande;
    const signaler = (progression: Progression) =>
      portee.postMessage({ id, type: 'progression', progression });
    file = file.then(async () => {
      try {
        if (demande.type === 'entree')
          repondre(id, await rendreEntree(demande.adresses, demande.entree, signaler), demande.enBase64);
        else if (demande.type === 'partie')
          repondre(id, await rendrePartie(demande.adresses, demande.partie, signaler), false);
        else repondre(id, joindreParties(demande.parties), demande.enBase64);
      } catch (e) {
        portee.postMessage({ id, type: 'erreur', message: e instanceof Error ? e.message : String(e) });
      }
    });
  };
}
