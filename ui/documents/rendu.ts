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
// The PDF is made in a worker that keeps the engine loaded. Where a worker cannot start (no Worker in
// the page, a worker script that fails to load), the same code runs on the main thread, and a long
// document then blocks the page while it is laid out.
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

interface Demande {
  entree: EntreePdf;
  enBase64: boolean;
  resoudre: (resultat: Resultat) => void;
  rejeter: (e: Error) => void;
  progression: (p: Progression) => void;
}

function adresses(): string[] {
  return adressesMoteur(document.baseURI);
}

/** undefined: not tried yet; null: no worker here, the main thread renders. */
let travailleur: Worker | null | undefined;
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

/** The worker failed to start: every request still waiting is rendered on the main thread. */
function abandonnerTravailleur() {
  travailleur?.terminate();
  travailleur = null;
  const enAttente = [...demandes.values()];
  demandes.clear();
  for (const d of enAttente)
    rendreSurFilPrincipal(d.entree, d.enBase64, d.progression).then(d.resoudre, d.rejeter);
}

function demarrerTravailleur(): Worker | null {
  if (travailleur !== undefined) return travailleur;
  try {
    if (typeof Worker === 'undefined') return (travailleur = null);
    const w = new Worker(urlTravailleur, { name: 'kalumo-pdf' });
    w.onmessage = (ev: MessageEvent<MessageTravailleur>) => {
      const m = ev.data;
      const d = demandes.get(m.id);
      if (!d) return;
      if (m.type === 'progression') return d.progression(m.progression);
      demandes.delete(m.id);
      if (m.type === 'fini') d.resoudre('base64' in m ? m.base64 : m.octets);
      else d.rejeter(new Error(m.message));
    };
    w.onerror = (ev) => {
      ev.preventDefault();
      abandonnerTravailleur();
    };
    travailleur = w;
  } catch {
    travailleur = null;
  }
  return travailleur;
}

/** Whether PDFs are made on the main thread here (no worker could start). */
export function rendPdfSurFilPrincipal(): boolean {
  return travailleur === null;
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
    const w = demarrerTravailleur();
    if (!w) return await rendreSurFilPrincipal(prete, enBase64, progression);
    return await new Promise<Resultat>((resoudre, rejeter) => {
      const id = prochainId++;
      demandes.set(id, { entree: prete, enBase64, resoudre, rejeter, progression });
      const demande: DemandeTravailleur = { id, adresses: adresses(), entree: prete, enBase64 };
      w.postMessage(demande);
    });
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
