// Reading a module store whole: through its list copy when one is usable (the copy, then the records
// written since), else record by record; and writing a fresh copy in the background when the store is
// large and has none, or when too many records changed since it was made.
import { baseLocale } from './base';
import {
  cleCopie,
  cleGroupe,
  clePartie,
  cleSuivi,
  copieUtilisable,
  decoderPartie,
  ECART_MAX,
  ECART_RECOPIE,
  encoderPartie,
  finPrefixe,
  FICHES_PAR_PARTIE,
  prefixeGroupes,
  prefixeParties,
  recomposer,
  SEUIL_COPIE,
  type EnteteCopie,
  type EtatSuivi,
} from './copieListe';
import type { Fiche } from './fiches';
import { nouvelUuid } from './temps';

export interface LectureStore {
  fiches: Fiche[];
  /** Write sequence of the store when it was read. */
  sequence: number;
  /** Records read again on top of the copy, or null when the store was read record by record. */
  ecart: number | null;
}

interface Entree {
  cle: string;
  valeur: unknown;
}

const meta = () => baseLocale().table<Entree, string>('meta');

async function valeurMeta<T>(cle: string): Promise<T | undefined> {
  return (await meta().get(cle))?.valeur as T | undefined;
}

/** What one read transaction gives: the records, or the copy and the records written since it. */
type Lu =
  | { sequence: number; fiches: Fiche[] }
  | { sequence: number; parties: Entree[]; changees: Set<string>; relues: (Fiche | undefined)[] };

const entreesPrefixe = (prefixe: string) => meta().where('cle').between(prefixe, finPrefixe(prefixe));

/** Every record of a module store, in no particular order, with the store's write sequence. */
export async function lireStoreComplet(table: string): Promise<LectureStore> {
  const base = baseLocale();
  const lu = await base.transaction('r', [table, 'meta'], async (): Promise<Lu> => {
    const etat = await valeurMeta<EtatSuivi>(cleSuivi(table));
    const entete = await valeurMeta<EnteteCopie>(cleCopie(table));
    const sequence = etat?.n ?? 0;
    if (entete && copieUtilisable(entete, etat)) {
      const groupes = await meta()
        .where('cle')
        .between(cleGroupe(table, entete.sequence + 1), finPrefixe(prefixeGroupes(table)))
        .toArray();
      const changees = new Set(groupes.flatMap((g) => g.valeur as string[]));
      if (changees.size <= ECART_MAX) {
        const parties = await entreesPrefixe(prefixeParties(table)).toArray();
        if (parties.length === entete.parties) {
          const relues = await base.table<Fiche, string>(table).bulkGet([...changees]);
          return { sequence, parties, changees, relues };
        }
      }
    }
    return { sequence, fiches: await base.table<Fiche, string>(table).toArray() };
  });
  if ('fiches' in lu) return { fiches: lu.fiches, sequence: lu.sequence, ecart: null };
  const copiees = lu.parties.flatMap((p) => decoderPartie<Fiche>(p.valeur as string));
  return {
    fiches: recomposer(copiees, lu.changees, lu.relues),
    sequence: lu.sequence,
    ecart: lu.changees.size,
  };
}

let copiesEnCours: Promise<unknown> = Promise.resolve();

/** Settles once the copies asked for so far are written (or given up). */
export function copiesTerminees(): Promise<unknown> {
  return copiesEnCours;
}

/**
 * After a whole read: writes a fresh copy of what was read when it is worth it. `lecture.fiches` is
 * kept in the order given, so hand it sorted as the lists want it. The page stays responsive: one
 * part is packed at a time.
 */
export function entretenirCopie(table: string, lecture: LectureStore): void {
  const utile =
    lecture.ecart === null ? lecture.fiches.length >= SEUIL_COPIE : lecture.ecart >= ECART_RECOPIE;
  if (!utile) return;
  copiesEnCours = copiesEnCours
    .then(() => ecrireCopie(table, lecture.fiches, lecture.sequence))
    .catch((e: unknown) => console.warn(`Copie de liste « ${table} » non écrite :`, e));
}

const pause = () => new Promise((ok) => setTimeout(ok, 0));

/** Writes the copy of `fiches`, read at write sequence `sequence`; false when it was not kept. */
export async function ecrireCopie(
  table: string,
  fiches: readonly Fiche[],
  sequence: number,
): Promise<boolean> {
  const parties: string[] = [];
  for (let i = 0; i < fiches.length; i += FICHES_PAR_PARTIE) {
    await pause();
    const texte = encoderPartie(fiches.slice(i, i + FICHES_PAR_PARTIE));
    if (texte === null) return false;
    parties.push(texte);
  }
  const marque = nouvelUuid();
  return baseLocale().transaction('rw', ['meta'], async () => {
    const etat = (await valeurMeta<EtatSuivi>(cleSuivi(table))) ?? { n: 0, base: 0 };
    // Writes made since the read must all be noted, or the copy could never be brought up to date.
    if (etat.base > sequence || etat.n < sequence) return false;
    const ancienne = await valeurMeta<EnteteCopie>(cleCopie(table));
    if (ancienne && copieUtilisable(ancienne, etat) && ancienne.sequence >= sequence) return false;
    await entreesPrefixe(prefixeParties(table)).delete();
    await meta().bulkPut(parties.map((valeur, i) => ({ cle: clePartie(table, i), valeur })));
    const entete: EnteteCopie = { marque, sequence, parties: parties.length, nombre: fiches.length };
    await meta().put({ cle: cleCopie(table), valeur: entete });
    await meta().where('cle').between(prefixeGroupes(table), cleGroupe(table, sequence), true, true).delete();
    await meta().put({
      cle: cleSuivi(table),
      valeur: { n: etat.n, base: sequence, marque } satisfies EtatSuivi,
    });
    return true;
  });
}
