// The company profile printed on every official document, and the supported countries. Pure.
import { verifierImage } from './images';

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  /** The restaurant's address, phone and tax number, at the head of its receipts. */
  adresse: string;
  telephone: string;
  numeroFiscal: string;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}

export interface Pays {
  nom: string;
  code: string;
  indicatif: string;
  devise: string;
  deviseAffichee: string;
}

export const listePays: readonly Pays[] = Object.freeze(
  [
    ['Cameroun', 'CM', '+237', 'XAF', 'FCFA'],
    ['République centrafricaine', 'CF', '+236', 'XAF', 'FCFA'],
    ['République du Congo', 'CG', '+242', 'XAF', 'FCFA'],
    ['Gabon', 'GA', '+241', 'XAF', 'FCFA'],
    ['Tchad', 'TD', '+235', 'XAF', 'FCFA'],
    ['Bénin', 'BJ', '+229', 'XOF', 'FCFA'],
    ['Burkina Faso', 'BF', '+226', 'XOF', 'FCFA'],
    ["Côte d'Ivoire", 'CI', '+225', 'XOF', 'FCFA'],
    ['Mali', 'ML', '+223', 'XOF', 'FCFA'],
    ['Niger', 'NE', '+227', 'XOF', 'FCFA'],
    ['Sénégal', 'SN', '+221', 'XOF', 'FCFA'],
    ['Togo', 'TG', '+228', 'XOF', 'FCFA'],
    ['République démocratique du Congo', 'CD', '+243', 'CDF', 'CDF'],
  ].map(([nom, code, indicatif, devise, deviseAffichee]) =>
    Object.freeze({
      nom: nom!,
      code: code!,
      indicatif: indicatif!,
      devise: devise!,
      deviseAffichee: deviseAffichee!,
    }),
  ),
);

const PAYS_PAR_DEFAUT = listePays.find((p) => p.code === 'CG')!;

/** The country of that code; "République du Congo" for an unknown code. */
export function paysParCode(code: string | null | undefined): Pays {
  return listePays.find((p) => p.code === code) ?? PAYS_PAR_DEFAUT;
}

/** How a country reads in choice lists. */
export function libellePays(pays: Pays): string {
  return `${pays.nom} (${pays.indicatif} — ${pays.deviseAffichee})`;
}

/** The header mentions of a country: its name, then its currency. */
export function mentionsPays(pays: Pays): string {
  return `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`;
}

export const structureParDefaut: Readonly<Structure> = Object.freeze({
  nomOrganisme: 'Mon Entreprise',
  niveaux: [],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: mentionsPays(PAYS_PAR_DEFAUT),
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
  adresse: '',
  telephone: '',
  numeroFiscal: '',
});

/** The restaurant's contact details, in the order of the settings form and of a receipt's head. */
export const COORDONNEES: readonly { cle: 'adresse' | 'telephone' | 'numeroFiscal'; libelle: string }[] = [
  { cle: 'adresse', libelle: 'Adresse' },
  { cle: 'telephone', libelle: 'Téléphone' },
  { cle: 'numeroFiscal', libelle: "N° d'identification fiscale" },
];

/** The three images of the profile, with the words of their refusal. */
export const IMAGES_STRUCTURE: readonly {
  cle: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
  refus: string;
}[] = [
  { cle: 'logoDataUrl', refus: 'Logo refusé' },
  { cle: 'signatureDataUrl', refus: 'Signature refusée' },
  { cle: 'cachetDataUrl', refus: 'Cachet refusé' },
];

/** "Logo refusé : ce fichier n'est pas une image PNG, JPEG ou WebP." */
export function refusImage(cle: (typeof IMAGES_STRUCTURE)[number]['cle'], raison: string): string {
  const { refus } = IMAGES_STRUCTURE.find((i) => i.cle === cle)!;
  return `${refus} : ${raison.charAt(0).toLowerCase()}${raison.slice(1)}`;
}

const CLES_IMAGES: ReadonlySet<string> = new Set(IMAGES_STRUCTURE.map((i) => i.cle));
const CLES_COORDONNEES: ReadonlySet<string> = new Set(COORDONNEES.map((c) => c.cle));

/**
 * The record in use: the defaults overlaid with a stored or received record (non-objects are
 * ignored). An image that is not one (a restored backup, a record stored before images were checked, a
 * received snapshot) is left out, so that no screen or document ever shows it; a contact detail that
 * is not a text is empty.
 */
export function completerStructure(stockee: unknown): Structure {
  const base: Structure = { ...structureParDefaut, niveaux: [] };
  if (typeof stockee !== 'object' || stockee === null || Array.isArray(stockee)) return base;
  const entrees = Object.entries({ ...base, ...(stockee as Partial<Structure>) });
  return Object.fromEntries(
    entrees
      .filter(([cle, valeur]) => !CLES_IMAGES.has(cle) || verifierImage(valeur).ok)
      .map(([cle, valeur]) => [cle, CLES_COORDONNEES.has(cle) && typeof valeur !== 'string' ? '' : valeur]),
  ) as unknown as Structure;
}

/** Choosing a country sets its code, its currency and the header mentions (hand-written ones are replaced). */
export function choisirPays(structure: Structure, code: string): Structure {
  const pays = paysParCode(code);
  return {
    ...structure,
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: mentionsPays(pays),
  };
}

/** The "parametres" entry that holds the settings record. */
export const CLE_STRUCTURE = 'structure';

/** The required fields of the settings form, by key, with their labels. */
const CHAMPS_OBLIGATOIRES: readonly { cle: 'nomOrganisme'; libelle: string }[] = [
  { cle: 'nomOrganisme', libelle: 'Entreprise' },
];

/**
 * The save check of the settings, as a form's: one message per field at most, keyed by field key.
 * Each image present must be a PNG, JPEG or WebP image (`verifierImage`), whatever brought it.
 */
export function erreursStructure(structure: Structure): Partial<Record<keyof Structure, string>> {
  const erreurs: Partial<Record<keyof Structure, string>> = {};
  for (const { cle, libelle } of CHAMPS_OBLIGATOIRES) {
    const valeur: unknown = structure[cle];
    if (typeof valeur !== 'string' || valeur.trim() === '')
      erreurs[cle] = `Le champ « ${libelle} » est obligatoire.`;
  }
  for (const { cle } of IMAGES_STRUCTURE) {
    if (structure[cle] === undefined) continue;
    const image = verifierImage(structure[cle]);
    if (!image.ok) erreurs[cle] = refusImage(cle, image.message);
  }
  return erreurs;
}

/** The first message of the save check, or null when the record may be stored. */
export function validerStructure(structure: Structure): string | null {
  return Object.values(erreursStructure(structure))[0] ?? null;
}
