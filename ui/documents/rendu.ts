// Turning documents into PDF bytes, off the main thread.
//
// Usage (documents of the workspace, certificates of the training):
//   const octets = await rendrePdfOctets({ document: doc }, { onMessage: afficher });
//   const octets = await rendrePdfOctets({ definition }, ...);  // a definition for the engine, as data
//   const b64 = await rendrePdfBase64(definition);               // the same, as Base64
//   await exporterPdf(doc, 'nom.pdf', ouvrir);                   // rendered, then saved (fichiers.ts)
// A definition is plain data (it crosses to the worker): its `footer` may be a block whose texts hold
// "{page}" and "{pages}". `onMessage` receives "Préparation du PDF… page 12 / 140" once the work has
// lasted half a second, then at each step.
//
// The PDF is made in workers that keep the engine loaded, one per core up to two: a document is made in
// as many parts, each a share of its pages, side by side, and the first worker joins them into one file.
// Where a worker cannot start (no Worker in the page, a worker script that fails to load), the same code
// runs on the main thread, and a long document then blocks the page while it is laid out.
import { base64DepuisOctets } from '../core/hote';
import { enregistrerFichierLocal, type ResultatEnregistrement } from './fichiers';
import { preparerImagesPdf } from './images';
import { adressesMoteur } from './moteurPdf';
import type { DocumentA4 } from './modele';
import type {
  DefinitionLibre,
  DemandeTravailleur,
  EntreePdf,
  MessageTravailleur,
  Progression,
} from './travailleurPdf';
import urlTravailleur from './travailleurPdf.ts?worker&url';

export type { DefinitionLibre, EntreePdf, Progression } from './travailleurPdf';

export interface OptionsRendu {
  /** Progress for the user, from half a second after the start. */
  onMessage?: (texte: string) => void;
  onProgression?: (p: Progression) => void;
}

/** Delay before a progress line is shown. */
export const DELAI_PROGRESSION_MS = 500;

function grouper(n: number): string {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
}

export function texteProgression(p: Progression | undefined): string {
  if (!p) return 'Préparation du PDF…';
  const unite = p.etape === 'ecriture' ? 'page' : 'ligne';
  return `Préparation du PDF… ${unite} ${grouper(p.fait)} / ${grouper(p.total)}`;
}

type Resultat = Uint8Array | string;

/** A request sent to a worker, waiting for its answer. */
interface Demande {
  resoudre: (resultat: Resultat | null) => void;
  rejeter: (e: Error) => void;
  progression: (p: Progression) => void;
  /** What becomes of it if the workers fail to start. */
  abandon: () => void;
}

type SansId<T> = T extends unknown ? Omit<T, 'id'> : never;

/** Workers at most: a document is made in as many parts (the machines we run on have two cores). */
const TRAVAILLEURS_MAX = 2;

function adresses(): string[] {
  return adressesMoteur(document.baseURI);
}

/** undefined: not tried yet; null: no worker here, the main thread renders. */
let travailleurs: Worker[] | null | undefined;
let prochainId = 1;
const demandes = new Map<number, Demande>();

async function rendreSurFilPrincipal(
  entree: EntreePdf,
  enBase64: boolean,
  progression: (p: Progression) => void,
): Promise<Resultat> {
  const { rendreEntree } = await import('./travailleurPdf');
  const octets = await rendreEntree(adresses(), entree, progression);
  return enBase64 ? base64DepuisOctets(octets) : octets;
}

/** A worker failed to start: every request still waiting goes its own way (the main thread renders). */
function abandonnerTravailleurs() {
  for (const w of travailleurs ?? []) w.terminate();
  travailleurs = null;
  const enAttente = [...demandes.values()];
  demandes.clear();
  for (const d of enAttente) d.abandon();
}

function recevoir(ev: MessageEvent<MessageTravailleur>) {
  const m = ev.data;
  const d = demandes.get(m.id);
  if (!d) return;
  if (m.type === 'progression') return d.progression(m.progression);
  demandes.delete(m.id);
  if (m.type === 'fini') d.resoudre('base64' in m ? m.base64 : m.octets);
  else d.rejeter(new Error(m.message));
}

function demarrerTravailleurs(): Worker[] | null {
  if (travailleurs !== undefined) return travailleurs;
  try {
    if (typeof Worker === 'undefined') return (travailleurs = null);
    const nombre = Math.max(1, Math.min(TRAVAILLEURS_MAX, navigator.hardwareConcurrency || 1));
    travailleurs = Array.from({ length: nombre }, (_, i) => {
      const w = new Worker(urlTravailleur, { name: `kalumo-pdf-${i + 1}` });
      w.onmessage = recevoir;
      w.onerror = (ev) => {
        ev.preventDefault();
        abandonnerTravailleurs();
      };
      return w;
    });
  } catch {
    abandonnerTravailleurs();
  }
  return travailleurs ?? null;
}

/** Whether PDFs are made on the main thread here (no worker could start). */
export function rendPdfSurFilPrincipal(): boolean {
  return travailleurs === null;
}

function envoyer(
  w: Worker,
  demande: SansId<DemandeTravailleur>,
  progression: (p: Progression) => void,
  abandon: (d: Demande) => void,
  transfert: Transferable[] = [],
): Promise<Resultat | null> {
  return new Promise((resoudre, rejeter) => {
    const id = prochainId++;
    const d: Demande = { resoudre, rejeter, progression, abandon: () => abandon(d) };
    demandes.set(id, d);
    w.postMessage({ ...demande, id }, transfert);
  });
}

