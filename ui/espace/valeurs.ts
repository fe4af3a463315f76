// Field values of the workspace: how typed text becomes a stored value, how a stored value is shown
// again, and the checks run before a save. Pure functions: no screen, no database.
import type { DefinitionChamp, DefinitionModule, TypeChamp, ValeursFiche } from '../core/catalogue';
import { MESSAGE_MOIS, validerDate, type ResultatDate } from '../core/dates';
import { DEVISE_PAR_DEFAUT, grouperChiffres } from '../core/montants';

const NNBSP = '\u202f';

// ---------------------------------------------------------------------------------------------- dates

export {
  MESSAGE_ANNEE,
  MESSAGE_FORMAT_DATE,
  MESSAGE_MOIS,
  validerDate,
  type ResultatDate,
} from '../core/dates';
export const MESSAGE_JOUR = 'Le jour doit être compris entre 01 et 31.';
export const MESSAGE_DATE_OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

function invalide(erreur: string): ResultatDate {
  return { valide: false, erreur };
}

/** Check while typing: day and month as soon as they are typed, the full check at ten characters. */
export function validerDateEnSaisie(texte: string, obligatoire: boolean): ResultatDate {
  const t = String(texte ?? '').trim();
  if (t === '') return obligatoire ? invalide(MESSAGE_DATE_OBLIGATOIRE) : { valide: true };
  const chiffres = t.replace(/[^0-9]/g, '');
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return invalide(MESSAGE_JOUR);
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return invalide(MESSAGE_MOIS);
  }
  return t.length === 10 ? validerDate(t) : { valide: true };
}

const DEBUT_ISO = /^([0-9]{4})-([0-9]{2})-([0-9]{2})/;

/** AAAA-MM-JJ (possibly followed by a time) as JJ/MM/AAAA; any other text unchanged. */
export function dateIsoVersFr(texte: string): string {
  const m = DEBUT_ISO.exec(String(texte ?? '').trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : texte;
}

/** Reformats a date being typed: digits only, slashes placed after the day and the month. */
export function masqueDate(texte: string): string {
  const t = String(texte ?? '').trim();
  if (DEBUT_ISO.test(t)) return dateIsoVersFr(t);
  const chiffres = t.replace(/[^0-9]/g, '').slice(0, 8);
  if (chiffres.length <= 2) return chiffres;
  if (chiffres.length <= 4) return `${chiffres.slice(0, 2)}/${chiffres.slice(2)}`;
  return `${chiffres.slice(0, 2)}/${chiffres.slice(2, 4)}/${chiffres.slice(4)}`;
}

/** The part of a JJ/MM/AAAA text to select for a caret position: day, month or year. */
export function segmentDate(position: number): [number, number] {
  if (position <= 2) return [0, 2];
  if (position <= 5) return [3, 5];
  return [6, 10];
}

// ---------------------------------------------------------------------------------- numbers, amounts

function sansEspaces(texte: string): string {
  return texte.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
}

export const MESSAGE_NOMBRE_ENTIER = 'Nombre entier uniquement';
export const MESSAGE_NOMBRE_POSITIF = 'Nombre positif uniquement';
export const MESSAGE_NOMBRE_DECIMAL = 'Nombre uniquement (ex. 10,5)';

export type LectureNombre = { ok: true; valeur: number | '' } | { ok: false; message: string };

/**
 * Typed or pasted text of a numeric field as its value ("" when empty), or the short reason why the
 * text is not a number of that type. Spaces of any kind group digits and are dropped; nothing else is:
 * "2,5" in a whole-number field is refused rather than read as 25. Whole numbers and amounts are never
 * negative; a decimal field takes a leading minus and one "," or "." (an unfinished "12," or "-" reads
 * as what it holds so far).
 */
export function lireSaisieNombre(texte: string, type: TypeChamp): LectureNombre {
  const brut = String(texte ?? '').replace(/[\s\u00a0\u202f]/g, '');
  if (brut === '') return { ok: true, valeur: '' };
  if (type === 'decimal') {
    if (!/^-?[0-9]*(?:[.,][0-9]*)?$/.test(brut)) return { ok: false, message: MESSAGE_NOMBRE_DECIMAL };
    const n = Number(
      brut
        .replace(',', '.')
        .replace(/^(-?)\./, '$10.')
        .replace(/\.$/, ''),
    );
    return { ok: true, valeur: /[0-9]/.test(brut) && Number.isFinite(n) ? n : '' };
  }
  if (/^-[0-9]*$/.test(brut)) return { ok: false, message: MESSAGE_NOMBRE_POSITIF };
  if (!/^[0-9]+$/.test(brut)) return { ok: false, message: MESSAGE_NOMBRE_ENTIER };
  const n = Number(brut);
  return Number.isSafeInteger(n) ? { ok: true, valeur: n } : { ok: false, message: 'Nombre trop grand' };
}

const formatDecimal = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 4 });

