// The record list of a module: search, status filter, sort, compact columns, totals and count line.
// Pure functions over the records in memory; the search text of each record is computed once.
import {
  estChampMontant,
  estColonneMontant,
  type DefinitionChamp,
  type DefinitionModule,
  type TypeChamp,
  type ValeursFiche,
} from '../catalogue';
import { creerCedeur } from '../tranches';

export type SensTri = 'asc' | 'desc';

export interface EtatListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: SensTri;
}

export const TOUS = 'TOUS';

/** Canonical decomposition, combining marks removed, lower case, trimmed: "Légumes " → "legumes". */
export function normaliser(texte: string): string {
  return texte
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .trim();
}

const textesRecherche = new WeakMap<object, string>();
// Letters that the decomposition changes in Latin text, and the combining marks themselves; beyond
// Latin letters and punctuation a text takes the whole normalisation.
const LATINES_DECOMPOSABLES = /[\u00c0-\u024f\u1e00-\u1eff]|[\u0300-\u036f]/g;
const AU_DELA_DU_LATIN = /[\u0250-\u02ff\u0370-\u1dbf\u1f00-\u200f\u2100-\uffff]/;
const sansMarque = new Map<string, string>();
const lettreSansMarque = (c: string) => {
  let t = sansMarque.get(c);
  if (t === undefined) sansMarque.set(c, (t = c.normalize('NFD').replace(/[\u0300-\u036f]/g, '')));
  return t;
};

/** Every value of the record (envelope included) joined with spaces and normalised; kept per record. */
function texteRecherche(fiche: ValeursFiche): string {
  let t = textesRecherche.get(fiche);
  if (t === undefined) {
    let brut = '';
    for (const v of Object.values(fiche)) brut += (v === undefined || v === null ? '' : String(v)) + ' ';
    // Latin text is normalised letter by letter (each accented letter once for all records), which
    // gives what the whole decomposition gives, in a fraction of its time.
    t = AU_DELA_DU_LATIN.test(brut)
      ? normaliser(brut)
      : brut.toLowerCase().replace(LATINES_DECOMPOSABLES, lettreSansMarque).trim();
    textesRecherche.set(fiche, t);
  }
  return t;
}

// The search texts of a list's records in the list's order, kept for the list: a keystroke then
// scans plain texts instead of looking each record up.
const textesListes = new WeakMap<readonly ValeursFiche[], string[]>();

function textesDe(fiches: readonly ValeursFiche[], jusqua = fiches.length): string[] {
  let textes = textesListes.get(fiches);
  if (!textes) textesListes.set(fiches, (textes = []));
  for (let i = textes.length; i < jusqua; i++) textes.push(texteRecherche(fiches[i]!));
  return textes;
}

/** Computes the search texts of a list ahead of the first keystroke, up to `debut + taille`, by slices. */
export function preparerRecherche(fiches: readonly ValeursFiche[], debut = 0, taille = Infinity): number {
  const fin = Math.min(fiches.length, debut + taille);
  textesDe(fiches, fin);
  return fin;
}

/** Every search text of a list, computed by short slices with the page free between them. */
export async function preparerRechercheParTranches(fiches: readonly ValeursFiche[]): Promise<void> {
  const ceder = creerCedeur();
  for (let i = 0; i < fiches.length;) {
    i = preparerRecherche(fiches, i, 500);
    await ceder();
  }
}

export function champStatut(module: DefinitionModule): DefinitionChamp | undefined {
  return module.champs.find((c) => c.type === 'statut');
}

/** A filtering done: its result and the positions of its records in `source`. */
export interface Filtrage {
  source: readonly ValeursFiche[];
  filtreStatut: string;
  recherche: string;
  /** Null when every record of `source` is kept. */
  positions: readonly number[] | null;
  resultat: ValeursFiche[];
}

/**
 * Keeps the records that pass the status filter and contain the search text, in the given order.
 * When the search only grew since `precedent` (same records, same filter), its result is refined.
 */
