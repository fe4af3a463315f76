// Pure checks of the access screens: PIN input, first-run wizard, collaborator form, login attempt.
import { paysParCode, mentionsPays, structureParDefaut, type Structure } from '../core/structure';
import { echec, reussite, type Resultat } from '../core/resultat';
import type { Compte } from '../core/roles';

/** What a PIN input keeps of the typed text: its digits, at most six. */
export function garderChiffresPin(saisie: string): string {
  return saisie.replace(/\D/g, '').slice(0, 6);
}

export const PINS_DIFFERENTS = 'Les deux codes PIN saisis ne sont pas identiques.';

export function estPinValide(pin: string): boolean {
  return /^\d{6}$/.test(pin);
}

/** The fields of the first-run wizard (its draft holds all of them but the PIN). */
export interface ChampsAssistant {
  etape: 1 | 2;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const ASSISTANT_INITIAL: ChampsAssistant = Object.freeze({
  etape: 1,
  identifiant: 'proprietaire',
  nomOrganisme: '',
  paysCode: 'CG',
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
});

/** Reads a stored draft: each value only when it has the expected type; the rest keeps its default. */
export function lireBrouillonAssistant(texte: string | null): ChampsAssistant {
  const champs: ChampsAssistant = { ...ASSISTANT_INITIAL };
  if (!texte) return champs;
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return champs;
  }
  if (typeof brut !== 'object' || brut === null) return champs;
  const b = brut as Record<string, unknown>;
  if (b.etape === 1 || b.etape === 2) champs.etape = b.etape;
  for (const cle of [
    'identifiant',
    'nomOrganisme',
    'paysCode',
    'villeSignature',
    'signataireNom',
    'signataireFonction',
  ] as const) {
    const v = b[cle];
    if (typeof v === 'string') champs[cle] = v;
  }
  return champs;
}

/** Checks the wizard and builds the initial settings record. */
export function terminerAssistant(
  champs: ChampsAssistant,
  pin: string,
  confirmation: string,
): Resultat<{ identifiant: string; structure: Structure }> {
  const identifiant = champs.identifiant.trim();
  if (identifiant === '') return echec("L'identifiant Propriétaire est obligatoire.");
  if (!estPinValide(pin)) return echec('Le code PIN doit comporter exactement 6 chiffres.');
  // A PIN mistyped once would lock the owner out for good: it is typed twice.
  if (confirmation !== pin) return echec(PINS_DIFFERENTS);
  const pays = paysParCode(champs.paysCode);
  const structure: Structure = {
    ...structureParDefaut,
    nomOrganisme: champs.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: mentionsPays(pays),
    villeSignature: champs.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: champs.signataireNom.trim(),
    signataireFonction: champs.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
  return reussite({ identifiant, structure });
}

export interface SaisieCollaborateur {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  /** The PIN typed a second time. */
  confirmationPin: string;
}

/** Checks the collaborator form against the existing accounts; the identifier comes back normalised. */
export function validerCollaborateur(
  saisie: SaisieCollaborateur,
  comptes: readonly Pick<Compte, 'identifiant'>[],
): Resultat<{ identifiant: string; nomComplet: string }> {
  const nomComplet = saisie.nomComplet.trim();
  const identifiant = saisie.identifiant.trim().toLowerCase();
  if (nomComplet === '' || identifiant === '' || saisie.motDePasse.length < 6 || !estPinValide(saisie.pin)) {
    return echec(
      "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
    );
  }
  if (saisie.confirmationPin !== saisie.pin) return echec(PINS_DIFFERENTS);
  if (comptes.some((c) => c.identifiant.trim().toLowerCase() === identifiant)) {
    return echec('Cet identifiant existe déjà sur cet appareil.');
  }
  return reussite({ identifiant, nomComplet });
}

/**
 * The checks of a login attempt that need no hash, in order. On success the caller still compares
 * the PIN's hash with the account's.
 */
export function preparerConnexion(
  identifiantSaisi: string,
  pin: string,
  comptes: readonly Compte[],
): Resultat<Compte> {
  const identifiant = identifiantSaisi.trim().toLowerCase();
  if (identifiant === '') return echec('Sélectionnez ou saisissez votre identifiant.');
  if (!estPinValide(pin)) return echec('Saisissez votre code PIN personnel à 6 chiffres.');
  const compte = comptes.find((c) => c.identifiant.trim().toLowerCase() === identifiant);
  if (!compte) return echec('Identifiant introuvable sur cet appareil.');
  if (!compte.actif) return echec('Ce compte a été révoqué par le Propriétaire.');
  return reussite(compte);
}

export const MESSAGE_PIN_INCORRECT = 'Code PIN incorrect. Veuillez réessayer.';

/** The status text beside the six dots of the login screen. */
export function statutPin(nombreChiffres: number, verification: boolean): string {
  if (verification) return 'Vérification sécurisée…';
  if (nombreChiffres <= 0) return 'Saisissez vos 6 chiffres';
  if (nombreChiffres >= 6) return 'PIN complet — prêt à déverrouiller';
  return `${nombreChiffres} / 6 chiffres saisis`;
}
