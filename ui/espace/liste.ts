// The record list of a module: search, status filter, sort, compact columns, totals and count line.
// Pure functions over the records in memory; the search text of each record is computed once.
import type { DefinitionChamp, DefinitionModule, TypeChamp, ValeursFiche } from '../core/catalogue';
import { estChampMontant, estColonneMontant } from './valeurs';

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

/** Every value of the record (envelope included) joined with spaces and normalised; kept per record. */
function texteRecherche(fiche: ValeursFiche): string {
  let t = textesRecherche.get(fiche);
  if (t === undefined) {
    t = normaliser(
      Object.values(fiche)
        .map((v) => (v === undefined || v === null ? '' : String(v)))
        .join(' '),
    );
    textesRecherche.set(fiche, t);
  }
  return t;
}

/** Computes the search text of every record ahead of the first keystroke. */
export function preparerRecherche(fiches: readonly ValeursFiche[]): void {
  for (const f of fiches) texteRecherche(f);
}

export function champStatut(module: DefinitionModule): DefinitionChamp | undefined {
  return module.champs.find((c) => c.type === 'statut');
}

/** Keeps the records that pass the status filter and contain the search text, in the given order. */
export function filtrer(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  etat: EtatListe,
): ValeursFiche[] {
  const statut = champStatut(module);
  const filtre = statut && etat.filtreStatut !== TOUS ? etat.filtreStatut : null;
  const recherche = normaliser(etat.recherche);
  if (filtre === null && recherche === '') return fiches.slice();
  return fiches.filter(
    (f) =>
      (filtre === null || String(f[statut!.cle] ?? '') === filtre) &&
      (recherche === '' || texteRecherche(f).includes(recherche)),
  );
}

const collation = new Intl.Collator('fr');

function cleDate(valeur: unknown): string {
  const t = valeur === undefined || valeur === null ? '' : String(valeur);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(t);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : t;
}

function nombreTri(valeur: unknown): number {
  if (valeur === undefined || valeur === null || valeur === '') return 0;
  return Number(valeur);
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
  const champ = module.champs.find((c) => c.cle === colonne);
  const type = champ?.type;
  // Each value is turned into its sort key once; the comparisons then work on the keys.
  const paires = fiches.map((f, i) => ({ f, i, v: f[colonne] }));
  if (champ && (estChampMontant(champ.cle, type) || type === 'entier' || type === 'decimal')) {
    const cles = paires.map((p) => ({ ...p, n: nombreTri(p.v) }));
    cles.sort((a, b) => {
      if (Number.isNaN(a.n) || Number.isNaN(b.n)) return 0;
      return (a.n - b.n) * signe;
    });
    return cles.map((p) => p.f);
  }
  if (type === 'date') {
    const cles = paires.map((p) => ({ ...p, t: cleDate(p.v) }));
    cles.sort((a, b) => (a.t < b.t ? -signe : a.t > b.t ? signe : 0));
    return cles.map((p) => p.f);
  }
  const cles = paires.map((p) => ({ ...p, t: p.v === undefined || p.v === null ? '' : String(p.v) }));
  cles.sort((a, b) => collation.compare(a.t, b.t) * signe);
  return cles.map((p) => p.f);
}

/** Records by modification instant, most recent first: the loading order. */
export function ordreChargement<T extends ValeursFiche>(fiches: T[]): T[] {
  return fiches.sort((a, b) => {
    const ma = String(a.modifie_le ?? '');
    const mb = String(b.modifie_le ?? '');
    return ma < mb ? 1 : ma > mb ? -1 : 0;
  });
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