export function filtrage(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  etat: Pick<EtatListe, 'recherche' | 'filtreStatut'>,
  precedent?: Filtrage | null,
): Filtrage {
  const statut = champStatut(module);
  const filtre = statut && etat.filtreStatut !== TOUS ? etat.filtreStatut : null;
  const recherche = normaliser(etat.recherche);
  const fait = (positions: number[] | null): Filtrage => ({
    source: fiches,
    filtreStatut: etat.filtreStatut,
    recherche,
    positions,
    // Without filter nor search the list is the sorted one itself: nothing to copy.
    resultat: positions ? positions.map((i) => fiches[i]!) : (fiches as ValeursFiche[]),
  });
  if (filtre === null && recherche === '') return fait(null);
  const textes = recherche === '' ? [] : textesDe(fiches);
  const retenue = (i: number) =>
    (filtre === null || String(fiches[i]![statut!.cle] ?? '') === filtre) &&
    (recherche === '' || textes[i]!.includes(recherche));
  const affine =
    precedent &&
    precedent.source === fiches &&
    precedent.filtreStatut === etat.filtreStatut &&
    precedent.positions !== null &&
    precedent.recherche !== '' &&
    recherche.includes(precedent.recherche);
  const positions: number[] = [];
  if (affine) {
    for (const i of precedent.positions!) if (textes[i]!.includes(recherche)) positions.push(i);
  } else if (filtre === null) {
    for (let i = 0; i < textes.length; i++) if (textes[i]!.includes(recherche)) positions.push(i);
  } else {
    for (let i = 0; i < fiches.length; i++) if (retenue(i)) positions.push(i);
  }
  return fait(positions);
}

/** The records that pass the status filter and contain the search text, in the given order. */
export function filtrer(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  etat: Pick<EtatListe, 'recherche' | 'filtreStatut'>,
): ValeursFiche[] {
  return filtrage(module, fiches, etat).resultat;
}

const collation = new Intl.Collator('fr');

function cleDate(valeur: unknown): string {
  const t = valeur === undefined || valeur === null ? '' : String(valeur);
  return t.length === 10 && t[2] === '/' && t[5] === '/' && /^\d{2}\/\d{2}\/\d{4}$/.test(t)
    ? `${t.slice(6)}-${t.slice(3, 5)}-${t.slice(0, 2)}`
    : t;
}

function nombreTri(valeur: unknown): number {
  if (valeur === undefined || valeur === null || valeur === '') return 0;
  return Number(valeur);
}

type GenreTri = 'nombre' | 'date' | 'texte';

function genreTri(module: DefinitionModule, colonne: string): GenreTri {
  const champ = module.champs.find((c) => c.cle === colonne);
  if (
    champ &&
    (estChampMontant(champ.cle, champ.type) || champ.type === 'entier' || champ.type === 'decimal')
  )
    return 'nombre';
  return champ?.type === 'date' ? 'date' : 'texte';
}

