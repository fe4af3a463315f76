// A phone's first load read off the page's thread: the main device's answer (tens of megabytes for a
// big restaurant) is asked, received and parsed in a worker and its records come back in batches, so
// that the page keeps answering while they arrive. The same splitting is used on the page where no
// worker can start.

/** Records per batch: each is unpacked on the page in a few milliseconds. */
export const FICHES_PAR_LOT = 2000;

/** A request the reader makes itself: its answer never crosses the page's thread whole. */
export interface DemandeLecture {
  adresse: string;
  entetes: Record<string, string>;
}

export type MessageLecture =
  /** The status of an answer the reader asked for, and its announced length (0: unknown). */
  | { type: 'statut'; statut: number; total: number }
  /** Bytes of the body received so far, while it arrives. */
  | { type: 'progression'; recus: number }
  | { type: 'lot'; table: string; fiches: unknown[] }
  /** The answer without its records; `tables` says that it had some, sent before in batches. */
  | { type: 'fin'; corps: Record<string, unknown> | null; tables: boolean };

/** The messages of an answer's text: its records by batches, then the rest of the answer. */
export function* decouperReponse(texte: string): Generator<MessageLecture> {
  let corps: unknown;
  try {
    corps = JSON.parse(texte);
  } catch {
    corps = null;
  }
  if (typeof corps !== 'object' || corps === null || Array.isArray(corps)) {
    yield { type: 'fin', corps: null, tables: false };
    return;
  }
  const { tables, colonnes, ...reste } = corps as Record<string, unknown>;
  const avecTables = estObjet(tables);
  if (avecTables)
    for (const [table, fiches] of Object.entries(tables)) {
      if (!Array.isArray(fiches)) continue;
      for (let i = 0; i < fiches.length; i += FICHES_PAR_LOT)
        yield { type: 'lot', table, fiches: fiches.slice(i, i + FICHES_PAR_LOT) };
    }
  // Everything in columns: the answer to a phone that asked for the changes since a revision.
  const avecColonnes = !avecTables && estObjet(colonnes);
  if (avecColonnes)
    for (const [table, groupes] of Object.entries(colonnes)) {
      if (!Array.isArray(groupes)) continue;
      for (const groupe of groupes) yield* lotsDuGroupe(table, groupe);
    }
  yield { type: 'fin', corps: reste, tables: avecTables || avecColonnes };
}

