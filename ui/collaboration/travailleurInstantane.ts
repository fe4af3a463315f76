// A phone's first load read off the page's thread: the main device's answer (tens of megabytes for a
// big restaurant) is parsed in a worker and its records come back in batches, so that the page keeps
// answering while they arrive. The same splitting is used on the page where no worker can start.

/** Records per batch: each is unpacked on the page in a few milliseconds. */
export const FICHES_PAR_LOT = 2000;

export type MessageLecture =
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
  const { tables, ...reste } = corps as Record<string, unknown>;
  const avecTables = typeof tables === 'object' && tables !== null && !Array.isArray(tables);
  if (avecTables)
    for (const [table, fiches] of Object.entries(tables)) {
      if (!Array.isArray(fiches)) continue;
      for (let i = 0; i < fiches.length; i += FICHES_PAR_LOT)
        yield { type: 'lot', table, fiches: fiches.slice(i, i + FICHES_PAR_LOT) };
    }
  yield { type: 'fin', corps: reste, tables: avecTables };
}

/** Puts an answer back together from its messages. */
export class Assemblage {
  private readonly tables: Record<string, unknown[]> = {};

  /** Takes one message; gives the whole answer (null when unreadable) once it is complete. */
  recevoir(m: MessageLecture): { corps: Record<string, unknown> | null } | undefined {
    if (m.type === 'lot') {
      const lignes = (this.tables[m.table] ??= []);
      for (const f of m.fiches) lignes.push(f);
      return undefined;
    }
    if (!m.corps) return { corps: null };
    return { corps: m.tables ? { ...m.corps, tables: this.tables } : m.corps };
  }
}

// Inside the worker: an answer's bytes in, its messages out.
const portee = globalThis as unknown as {
  WorkerGlobalScope?: unknown;
  onmessage: ((e: MessageEvent<Blob>) => void) | null;
  postMessage(m: MessageLecture): void;
};
if (portee.WorkerGlobalScope !== undefined)
  portee.onmessage = async (e) => {
    for (const m of decouperReponse(await e.data.text())) portee.postMessage(m);
  };