function cleTri(genre: GenreTri, valeur: unknown): number | string {
  if (genre === 'nombre') return nombreTri(valeur);
  if (genre === 'date') return cleDate(valeur);
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

function comparerCles(genre: GenreTri, a: number | string, b: number | string): number {
  if (genre === 'nombre') {
    const x = a as number;
    const y = b as number;
    return Number.isNaN(x) || Number.isNaN(y) ? 0 : x - y;
  }
  if (genre === 'date') return a < b ? -1 : a > b ? 1 : 0;
  return collation.compare(a as string, b as string);
}

/** A stable sort by one column: numbers for amounts and quantities, AAAA-MM-JJ for dates, else French text. */
export function trier(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  colonne: string,
  sens: SensTri,
): ValeursFiche[] {
  if (colonne === '') return fiches.slice();
  const signe = sens === 'asc' ? 1 : -1;
  const genre = genreTri(module, colonne);
  // Each value becomes its sort key once; the sort then orders positions by key, ties by position.
  const cles = fiches.map((f) => cleTri(genre, f[colonne]));
  const ordre = fiches.map((_, i) => i);
  ordre.sort((i, j) => comparerCles(genre, cles[i]!, cles[j]!) * signe || i - j);
  return ordre.map((i) => fiches[i]!);
}

const tris = new WeakMap<readonly ValeursFiche[], Map<string, ValeursFiche[]>>();

function trisDe(fiches: readonly ValeursFiche[]): Map<string, ValeursFiche[]> {
  let parTri = tris.get(fiches);
  if (!parTri) tris.set(fiches, (parTri = new Map()));
  return parTri;
}

/** Positions sorted by runs of this length before the runs are merged. */
const LONGUEUR_SEQUENCE = 512;

/**
 * `trierMemorise` by short slices with the page free between them, for a list too long to sort in
 * one go: the same order (a stable merge sort on the same keys and the same ties), kept for the list,
 * so that the screen that shows it next sorts nothing.
 */
export async function trierParTranches(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  colonne: string,
  sens: SensTri,
): Promise<void> {
  const parTri = trisDe(fiches);
  const cle = `${sens}|${colonne}`;
  if (colonne === '' || parTri.has(cle)) return;
  const ceder = creerCedeur();
  const signe = sens === 'asc' ? 1 : -1;
  const genre = genreTri(module, colonne);
  const n = fiches.length;
  const cles: (number | string)[] = new Array(n);
  for (let i = 0; i < n; i++) {
    cles[i] = cleTri(genre, fiches[i]![colonne]);
    if ((i & 1023) === 1023) await ceder();
  }
  const avant = (i: number, j: number) => (comparerCles(genre, cles[i]!, cles[j]!) * signe || i - j) < 0;
  let source = new Int32Array(n);
  for (let i = 0; i < n; i++) source[i] = i;
  for (let debut = 0; debut < n; debut += LONGUEUR_SEQUENCE) {
    const sequence = source.subarray(debut, Math.min(n, debut + LONGUEUR_SEQUENCE));
    sequence.set(Array.from(sequence).sort((i, j) => (avant(i, j) ? -1 : 1)));
    await ceder();
  }
  let cible = new Int32Array(n);
  for (let largeur = LONGUEUR_SEQUENCE; largeur < n; largeur *= 2) {
    for (let gauche = 0; gauche < n; gauche += 2 * largeur) {
      const milieu = Math.min(n, gauche + largeur);
      const fin = Math.min(n, gauche + 2 * largeur);
      let a = gauche;
      let b = milieu;
      // Two runs already in order (a list read in loading order is nearly sorted by date): copied.
      if (b >= fin || !avant(source[b]!, source[b - 1]!)) {
        cible.set(source.subarray(gauche, fin), gauche);
        continue;
      }
      for (let k = gauche; k < fin; k++) {
        cible[k] = b >= fin || (a < milieu && avant(source[a]!, source[b]!)) ? source[a++]! : source[b++]!;
        if ((k & 1023) === 1023) await ceder();
      }
    }
    [source, cible] = [cible, source];
  }
  const resultat: ValeursFiche[] = new Array(n);
  for (let i = 0; i < n; i++) resultat[i] = fiches[source[i]!]!;
  parTri.set(cle, resultat);
}

/** `trier`, kept for the list it was given: opening the same records again sorts nothing. */
export function trierMemorise(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  colonne: string,
  sens: SensTri,
): ValeursFiche[] {
  const parTri = trisDe(fiches);
  const cle = `${sens}|${colonne}`;
  let resultat = parTri.get(cle);
  if (!resultat) parTri.set(cle, (resultat = trier(module, fiches, colonne, sens)));
  return resultat;
}

/** The list without the records whose id is in `retires`, in the same order (a copy when any goes). */
export function sansIds<T extends ValeursFiche>(liste: readonly T[], retires: ReadonlySet<string>): T[] {
  if (retires.size === 0) return liste as T[];
  if (retires.size > 8) return liste.filter((f) => !retires.has(String(f.id)));
  // A save or a small delete: find the few positions, then cut them out of one copy.
  const ids = [...retires];
  const positions: number[] = [];
  for (let i = 0; i < liste.length && positions.length < ids.length; i++)
    if (ids.includes(liste[i]!.id as string)) positions.push(i);
  const resultat = liste.slice();
  for (let k = positions.length - 1; k >= 0; k--) resultat.splice(positions[k]!, 1);
  return resultat;
}

/**
 * Carries the sorted lists kept for `ancienne` over to `nouvelle`, which differs from it by records
 * taken out and records put in front (the most recently modified): each goes to its place by a binary
 * search, before the records with an equal key, as a full stable sort would put it.
 */
export function reporterTris(
  module: DefinitionModule,
  ancienne: readonly ValeursFiche[],
  nouvelle: readonly ValeursFiche[],
  retires: ReadonlySet<string>,
  ajoutees: readonly ValeursFiche[],
): void {
  const parTri = tris.get(ancienne);
  if (!parTri) return;
  const reportes = new Map<string, ValeursFiche[]>();
  for (const [cle, liste] of parTri) {
    const [sens, colonne] = cle.split('|') as [SensTri, string];
    const signe = sens === 'asc' ? 1 : -1;
    const genre = genreTri(module, colonne);
    const restantes = sansIds(liste, retires);
    const resultat = restantes === liste ? liste.slice() : restantes;
    for (let k = ajoutees.length - 1; k >= 0; k--) {
      const fiche = ajoutees[k]!;
      const valeur = cleTri(genre, fiche[colonne]);
      let bas = 0;
      let haut = resultat.length;
      while (bas < haut) {
        const milieu = (bas + haut) >>> 1;
        if (comparerCles(genre, cleTri(genre, resultat[milieu]![colonne]), valeur) * signe < 0)
          bas = milieu + 1;
        else haut = milieu;
      }
      resultat.splice(bas, 0, fiche);
    }
    reportes.set(cle, resultat);
  }
  tris.set(nouvelle, reportes);
}

/**
 * Records by modification instant, most recent first: the loading order. A list read from its copy
 * is already in that order but for the records read again since: only those are sorted, then merged.
 */
export function ordreChargement<T extends ValeursFiche>(fiches: T[]): T[] {
  const cles = fiches.map((f) => String(f.modifie_le ?? ''));
  let rangees = Math.min(1, fiches.length);
  while (rangees < fiches.length && cles[rangees - 1]! >= cles[rangees]!) rangees++;
  const reste = Array.from({ length: fiches.length - rangees }, (_, k) => rangees + k);
  reste.sort((i, j) => (cles[i]! < cles[j]! ? 1 : cles[i]! > cles[j]! ? -1 : i - j));
  // A record of the sorted start goes before a later one with the same instant, as a stable sort puts it.
  const resultat: T[] = new Array(fiches.length);
  let a = 0;
  let b = 0;
  for (let k = 0; k < fiches.length; k++)
    resultat[k] =
      b >= reste.length || (a < rangees && cles[a]! >= cles[reste[b]!]!)
        ? fiches[a++]!
        : fiches[reste[b++]!]!;
  return resultat;
}

/** The displayed list: the loaded records after filter and search, in sort order. */
export function listeAffichee(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  etat: EtatListe,
): ValeursFiche[] {
  return filtrer(module, trier(module, fiches, etat.triColonne, etat.triSens), etat);
}

/** Clicking a header: the sort column reverses its direction, another column sorts ascending. */
export function triApresClic(etat: EtatListe, colonne: string): Pick<EtatListe, 'triColonne' | 'triSens'> {
  if (etat.triColonne === colonne)
    return { triColonne: colonne, triSens: etat.triSens === 'asc' ? 'desc' : 'asc' };
  return { triColonne: colonne, triSens: 'asc' };
}

/** The count line under the module's heading. */
export function ligneCompte(affichees: readonly ValeursFiche[], peutEcrire: boolean): string {
  const n = affichees.length;
  let t = `${n} ${n > 1 ? 'éléments' : 'élément'}`;
  if (n > 0 && affichees.every((f) => f.est_exemple === true)) t += ' (exemples)';
  if (!peutEcrire) t += ' · Lecture seule';
  return t;
}

// ------------------------------------------------------------------------------------- compact table

export interface ColonneCompacte {
  cle: string;
  entete: string;
  type: TypeChamp | undefined;
  estMontant: boolean;
  alignement: 'left' | 'center' | 'right';
}

function sansAccents(texte: string): string {
  return texte.replace(/[éÉ]/g, 'e').replace(/[àÀ]/g, 'a').replace(/[ûÛ]/g, 'u');
}

const REGLES_ENTETE: readonly (readonly [RegExp, string])[] = [
  [/^immatriculation/, 'Véhicule'],
  [/^numero|n°/, 'Réf.'],
  [/^categorie/, 'Cat.'],
  [/^conducteur/, 'Conducteur'],
  [/^statut/, 'Statut'],
  [/^date/, 'Date'],
  [/^montant\s+reellement\s+verse/, 'Versé'],
  [/^montant\s+attendu/, 'Attendu'],
  [/^reste\s+a\s+verser|arrier/, 'Arriéré'],
  [/^solde/, 'Solde'],
  [/^cout\s+total/, 'Coût'],
  [/^montant/, 'Montant'],
  [/^prix/, 'Prix'],
];

/** The short header of a compact column. */
export function libelleCourtColonne(libelle: string): string {
  const texte = libelle.replace(/\s*\([^)]*\)/g, '').trim();
  const compare = sansAccents(texte.toLowerCase());
  for (const [motif, entete] of REGLES_ENTETE) if (motif.test(compare)) return entete;
  if (texte.length <= 13) return texte;
  const premier = texte.split(/\s+/)[0] ?? '';
  if (premier.length >= 4 && premier.length <= 13) return premier;
  return texte.slice(0, 12);
}