/** A column's values: a list, or {"uuid": Base64 of 16 bytes each} written back as UUID texts. */
function lireColonne(colonne: unknown): unknown[] | null {
  if (Array.isArray(colonne)) return colonne;
  if (!estObjet(colonne) || typeof colonne.uuid !== 'string') return null;
  let octets: string;
  try {
    octets = atob(colonne.uuid);
  } catch {
    return null;
  }
  if (octets.length % 16 !== 0) return null;
  const uuids: string[] = [];
  for (let debut = 0; debut < octets.length; debut += 16) {
    let hex = '';
    for (let i = debut; i < debut + 16; i += 1) hex += octets.charCodeAt(i).toString(16).padStart(2, '0');
    uuids.push(
      `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`,
    );
  }
  return uuids;
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/**
 * The records of one group of the column layout, {"cles": [k…], "colonnes": [[values of k…]…]}, by
 * batches; a group whose columns do not match its keys, or differ in length, gives nothing.
 */
function* lotsDuGroupe(table: string, groupe: unknown): Generator<MessageLecture> {
  if (!estObjet(groupe)) return;
  const { cles, colonnes } = groupe;
  if (!Array.isArray(cles) || !Array.isArray(colonnes) || cles.length !== colonnes.length) return;
  if (!cles.every((c) => typeof c === 'string')) return;
  const lues = colonnes.map(lireColonne);
  if (lues.some((c) => c === null)) return;
  const valeurs = lues as unknown[][];
  const nombre = valeurs[0]?.length ?? 0;
  if (valeurs.some((c) => c.length !== nombre)) return;
  const noms = cles as string[];
  // Own properties only, whatever the keys are called: a key "__proto__" is defined, not assigned.
  const sansPiege = !noms.includes('__proto__');
  for (let debut = 0; debut < nombre; debut += FICHES_PAR_LOT) {
    const fiches: Record<string, unknown>[] = [];
    for (let i = debut; i < Math.min(nombre, debut + FICHES_PAR_LOT); i += 1) {
      if (!sansPiege) {
        fiches.push(Object.fromEntries(noms.map((cle, k) => [cle, valeurs[k]![i]])));
        continue;
      }
      const fiche: Record<string, unknown> = {};
      for (let k = 0; k < noms.length; k += 1) fiche[noms[k]!] = valeurs[k]![i];
      fiches.push(fiche);
    }
    yield { type: 'lot', table, fiches };
  }
}

/** Puts an answer back together from its messages. */
export class Assemblage {
  private readonly tables: Record<string, unknown[]> = {};

  /** Takes one message; gives the whole answer (null when unreadable) once it is complete. */
  recevoir(m: MessageLecture): { corps: Record<string, unknown> | null } | undefined {
    if (m.type === 'statut' || m.type === 'progression') return undefined;
    if (m.type === 'lot') {
      const lignes = (this.tables[m.table] ??= []);
      for (const f of m.fiches) lignes.push(f);
      return undefined;
    }
    if (!m.corps) return { corps: null };
    return { corps: m.tables ? { ...m.corps, tables: this.tables } : m.corps };
  }
}

/**
 * The text of a body arriving as a stream, decoded as it comes; `progression` is told the bytes
 * received at most every 100 ms (tens of megabytes come in hundreds of pieces, each would redraw).
 */
export async function lireFlux(
  flux: ReadableStream<Uint8Array>,
  progression: (recus: number) => void,
): Promise<string> {
  const lecteur = flux.getReader();
  const decodeur = new TextDecoder();
  const morceaux: string[] = [];
  let recus = 0;
  let dernier = 0;
  for (;;) {
    const { done, value } = await lecteur.read();
    if (done) break;
    morceaux.push(decodeur.decode(value, { stream: true }));
    recus += value.length;
    if (performance.now() - dernier >= 100) {
      dernier = performance.now();
      progression(recus);
    }
  }
  morceaux.push(decodeur.decode());
  return morceaux.join('');
}

/**
 * The length an answer announces, 0 when unknown: a compressed one announces its compressed length,
 * while the bytes read are the text itself.
 */
export function longueurAnnoncee(entetes: Headers): number {
  if ((entetes.get('content-encoding') ?? '') !== '') return 0;
  return Number(entetes.get('content-length')) || 0;
}

// Inside the worker: an answer's text, or a request to make, in; its messages out. An answer that
// cannot be had or read ends as an unreadable one, so that the page never waits for nothing.
const portee = globalThis as unknown as {
  WorkerGlobalScope?: unknown;
  onmessage: ((e: MessageEvent<string | DemandeLecture>) => void) | null;
  postMessage(m: MessageLecture): void;
};
async function texteDemande(demande: DemandeLecture): Promise<string> {
  const r = await fetch(demande.adresse, { headers: demande.entetes, cache: 'no-store' });
  portee.postMessage({ type: 'statut', statut: r.status, total: longueurAnnoncee(r.headers) });
  if (!r.body) return r.text();
  return lireFlux(r.body, (recus) => portee.postMessage({ type: 'progression', recus }));
}
if (portee.WorkerGlobalScope !== undefined)
  portee.onmessage = async (e) => {
    let texte: string;
    try {
      texte = typeof e.data === 'string' ? e.data : await texteDemande(e.data);
    } catch {
      portee.postMessage({ type: 'fin', corps: null, tables: false });
      return;
    }
    for (const m of decouperReponse(texte)) portee.postMessage(m);
  };
