// Preparing the account operations of the main device: the checks of the forms and the hashing of
// the secrets happen here, before the operation; the operation (`core/operations.ts`) checks the
// role, writes the account and its journal entry in one transaction and refuses a duplicate.
import type { Invitation, Operation } from '../core/operations';
import { echec, reussite, type Resultat } from '../core/resultat';
import type { Compte, RoleCollaborateur } from '../core/roles';
import type { Structure } from '../core/structure';
import { maintenantIso, nouvelUuid } from '../core/temps';
import { validerCollaborateur, type SaisieCollaborateur } from './regles';
import { genererSel, hacherSecret, ITERATIONS_PBKDF2 } from './secret';

const HACHAGE_IMPOSSIBLE = 'Protection du code secret impossible sur cet appareil : compte non créé.';

/** The secret's hash, or null when the platform's cryptography fails. */
async function hacher(secret: string, sel: string, iterations: number): Promise<string | null> {
  try {
    return await hacherSecret(secret, sel, iterations);
  } catch {
    return null;
  }
}

/** The owner's account and the first settings record, ready to be created together. */
export async function preparerProprietaire(
  identifiant: string,
  pin: string,
  structure: Structure,
  iterations = ITERATIONS_PBKDF2,
): Promise<Resultat<Operation<'proprietaire.creer'>>> {
  const sel_hex = genererSel();
  const pin_hash_hex = await hacher(pin, sel_hex, iterations);
  if (pin_hash_hex === null) return echec(HACHAGE_IMPOSSIBLE);
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: structure.signataireNom || identifiant,
    role: 'proprietaire',
    sel_hex,
    pin_hash_hex,
    actif: true,
    cree_le: maintenantIso(),
  };
  return reussite({ type: 'proprietaire.creer', compte, structure });
}

export interface DemandeCollaborateur extends SaisieCollaborateur {
  role: RoleCollaborateur;
  telephone: string;
}

/** Checks the form, then hashes the PIN and the password with one new salt. */
export async function preparerCollaborateur(
  demande: DemandeCollaborateur,
  comptes: readonly Compte[],
  iterations = ITERATIONS_PBKDF2,
  invitation?: Invitation,
): Promise<Resultat<Operation<'compte.creer'>>> {
  const verifie = validerCollaborateur(demande, comptes);
  if (!verifie.ok) return echec(verifie.message);
  const { identifiant, nomComplet } = verifie.valeur;
  const sel_hex = genererSel();
  const [pin_hash_hex, mot_de_passe_hash_hex] = await Promise.all([
    hacher(demande.pin, sel_hex, iterations),
    hacher(demande.motDePasse, sel_hex, iterations),
  ]);
  if (pin_hash_hex === null || mot_de_passe_hash_hex === null) return echec(HACHAGE_IMPOSSIBLE);
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nomComplet,
    role: demande.role,
    sel_hex,
    pin_hash_hex,
    mot_de_passe_hash_hex,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: demande.telephone.trim(),
    cree_le: maintenantIso(),
  };
  return reussite({ type: 'compte.creer', compte, ...(invitation ? { invitation } : {}) });
}

/** The message shown once access was revoked or given back. */
export function messageActivation(compte: Compte): string {
  return compte.actif
    ? `Compte ${compte.identifiant} réactivé.`
    : `Accès de ${compte.identifiant} révoqué immédiatement.`;
}