/** The progress of a document made in parts: lines laid out in all, then pages written in all. */
function suiviParties(nombre: number, lignes: number, progression: (p: Progression) => void) {
  const etats: { lignes: number; p?: Progression }[] = Array.from({ length: nombre }, () => ({ lignes: 0 }));
  return (indice: number) => (p: Progression) => {
    const etat = etats[indice]!;
    etat.p = p;
    if (p.etape === 'mise-en-page') etat.lignes = p.total;
    if (etats.every((e) => e.p?.etape === 'ecriture'))
      return progression({
        etape: 'ecriture',
        fait: etats.reduce((n, e) => n + e.p!.fait, 0),
        total: etats.reduce((n, e) => n + e.p!.total, 0),
      });
    const fait = etats.reduce((n, e) => n + (e.p?.etape === 'ecriture' ? e.lignes : (e.p?.fait ?? 0)), 0);
    progression({ etape: 'mise-en-page', fait, total: lignes });
  };
}

const PARTIE_ABANDONNEE = 'Travailleur PDF arrêté.';

/**
 * A document made in parts, one per worker, joined by the first worker. If any part fails (a worker
 * stopped, the engine broke a page by itself), the whole document is made again in one piece.
 */
async function rendreDocument(
  ws: Worker[],
  doc: DocumentA4,
  enBase64: boolean,
  progression: (p: Progression) => void,
): Promise<Resultat> {
  const arreter = (d: Demande) => d.rejeter(new Error(PARTIE_ABANDONNEE));
  try {
    const suivi = suiviParties(ws.length, doc.lignes.length, progression);
    const parties: Uint8Array[] = [];
    const enCours = ws.map(async (w, indice) => {
      // Each copy of the document for a worker is made in a task of its own, apart from the caller's.
      await new Promise((f) => setTimeout(f, 0));
      const demande = {
        type: 'partie',
        adresses: adresses(),
        partie: { document: doc, indice, nombre: ws.length },
      } as const;
      const octets = await envoyer(w, demande, suivi(indice), arreter);
      if (octets instanceof Uint8Array) parties[indice] = octets;
    });
    await Promise.all(enCours);
    const pleines = parties.filter((p) => p !== undefined);
    const resultat = await envoyer(
      ws[0]!,
      { type: 'joindre', parties: pleines, enBase64 },
      () => {},
      arreter,
      pleines.map((p) => p.buffer),
    );
    if (resultat === null) throw new Error(PARTIE_ABANDONNEE);
    return resultat;
  } catch {
    return rendreEntier({ document: doc }, enBase64, progression);
  }
}

/** The entry in one piece: in the first worker, or on the main thread where none runs. */
function rendreEntier(
  entree: EntreePdf,
  enBase64: boolean,
  progression: (p: Progression) => void,
): Promise<Resultat> {
  const w = demarrerTravailleurs()?.[0];
  if (!w) return rendreSurFilPrincipal(entree, enBase64, progression);
  const surFilPrincipal = (d: Demande) =>
    rendreSurFilPrincipal(entree, enBase64, progression).then(d.resoudre, d.rejeter);
  return envoyer(
    w,
    { type: 'entree', adresses: adresses(), entree, enBase64 },
    progression,
    surFilPrincipal,
  ) as Promise<Resultat>;
}

async function preparerEntree(entree: EntreePdf): Promise<EntreePdf> {
  if (!('document' in entree)) return entree;
  return { document: { ...entree.document, structure: await preparerImagesPdf(entree.document.structure) } };
}

async function rendre(entree: EntreePdf, enBase64: boolean, options: OptionsRendu): Promise<Resultat> {
  const debut = Date.now();
  const progression = (p: Progression | undefined) => {
    if (p) options.onProgression?.(p);
    if (options.onMessage && Date.now() - debut >= DELAI_PROGRESSION_MS)
      options.onMessage(texteProgression(p));
  };
  const minuterie = setTimeout(() => progression(undefined), DELAI_PROGRESSION_MS);
  try {
    const prete = await preparerEntree(entree);
    const ws = demarrerTravailleurs();
    if (ws && 'document' in prete) return await rendreDocument(ws, prete.document, enBase64, progression);
    return await rendreEntier(prete, enBase64, progression);
  } finally {
    clearTimeout(minuterie);
  }
}

/** The PDF of a document or of a definition, as bytes. An engine error rejects. */
export async function rendrePdfOctets(entree: EntreePdf, options: OptionsRendu = {}): Promise<Uint8Array> {
  return (await rendre(entree, false, options)) as Uint8Array;
}

/** The PDF of a definition as Base64 text, encoded in the worker. */
export async function rendrePdfBase64(
  definition: DefinitionLibre,
  options: OptionsRendu = {},
): Promise<string> {
  return (await rendre({ definition }, true, options)) as string;
}

export async function produirePdf(
  doc: DocumentA4,
  options: OptionsRendu = {},
): Promise<{ ok: true; base64: string }> {
  return { ok: true, base64: (await rendre({ document: doc }, true, options)) as string };
}

/** Appends ".pdf" unless the name already ends with it (in lower case). */
export function nomAvecExtensionPdf(nomFichier: string): string {
  return nomFichier.endsWith('.pdf') ? nomFichier : `${nomFichier}.pdf`;
}

/** Renders the document and saves it (opened afterwards only when asked). */
export async function exporterPdf(
  doc: DocumentA4,
  nomFichier: string,
  ouvrir = false,
  options?: OptionsRendu,
): Promise<ResultatEnregistrement> {
  const { base64 } = await produirePdf(doc, options);
  return enregistrerFichierLocal(nomAvecExtensionPdf(nomFichier), 'application/pdf', base64, ouvrir);
}
