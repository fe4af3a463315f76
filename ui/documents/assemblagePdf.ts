// The PDF files the engine writes, read and written again: their streams compressed with the platform's
// deflate (faster than the engine's own), and the parts of one document, made side by side, joined into
// one file. It reads only what the engine writes: objects "n 0 obj" one after the other, each stream
// followed by "endstream" and giving its length directly, a classic cross-reference table, one page
// tree under the catalog. Anything else is refused with an error, and the caller makes the document in
// one piece instead.

/** One object of the file: its dictionary (or value) as text, and its stream's bytes if it has one. */
interface ObjetPdf {
  texte: string;
  flux?: Uint8Array;
  /** The whole object as written ("n 0 obj" to "endobj"), copied as is when it does not change. */
  brut: Uint8Array;
}

export interface PdfLu {
  /** The bytes before the first object: the version line and its binary comment. */
  entete: Uint8Array;
  /** By number, 1 to `objets.length - 1` (0 is the cross-reference table's free head). */
  objets: (ObjetPdf | undefined)[];
  racine: number;
  info?: number;
  identifiant?: string;
}

export type Deflate = (octets: Uint8Array) => Promise<Uint8Array>;

const FIN_FLUX = '\nendstream\nendobj\n';
const FIN_OBJET = 'endobj\n';

function illisible(raison: string): Error {
  return new Error(`PDF en parties illisible : ${raison}.`);
}

/** Bytes as text, one character per byte (Latin-1 both ways, whatever their values). */
function texteDe(octets: Uint8Array): string {
  let texte = '';
  for (let i = 0; i < octets.length; i += 8192)
    texte += String.fromCharCode(...octets.subarray(i, Math.min(octets.length, i + 8192)));
  return texte;
}

function octetsDe(texte: string): Uint8Array {
  const octets = new Uint8Array(texte.length);
  for (let i = 0; i < texte.length; i++) octets[i] = texte.charCodeAt(i);
  return octets;
}

function concatener(morceaux: readonly Uint8Array[]): Uint8Array {
  const sortie = new Uint8Array(morceaux.reduce((n, m) => n + m.length, 0));
  let i = 0;
  for (const m of morceaux) {
    sortie.set(m, i);
    i += m.length;
  }
  return sortie;
}

function finitPar(octets: Uint8Array, fin: string): boolean {
  if (octets.length < fin.length) return false;
  for (let i = 0; i < fin.length; i++)
    if (octets[octets.length - fin.length + i] !== fin.charCodeAt(i)) return false;
  return true;
}

function reference(texte: string, cle: string): number | undefined {
  const m = new RegExp(`/${cle} (\\d+) 0 R`).exec(texte);
  return m ? Number(m[1]) : undefined;
}

/** The numbers of the objects a text refers to ("n 0 R"). */
function references(texte: string): number[] {
  return [...texte.matchAll(/(\d+) 0 R\b/g)].map((m) => Number(m[1]));
}

/** Where `motif` first occurs in `octets` from `depuis`, or -1. */
function chercher(octets: Uint8Array, motif: string, depuis: number): number {
  const premier = motif.charCodeAt(0);
  for (let i = octets.indexOf(premier, depuis); i >= 0; i = octets.indexOf(premier, i + 1)) {
    let j = 1;
    while (j < motif.length && octets[i + j] === motif.charCodeAt(j)) j++;
    if (j === motif.length) return i;
  }
  return -1;
}

function lireObjet(id: number, brut: Uint8Array): ObjetPdf {
  const tete = `${id} 0 obj\n`;
  if (texteDe(brut.subarray(0, tete.length)) !== tete) throw illisible(`objet ${id} introuvable`);
  if (finitPar(brut, FIN_FLUX)) {
    // The stream begins right after its dictionary, whose length must be the stream's.
    const motif = chercher(brut, '>>\nstream\n', tete.length);
    if (motif < 0) throw illisible(`flux de l'objet ${id}`);
    const texte = texteDe(brut.subarray(tete.length, motif + '>>\n'.length));
    const debutFlux = motif + '>>\nstream\n'.length;
    const finFlux = brut.length - FIN_FLUX.length;
    if (Number(/\/Length (\d+)\n/.exec(texte)?.[1]) !== finFlux - debutFlux)
      throw illisible(`longueur du flux de l'objet ${id}`);
    return { texte, flux: brut.subarray(debutFlux, finFlux), brut };
  }
  if (!finitPar(brut, FIN_OBJET)) throw illisible(`fin de l'objet ${id}`);
  return { texte: texteDe(brut.subarray(tete.length, brut.length - FIN_OBJET.length)), brut };
}