/** Text of a numeric input: raw while focused, digits grouped with U+202F otherwise. */
export function afficherNombre(valeur: unknown, type: TypeChamp, enSaisie = false): string {
  if (valeur === undefined || valeur === null || valeur === '') return '';
  if (enSaisie) return String(valeur);
  const n = Number(sansEspaces(String(valeur)));
  if (!Number.isFinite(n)) return String(valeur);
  if (type === 'decimal') return formatDecimal.format(n).replace(/[\u00a0\u202f\s]/g, NNBSP);
  const entier = Math.trunc(Math.abs(n));
  return (n < 0 ? '-' : '') + grouperChiffres(String(entier), NNBSP);
}

// --------------------------------------------------------------------------------- field presentation

export interface PresentationChamp {
  label: string;
  labelComplet: string;
  placeholder: string;
  hint: string;
  tooltip: string;
  largeurEmEstimee: number;
  compatibleDemiColonne: boolean;
}

/** Whole-label patterns of long labels with their fixed short form (none of the catalogue's matches). */
const LIBELLES_CONNUS: readonly (readonly [RegExp, string])[] = [
  [/^num[ée]ro\s+d['’]identification\s+fiscale$/i, 'NIF'],
  [/^registre\s+du\s+commerce\s+et\s+du\s+cr[ée]dit\s+mobilier$/i, 'RCCM'],
];

// Word boundaries in these rules are ASCII ones: an accented letter counts as a non-word character.
const REECRITURES: readonly (readonly [RegExp, string])[] = [
  [/\s*\([^)]*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)[^)]*\)/gi, ''],
  [/\s*\([^)]*\)/g, ''],
  [/\bNum[ée]ro\s+d['’]/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+la\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+du\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+/gi, 'N° '],
  [/\bDate\s+d['’]expiration\s+(?:de\s+l['’]|de\s+la\s+|du\s+)?/gi, 'Fin '],
  [/\bDate\s+de\s+mise\s+en\s+/gi, 'Date '],
  [/\bDate\s+pr[ée]vue\s+de\s+/gi, 'Date '],
  [/\bMontant\s+total\s+/gi, 'Total '],
  [/\bMontant\s+restant\s+[àa]\s+/gi, 'Reste à '],
  [/\bMontant\s+du\s+/gi, ''],
  [/\bMontant\s+de\s+la\s+/gi, ''],
  [/\bMontant\s+des\s+/gi, ''],
  [/\bQuantit[ée]\s+totale\s+/gi, 'Qté '],
  [/\bNombre\s+total\s+de\s+/gi, 'Nb '],
  [/\bNombre\s+de\s+/gi, 'Nb '],
  [/\bR[ée]f[ée]rence\s+(?:du\s+|de\s+la\s+|d['’])?/gi, 'Réf. '],
  [/\br[ée]capitulative\s+/gi, ''],
  [/\bd[ée]ductibles\s+admises\b/gi, 'déductibles'],
  [/\br[ée]elle\s+du\s+/gi, ''],
  [/\bcalcul[ée]e?\b/gi, ''],
  [/\bactuellement\s+/gi, ''],
  [/\bconcern[ée]e?s?\b/gi, ''],
  [/\bofficielle?\b/gi, ''],
  [/\bconstat[ée]e?s?\b/gi, ''],
  [/\benregistr[ée]e?s?\b/gi, ''],
  [/\s{2,}/g, ' '],
];

const GROUPE_DEVISE = /\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)\s*\)/gi;
const MOT_DEVISE = /(?:^|[^A-Za-z0-9_])(?:FCFA|XAF|XOF|CDF|F\s*CFA)(?![A-Za-z0-9_])/i;
const MOT_DE_LIAISON = /\s+(?:de|du|des|la|le|les|d'|l'|et|ou|en|à|pour)$/i;
const CLE_TELEPHONE = /telephone|tel|whatsapp/i;

function majusculeInitiale(texte: string): string {
  return texte.charAt(0).toUpperCase() + texte.slice(1);
}

function echapper(texte: string): string {
  return texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function libelleCourt(base: string, labelComplet: string): string {
  for (const [motif, court] of LIBELLES_CONNUS) {
    if (motif.test(base) || motif.test(labelComplet)) return court;
  }
  let r = base;
  for (const [motif, remplacement] of REECRITURES) r = r.replace(motif, remplacement);
  if (/[,;:]/.test(r) && r.length > 24) r = r.replace(/\s*[,;:].*$/s, '');
  r = majusculeInitiale(r.trim());
  if (r.length > 22) {
    let courant = '';
    for (const mot of r.split(/\s+/).filter((m) => m !== '')) {
      const suivant = courant === '' ? mot : `${courant} ${mot}`;
      if (suivant.length > 22 && courant.length >= 6) break;
      courant = suivant;
    }
    if (courant.length >= 5) r = courant.replace(MOT_DE_LIAISON, '');
  }
  return r === '' ? base : r;
}

const LARGEURS_EM: readonly (readonly [RegExp, number])[] = [
  [/[MW@#%]/, 0.92],
  [/[A-ZÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ]/, 0.68],
  [/[mw]/, 0.78],
  [/[ilI1!.,;:'’|()[\] ]/, 0.32],
  [/[frtj\-/]/, 0.42],
];

/** Estimated width of a text in em, character by character. */
export function largeurTexteEm(texte: string): number {
  let total = 0;
  for (const c of texte) total += LARGEURS_EM.find(([motif]) => motif.test(c))?.[1] ?? 0.56;
  return Math.round(total * 100) / 100;
}

/** Label, placeholder, help text and tooltip of a field, derived from its definition. */
export function presentationChamp(
  champ: DefinitionChamp,
  devise: string = DEVISE_PAR_DEFAUT,
): PresentationChamp {
  const labelComplet = (champ.libelle || champ.cle).trim();
  const parenthese = (/\(([^)]*)\)/.exec(labelComplet)?.[1] ?? '').trim();
  const nommeDevise = MOT_DEVISE.test(labelComplet);
  const base = labelComplet.replace(GROUPE_DEVISE, '').trim();
  const court = libelleCourt(base, labelComplet);
  const montantLike =
    champ.type === 'montant' ||
    (champ.type === 'calcule' &&
      (nommeDevise || /montant|solde|total|part_|reste|arriere|avance|cout|prix/i.test(champ.cle)) &&
      !/moyenne|pct|pourcent/i.test(champ.cle));

  let label = court;
  if (devise !== '') label = label.replace(new RegExp(`\\s*\\(${echapper(devise)}\\)`, 'g'), '');
  label = label
    .replace(GROUPE_DEVISE, '')
    .replace(/\s*\([^)]*(?:FCFA|XAF|XOF|CDF)[^)]*\)/g, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
  if (montantLike) label = `${label} (${devise || DEVISE_PAR_DEFAUT})`;

  const largeurEmEstimee = largeurTexteEm(champ.obligatoire ? `${label} *` : label);
  const typeDemi =
    ['date', 'montant', 'entier', 'decimal', 'calcule', 'statut'].includes(champ.type) ||
    (champ.type === 'select' && (champ.options ?? []).every((o) => o.length <= 20)) ||
    (champ.type === 'texte' && champ.court === true && !champ.reference);
  const compatibleDemiColonne =
    typeDemi && !champ.reference && champ.type !== 'textarea' && largeurEmEstimee <= 8.6;

  const courtMinuscule = court.toLowerCase();
  let placeholder: string;
  if (champ.type === 'montant') placeholder = 'Ex. 25 000';
  else if (champ.type === 'entier') placeholder = 'Ex. 1';
  else if (champ.type === 'decimal') placeholder = 'Ex. 10,5';
  else if (CLE_TELEPHONE.test(champ.cle)) placeholder = 'Ex. +242 06 123 45 67';
  else if (champ.type === 'textarea') placeholder = 'Précisions ou notes (facultatif)';
  else placeholder = `Saisir ${courtMinuscule}`;

  let hint: string;
  if (parenthese !== '' && !/^(fcfa|xaf|xof|cdf|auto)$/i.test(parenthese))
    hint = majusculeInitiale(parenthese);
  else if (champ.type === 'montant') hint = 'Chiffres uniquement (espaces auto)';
  else if (champ.type === 'calcule') hint = 'Calcul automatique en temps réel';
  else if (champ.type === 'select' || champ.type === 'statut') hint = 'Choisir une option';
  else if (champ.type === 'textarea') hint = 'Notes facultatives';
  else hint = `Renseigner : ${courtMinuscule}`;

  return {
    label,
    labelComplet,
    placeholder,
    hint,
    tooltip: `${labelComplet} — ${hint}`,
    largeurEmEstimee,
    compatibleDemiColonne,
  };
}

// -------------------------------------------------------------------------------------------- checks

function estVide(valeur: unknown): boolean {
  return valeur === undefined || valeur === null || String(valeur).trim() === '';
}

/** Whether a field holds a number typed by the user. */
export function estTypeNombre(type: TypeChamp): boolean {
  return type === 'entier' || type === 'decimal' || type === 'montant';
}

/**
 * The save check of the form: one message per field at most, keyed by field key. A choice outside a
 * field's list is accepted when it is the value `stockees` holds (the record as it was opened): a
 * cancelled line stays "Annulée" when it is saved again.
 */
export function validerChamps(
  module: DefinitionModule,
  valeurs: ValeursFiche,
  stockees: ValeursFiche = {},
): Record<string, string> {
  const messages: Record<string, string> = {};
  for (const champ of module.champs) {
    if (champ.afficheSi && !champ.afficheSi(valeurs)) continue;
    const valeur = valeurs[champ.cle];
    if (champ.obligatoire && estVide(valeur)) {
      messages[champ.cle] = `Le champ « ${champ.libelle} » est obligatoire.`;
    } else if (champ.type === 'date' && !estVide(valeur)) {
      const r = validerDate(String(valeur));
      if (!r.valide) messages[champ.cle] = r.erreur!;
    } else if (estTypeNombre(champ.type) && !estVide(valeur)) {
      if (!Number.isFinite(Number(valeur)))
        messages[champ.cle] = `Le champ « ${champ.libelle} » attend un nombre.`;
      else if (champ.type !== 'decimal' && Number(valeur) < 0)
        messages[champ.cle] = `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
    } else if ((champ.type === 'select' || champ.type === 'statut') && champ.options && !estVide(valeur)) {
      if (!champ.options.includes(String(valeur)) && valeur !== stockees[champ.cle])
        messages[champ.cle] = `« ${String(valeur)} » n'est pas un choix du champ « ${champ.libelle} ».`;
    }
  }
  return messages;
}

export type CouleurStatut = 'vert' | 'orange' | 'rouge' | 'gris' | '';

const COULEURS: readonly (readonly [Exclude<CouleurStatut, ''>, readonly string[]])[] = [
  ['vert', ['pay', 'valid', 'term', 'actif', 'service', 'confirm']],
  ['orange', ['attent', 'cours', 'bas', 'planif', 'garage', 'suivi']],
  ['rouge', ['annul', 'rejet', 'retard', 'suspend']],
  ['gris', ['archiv']],
];

/** The colour class of a status badge. */
export function couleurStatut(valeur: unknown): CouleurStatut {
  const v = String(valeur ?? '').toLowerCase();
  return COULEURS.find(([, morceaux]) => morceaux.some((m) => v.includes(m)))?.[0] ?? '';
}

const CLES_AFFICHAGE = [
  'numero_evenement',
  'numero_contrat',
  'immatriculation',
  'nom_complet',
  'designation',
  'libelle',
  'numero_dossier',
  'code_client',
  'code_produit',
  'reference_article',
  'numero',
  'id',
] as const;

/** The value that names a record in suggestion lists, menus and messages. */
export function cleAffichage(fiche: ValeursFiche): string {
  for (const cle of CLES_AFFICHAGE) {
    const v = fiche[cle];
    if (v !== undefined && v !== null && String(v).trim() !== '') return String(v).trim();
  }
  return '';
}

/** A stored value as plain text (absent as empty). */
export function texteValeur(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

/** The classes of a status badge: the default (blue) badge, or its colour variant. */
export function classeBadge(valeur: unknown): string {
  const couleur = couleurStatut(valeur);
  return couleur ? `kalumo-badge kalumo-badge-${couleur}` : 'kalumo-badge';
}
