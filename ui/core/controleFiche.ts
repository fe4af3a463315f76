// What a record may hold when it is written, whoever sent it (form, phone, package, conflict choice,
// backup, CSV): each field a value of the type its catalogue field declares, texts of bounded length,
// a few plain extra values at most, and the computed fields worked out here from the others. Pure.
import { evaluerCalcules, type DefinitionChamp, type DefinitionModule, type ValeursFiche } from './catalogue';
import { validerDate } from './dates';
import { echec, reussite, type Resultat } from './resultat';

/** The envelope of a record; everything else is its business content. */
export const CHAMPS_ENVELOPPE = [
  'id',
  'op_uuid',
  'version_enregistrement',
  'cree_le',
  'modifie_le',
  'est_exemple',
  'est_formation',
] as const;

const ENVELOPPE: ReadonlySet<string> = new Set(CHAMPS_ENVELOPPE);

/** Longest text of a one-line field (names, numbers, choices, references). */
export const TAILLE_MAX_TEXTE = 1000;
/** Longest text of a notes field, and of a value the catalogue does not name. */
export const TAILLE_MAX_NOTE = 10000;
/** Values a record may carry beyond its fields and envelope (extra fields of the restaurant's day). */
export const MAX_VALEURS_SUPPLEMENTAIRES = 32;

const vide = (v: unknown) => v === undefined || v === null || v === '';

function texteBorne(v: unknown, max: number): string | null {
  if (typeof v !== 'string') return 'un texte est attendu';
  return v.length > max ? `texte trop long (${max} caractères au plus)` : null;
}

/** Why a value does not fit its field, or null when it does (an empty value always fits). */
export function raisonValeur(champ: DefinitionChamp, v: unknown): string | null {
  if (vide(v) || champ.type === 'calcule') return null;
  switch (champ.type) {
    case 'entier':
    case 'montant':
      return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0
        ? null
        : 'un nombre entier positif est attendu';
    case 'decimal':
      return typeof v === 'number' && Number.isFinite(v) ? null : 'un nombre est attendu';
    case 'date':
      return typeof v === 'string' && validerDate(v).valide ? null : 'une date JJ/MM/AAAA est attendue';
    case 'booleen':
      return typeof v === 'boolean' ? null : 'oui ou non est attendu';
    case 'textarea':
      return texteBorne(v, TAILLE_MAX_NOTE);
    default:
      return texteBorne(v, TAILLE_MAX_TEXTE);
  }
}

function raisonEnveloppe(cle: string, v: unknown): string | null {
  if (cle === 'est_exemple' || cle === 'est_formation')
    return v === undefined || typeof v === 'boolean' ? null : 'oui ou non est attendu';
  if (cle === 'version_enregistrement')
    return v === undefined || (typeof v === 'number' && Number.isSafeInteger(v) && v >= 0)
      ? null
      : 'un nombre entier positif est attendu';
  if (cle === 'id')
    return typeof v === 'string' && v !== '' ? texteBorne(v, 200) : 'un identifiant est attendu';
  return v === undefined ? null : texteBorne(v, 200);
}

function raisonSupplementaire(v: unknown): string | null {
  if (v === null || typeof v === 'boolean') return null;
  if (typeof v === 'number') return Number.isFinite(v) ? null : 'un nombre est attendu';
  return typeof v === 'string' ? texteBorne(v, TAILLE_MAX_NOTE) : 'une valeur simple est attendue';
}

/**
 * Checks a whole record against its module's fields and gives it back with its computed fields
 * worked out again; a value that does not fit is refused with a French message naming the field.
 */
export function controlerFiche(module: DefinitionModule, fiche: ValeursFiche): Resultat<ValeursFiche> {
  const champs = new Map(module.champs.map((c) => [c.cle, c]));
  let supplementaires = 0;
  for (const [cle, v] of Object.entries(fiche)) {
    const champ = champs.get(cle);
    let raison: string | null;
    if (champ) raison = raisonValeur(champ, v);
    else if (ENVELOPPE.has(cle)) raison = raisonEnveloppe(cle, v);
    else {
      supplementaires += 1;
      raison =
        supplementaires > MAX_VALEURS_SUPPLEMENTAIRES
          ? 'trop de valeurs hors des champs'
          : raisonSupplementaire(v);
    }
    if (raison !== null) return echec(`Fiche refusée : « ${champ?.libelle ?? cle} » : ${raison}.`);
  }
  return reussite(evaluerCalcules(module, fiche));
}