/** Reads a file the engine wrote, through its cross-reference table. */
export function lirePdf(octets: Uint8Array): PdfLu {
  const queue = texteDe(octets.subarray(Math.max(0, octets.length - 1024)));
  const startxref = /startxref\n(\d+)\n%%EOF\n?$/.exec(queue);
  if (!startxref) throw illisible('fin du fichier');
  const debutTable = Number(startxref[1]);
  const resteTexte = texteDe(octets.subarray(debutTable));
  const table = /^xref\n0 (\d+)\n/.exec(resteTexte);
  const trailer = /trailer\n<<\n([\s\S]*?)\n>>\n/.exec(resteTexte);
  if (!table || !trailer) throw illisible('table des objets');
  const nombre = Number(table[1]);
  const entrees = resteTexte.slice(table[0].length).split('\n', nombre);
  const positions: { id: number; position: number }[] = [];
  for (let id = 1; id < nombre; id++) {
    const entree = /^(\d{10}) 00000 n ?$/.exec(entrees[id] ?? '');
    if (!entree) throw illisible(`entrée ${id} de la table`);
    positions.push({ id, position: Number(entree[1]) });
  }
  positions.sort((a, b) => a.position - b.position);
  const objets: (ObjetPdf | undefined)[] = new Array(nombre);
  // Objects follow one another: each ends where the next begins, the last where the table begins.
  for (const [i, { id, position }] of positions.entries()) {
    const fin = positions[i + 1]?.position ?? debutTable;
    if (position >= fin) throw illisible(`position de l'objet ${id}`);
    objets[id] = lireObjet(id, octets.subarray(position, fin));
  }
  const racine = reference(trailer[1]!, 'Root');
  if (racine === undefined || !objets[racine]) throw illisible('catalogue');
  return {
    entete: octets.subarray(0, positions[0]?.position ?? debutTable),
    objets,
    racine,
    info: reference(trailer[1]!, 'Info'),
    identifiant: /\/ID (\[<[0-9a-f]*> <[0-9a-f]*>\])/.exec(trailer[1]!)?.[1],
  };
}

function objetEcrit(id: number, texte: string, flux?: Uint8Array): Uint8Array[] {
  const tete = octetsDe(`${id} 0 obj\n${texte}`);
  if (!flux) return [tete, octetsDe(FIN_OBJET)];
  return [tete, octetsDe('stream\n'), flux, octetsDe(FIN_FLUX)];
}

/** Writes the objects given by number (1 to n, each present) after the header, with their table. */
function ecrirePdf(pdf: Pick<PdfLu, 'entete' | 'racine' | 'info' | 'identifiant'>, morceaux: Uint8Array[][]) {
  const parties: Uint8Array[] = [pdf.entete];
  let position = pdf.entete.length;
  const positions: number[] = [];
  for (const objet of morceaux) {
    positions.push(position);
    for (const m of objet) {
      parties.push(m);
      position += m.length;
    }
  }
  const lignes = [`xref\n0 ${positions.length + 1}\n0000000000 65535 f \n`];
  for (const p of positions) lignes.push(`${String(p).padStart(10, '0')} 00000 n \n`);
  lignes.push(
    `trailer\n<<\n/Size ${positions.length + 1}\n/Root ${pdf.racine} 0 R\n`,
    pdf.info === undefined ? '' : `/Info ${pdf.info} 0 R\n`,
    pdf.identifiant === undefined ? '' : `/ID ${pdf.identifiant}\n`,
    `>>\nstartxref\n${position}\n%%EOF\n`,
  );
  parties.push(octetsDe(lignes.join('')));
  return concatener(parties);
}

function objetsPresents(pdf: PdfLu): ObjetPdf[] {
  const presents: ObjetPdf[] = [];
  for (let id = 1; id < pdf.objets.length; id++) {
    const objet = pdf.objets[id];
    if (!objet) throw illisible(`objet ${id} absent`);
    presents.push(objet);
  }
  return presents;
}

