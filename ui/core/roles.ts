// Accounts and what each role may do. Pure: the screens and the collaboration code import it.

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

/** Roles an owner may give to a collaborator; "proprietaire" is never one of them. */
export const ROLES_COLLABORATEUR = ['gestionnaire', 'operateur', 'lecteur'] as const;
export type RoleCollaborateur = (typeof ROLES_COLLABORATEUR)[number];

/** An account of the store "comptes". Secrets are kept only as salted PBKDF2 hashes. */
export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
}

export interface PermissionsRole {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

const AUCUNE: PermissionsRole = Object.freeze({
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
});

const PERMISSIONS: Readonly<Record<string, PermissionsRole>> = Object.freeze({
  proprietaire: Object.freeze({
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: true,
    peutGererParametres: true,
    peutVoirAudit: true,
  }),
  gestionnaire: Object.freeze({ ...AUCUNE, peutEcrire: true, peutSupprimer: true, peutVoirAudit: true }),
  operateur: Object.freeze({ ...AUCUNE, peutEcrire: true }),
});

/** The permissions of a role; any unknown text (and "lecteur") gives none. */
export function permissionsRole(role: string | null | undefined): PermissionsRole {
  return (role && Object.hasOwn(PERMISSIONS, role) ? PERMISSIONS[role] : undefined) ?? AUCUNE;
}

const LIBELLES: Readonly<Record<string, string>> = Object.freeze({
  proprietaire: 'Propriétaire',
  gestionnaire: 'Gestionnaire',
  operateur: 'Opérateur',
});

export function libelleRole(role: string | null | undefined): string {
  return (role && Object.hasOwn(LIBELLES, role) ? LIBELLES[role] : undefined) ?? 'Lecteur';
}

/** Choices of the role list of the collaborator form, in order. */
export const CHOIX_ROLES: readonly { valeur: RoleCollaborateur; libelle: string }[] = [
  { valeur: 'gestionnaire', libelle: 'Gestionnaire (écriture + suppression + audit)' },
  { valeur: 'operateur', libelle: 'Opérateur (saisie, sans suppression)' },
  { valeur: 'lecteur', libelle: 'Lecteur (consultation seule)' },
];

export function estRoleCollaborateur(role: string): role is RoleCollaborateur {
  return (ROLES_COLLABORATEUR as readonly string[]).includes(role);
}
