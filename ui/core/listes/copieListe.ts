// The list copy of a large module store: its records packed into short texts kept in "meta", read
// in a fraction of the time that reading the records one by one takes, and the write tracking that
// tells which records changed since the copy was made.
//
// Every write to a module store bumps the store's write sequence and notes the ids it touched under
// that sequence number ("suivi_liste:<table>:<sequence>"). A copy made at sequence s is exact once the
// records noted after s are read again from the store. A write too large to note (a restore, a clear)
// moves the tracking base past it: a copy older than the base can no longer be used.

/** Tracking state of one store: last write sequence, oldest sequence still fully noted, copy mark. */
export interface EtatSuivi {
  /** Sequence number of the last write. */
  n: number;
  /** Every write after this sequence has its ids noted. */
  base: number;
  /** Mark of the copy this tracking belongs to; a copy with another mark is not used. */
  marque?: string;
}

/** Header of a store's copy. */
export interface EnteteCopie {
  marque: string;
  /** Write sequence of the store when the copied records were read. */
  sequence: number;
  parties: number;
  nombre: number;
}

/** Records per packed part: small enough for the database to keep each part with its entry. */
export const FICHES_PAR_PARTIE = 150;
/** Parts read or written per transaction, and packed in one slice of work. */
export const PARTIES_PAR_LOT = 16;
/** A store with fewer records is read directly: a copy would not save anything worth its upkeep. */
export const SEUIL_COPIE = 5000;
/** Records changed since the copy beyond which a fresh copy is written. */
export const ECART_RECOPIE = 1000;
/** A write touching more records than this is not noted one by one: it invalidates the copies. */
export const ECART_MAX = 20_000;
/** Noted writes kept per store; older ones are dropped and move the base. */
export const GROUPES_MAX = 5000;

const chiffres = (n: number) => String(n).padStart(12, '0');

export const cleSuivi = (table: string) => `suivi_liste:${table}`;
export const prefixeGroupes = (table: string) => `suivi_liste:${table}:`;
export const cleGroupe = (table: string, sequence: number) => prefixeGroupes(table) + chiffres(sequence);
export const cleCopie = (table: string) => `copie_liste:${table}`;
/** Parts of every copy of the store; each copy's parts carry its mark and are never changed. */
export const prefixeParties = (table: string) => `copie_liste:${table}:`;
export const prefixeCopie = (table: string, marque: string) => `${prefixeParties(table)}${marque}:`;
export const clePartie = (table: string, marque: string, indice: number) =>
  prefixeCopie(table, marque) + chiffres(indice);
/** Upper bound of the keys starting with a prefix. */
export const finPrefixe = (prefixe: string) => prefixe + '\uffff';

/** A copy is used only with the tracking it was made with, and when every later write is noted. */
export function copieUtilisable(entete: EnteteCopie | undefined, etat: EtatSuivi | undefined): boolean {
  return (
    entete !== undefined &&
    etat !== undefined &&
    entete.marque === etat.marque &&
    entete.sequence >= etat.base &&
    entete.sequence <= etat.n
  );
}

const AU_DELA_LATIN1 = /[\u0100-\uffff]/g;

/**
 * Packs records into one text: each distinct list of property names once, then each record as the
 * index of its list followed by its values. Null when a record holds a value that the text cannot
 * carry exactly (undefined, a number that is not finite); such a store is simply read directly.
 */
export function encoderPartie(fiches: readonly Readonly<Record<string, unknown>>[]): string | null {
  const formes: string[][] = [];
  const indices = new Map<string, number>();
  const lignes: unknown[][] = [];
  for (const fiche of fiches) {
    const cles = Object.keys(fiche);
    const signature = cles.join('\u0001');
    let indice = indices.get(signature);
    if (indice === undefined) {
      indice = formes.length;
      formes.push(cles);
      indices.set(signature, indice);
    }
    const ligne: unknown[] = [indice];
    for (const cle of cles) {
      const valeur = fiche[cle];
      if (valeur === undefined || (typeof valeur === 'number' && !Number.isFinite(valeur))) return null;
      ligne.push(valeur);
    }
    lignes.push(ligne);
  }
  // Characters beyond Latin-1 are written as escapes: the text then takes one byte per character
  // in memory and in the database instead of two, which halves the time to read it back.
  return JSON.stringify({ formes, lignes }).replace(
    AU_DELA_LATIN1,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

/** The records of a packed part, in their order. */
export function decoderPartie<T = Record<string, unknown>>(texte: string): T[] {
  const { formes, lignes } = JSON.parse(texte) as { formes: string[][]; lignes: unknown[][] };
  const fiches: T[] = new Array<T>(lignes.length);
  for (let i = 0; i < lignes.length; i++) {
    const ligne = lignes[i]!;
    const cles = formes[ligne[0] as number]!;
    const fiche: Record<string, unknown> = {};
    for (let k = 0; k < cles.length; k++) fiche[cles[k]!] = ligne[k + 1];
    fiches[i] = fiche as T;
  }
  return fiches;
}

/** Rebuilds the store's records from the copy and the records read again since it was made. */
export function recomposer<T extends { id: string }>(
  copiees: readonly T[],
  changees: ReadonlySet<string>,
  relues: readonly (T | undefined)[],
): T[] {
  const fiches = changees.size === 0 ? copiees.slice() : copiees.filter((f) => !changees.has(f.id));
  for (const f of relues) if (f !== undefined) fiches.push(f);
  return fiches;
}