/** The file with every stream that the engine left uncompressed deflated by `deflate`. */
export async function compresserFlux(octets: Uint8Array, deflate: Deflate): Promise<Uint8Array> {
  const pdf = lirePdf(octets);
  // All at once: the platform compresses them side by side, much faster than one after the other.
  const morceaux = await Promise.all(
    objetsPresents(pdf).map(async (objet, i) => {
      if (!objet.flux || /\/Filter\b/.test(objet.texte)) return [objet.brut];
      const compresse = await deflate(objet.flux);
      const texte = objet.texte.replace(
        /\/Length \d+\n/,
        `/Length ${compresse.length}\n/Filter /FlateDecode\n`,
      );
      return objetEcrit(i + 1, texte, compresse);
    }),
  );
  return ecrirePdf(pdf, morceaux);
}

/** The page tree's object and its pages, in order. */
function arbreDesPages(pdf: PdfLu): { id: number; pages: number[] } {
  const id = reference(pdf.objets[pdf.racine]!.texte, 'Pages');
  const arbre = id === undefined ? undefined : pdf.objets[id];
  const kids = arbre && /\/Type \/Pages\n/.test(arbre.texte) ? /\/Kids \[([^\]]*)\]/.exec(arbre.texte) : null;
  if (id === undefined || !kids) throw illisible('arbre des pages');
  const pages = references(kids[1]!);
  for (const page of pages)
    if (!/\/Type \/Page\n/.test(pdf.objets[page]?.texte ?? '')) throw illisible(`page ${page}`);
  return { id, pages };
}

/**
 * One file of the parts' pages, in order. The first part is kept whole (its catalog, information and
 * identifier); of the others, the objects their pages use are numbered after it, and the subset fonts
 * they embed are renamed so that no two different subsets share a name.
 */
export function joindrePdf(parties: readonly Uint8Array[]): Uint8Array {
  const [premier, ...suivants] = parties.map(lirePdf);
  if (!premier) throw illisible('aucune partie');
  const arbre = arbreDesPages(premier);
  const pages = [...arbre.pages];
  const morceaux: Uint8Array[][] = objetsPresents(premier).map((o) => [o.brut]);
  for (const [k, pdf] of suivants.entries()) {
    const suffixe = String.fromCharCode(65 + k);
    const siens = arbreDesPages(pdf);
    // The objects its pages use, numbered in the order they are met.
    const numeros = new Map<number, number>();
    const aVoir = [...siens.pages];
    for (let i = 0; i < aVoir.length; i++) {
      const id = aVoir[i]!;
      if (numeros.has(id)) continue;
      numeros.set(id, morceaux.length + numeros.size + 1);
      const objet = pdf.objets[id];
      if (!objet) throw illisible(`objet ${id} absent`);
      for (const ref of references(objet.texte.replace(/\/Parent \d+ 0 R/, ''))) aVoir.push(ref);
    }
    for (const [id, numero] of numeros) {
      const objet = pdf.objets[id]!;
      const texte = objet.texte
        .replace(/(\/Parent )?(\d+) 0 R\b/g, (_, parent: string | undefined, ref: string) =>
          parent ? `/Parent ${arbre.id} 0 R` : `${numeros.get(Number(ref))} 0 R`,
        )
        .replace(/\/([A-Z]{5})[A-Z]\+/g, `/$1${suffixe}+`);
      morceaux[numero - 1] = objetEcrit(numero, texte, objet.flux);
    }
    pages.push(...siens.pages.map((p) => numeros.get(p)!));
  }
  const texteArbre = `<<\n/Type /Pages\n/Count ${pages.length}\n/Kids [${pages.map((p) => `${p} 0 R`).join(' ')}]\n>>\n`;
  morceaux[arbre.id - 1] = objetEcrit(arbre.id, texteArbre);
  return ecrirePdf(premier, morceaux);
}

/** The platform's deflate (zlib format, as PDF's FlateDecode reads it), where it has one. */
export function deflatePlateforme(): Deflate | undefined {
  if (typeof CompressionStream !== 'function') return undefined;
  return async (octets) => {
    // Straight through the stream: a Blob would go through the browser's blob registry.
    const flux = new CompressionStream('deflate');
    const ecriture = flux.writable.getWriter();
    const ecrit = Promise.all([ecriture.write(octets as Uint8Array<ArrayBuffer>), ecriture.close()]);
    const morceaux: Uint8Array[] = [];
    const lecteur = flux.readable.getReader();
    for (let lu = await lecteur.read(); !lu.done; lu = await lecteur.read()) morceaux.push(lu.value);
    await ecrit;
    return morceaux.length === 1 ? morceaux[0]! : concatener(morceaux);
  };
}