/** At most three columns for narrow screens: the first, others, an amount, and the status last. */
export function colonnesCompactes(module: DefinitionModule): ColonneCompacte[] {
  const candidats =
    module.colonnes.length > 0 ? [...module.colonnes] : module.champs.slice(0, 3).map((c) => c.cle);
  const champ = (cle: string) => module.champs.find((c) => c.cle === cle);
  const statut = candidats.find((c) => champ(c)?.type === 'statut');
  const montant = candidats.slice(1).find((c) => estColonneMontant(c, champ(c)?.type));
  const place = 3 - (statut ? 1 : 0);
  const prises: string[] = [];
  for (const c of candidats) {
    if (prises.length >= place) break;
    if (c !== statut && c !== montant && !prises.includes(c)) prises.push(c);
  }
  if (montant) {
    if (prises.length < place) prises.push(montant);
    else if (prises.length >= 2) prises[prises.length - 1] = montant;
    else prises.push(montant);
  }
  if (statut) prises.push(statut);
  return prises.map((cle) => {
    const c = champ(cle);
    const estMontant = estColonneMontant(cle, c?.type);
    const alignement =
      estMontant || c?.type === 'entier' || c?.type === 'decimal'
        ? 'right'
        : c?.type === 'statut' || c?.type === 'date'
          ? 'center'
          : 'left';
    return { cle, entete: libelleCourtColonne(c?.libelle || cle), type: c?.type, estMontant, alignement };
  });
}

/** Sum of each amount column over the displayed records, rounded to two decimals. */
export function totauxColonnes(
  colonnes: readonly ColonneCompacte[],
  fiches: readonly ValeursFiche[],
): Record<string, number> {
  const totaux: Record<string, number> = {};
  for (const c of colonnes) {
    if (!c.estMontant) continue;
    let somme = 0;
    for (const f of fiches) {
      const n = Number(f[c.cle]);
      if (Number.isFinite(n)) somme += n;
    }
    totaux[c.cle] = Math.round(somme * 100) / 100;
  }
  return totaux;
}

/** The first six list columns of the full table. */
export function colonnesCompletes(module: DefinitionModule): string[] {
  return module.colonnes.slice(0, 6);
}
