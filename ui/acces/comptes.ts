// Account operations on the main device: owner creation, collaborator creation, revoke and restore.
// Each write is its own operation, in the order given; a failure stops the sequence where it happened.
import { ecrireUn, ecrireValeur, lireTout } from '../core/base';
import { ajouterJournal } from '../core/journal';
import { maintenantIso, nouvelUuid } from '../core/temps';
import type { Structure } from '../cadre/structure';
import { validerCollaborateur, type Resultat, type SaisieCollaborateur } from './regles';
import type { Compte, RoleCollaborateur } from './roles';
import { genererSel, hacherSecret, ITERATIONS_PBKDF2 } from './secret';

/** All accounts, in `id` order (the store's key order). */
export function lireComptes(): Promise<Compte[]> {
  return lireTout<Compte>('comptes');
}

/** Creates the owner's account and the first settings record, then journals the initialisation. */
export async function creerProprietaire(
  identifiant: string,
  pin: string,
  structure: Structure,
  iterations = ITERATIONS_PBKDF2,
): Promise<Compte> {
  const sel_hex = genererSel();
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: structure.signataireNom || identifiant,
    role: 'proprietaire',
    sel_hex,
    pin_hash_hex: await hacherSecret(pin, sel_hex, iterations),
    actif: true,
    cree_le: maintenantIso(),
  };
  await ecrireUn('comptes', compte);
  await ecrireValeur('parametres', 'structure', structure);
  await ajouterJournal(identifiant, 'INITIALISATION', 'appareil_maitre', structure.nomOrganisme);
  return compte;
}

export interface DemandeCollaborateur extends SaisieCollaborateur {
  role: RoleCollaborateur;
  telephone: string;
}

/** Checks the form, hashes the PIN and the password with one new salt, stores the account, journals it. */
export async function creerCollaborateur(
  demande: DemandeCollaborateur,
  comptes: readonly Compte[],
  utilisateur: string,
  iterations = ITERATIONS_PBKDF2,
): Promise<Resultat<{ compte: Compte }>> {
  const verifie = validerCollaborateur(demande, comptes);
  if (!verifie.ok) return verifie;
  const sel_hex = genererSel();
  const [pin_hash_hex, mot_de_passe_hash_hex] = await Promise.all([
    hacherSecret(demande.pin, sel_hex, iterations),
    hacherSecret(demande.motDePasse, sel_hex, iterations),
  ]);
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant: verifie.identifiant,
    nom_affiche: verifie.identifiant,
    nom_complet: verifie.nomComplet,
    role: demande.role,
    sel_hex,
    pin_hash_hex,
    mot_de_passe_hash_hex,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: demande.telephone.trim(),
    cree_le: maintenantIso(),
  };
  await ecrireUn('comptes', compte);
  await ajouterJournal(utilisateur, 'AJOUT_COLLABORATEUR', compte.identifiant, compte.role);
  return { ok: true, compte };
}

/** Revokes an active collaborator or gives a revoked one its access back; the owner is left alone. */
export async function basculerActivationCompte(
  compte: Compte,
  utilisateur: string,
): Promise<Resultat<{ compte: Compte; message: string }>> {
  if (compte.role === 'proprietaire') return { ok: false, message: '' };
  const modifie: Compte = { ...compte, actif: !compte.actif };
  await ecrireUn('comptes', modifie);
  await ajouterJournal(
    utilisateur,
    modifie.actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
    compte.identifiant,
    compte.role,
  );
  return {
    ok: true,
    compte: modifie,
    message: modifie.actif
      ? `Compte ${compte.identifiant} réactivé.`
      : `Accès de ${compte.identifiant} révoqué immédiatement.`,
  };
}
