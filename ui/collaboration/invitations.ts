// Invitations of the team: the six-digit code, the link a phone opens, its check on the main device
// and the WhatsApp text that carries it.

export type StatutInvitation = 'active' | 'reservee' | 'consommee' | 'expiree' | 'annulee';

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: StatutInvitation;
}

/** Lifetime of an invitation. */
export const DUREE_INVITATION_MS = 15 * 60 * 1000;
/** Invitations kept in the list, newest first. */
export const MAX_INVITATIONS = 30;
export const CLE_INVITATIONS = 'invitations_equipe';
export const CHEMIN_REJOINDRE = '/rejoindre-equipe';

/** Six digits from the platform's random source; "000000" is a valid code. */
export function genererCodeInvitation(aleatoire: () => number = entierAleatoire): string {
  return String(aleatoire() % 1_000_000).padStart(6, '0');
}

function entierAleatoire(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0]!;
}

/** Digits only, at most six: "1234ab56" gives "123456". */
export function garderChiffresCode(saisie: string): string {
  return saisie.replace(/\D/g, '').slice(0, 6);
}

/** The link a phone opens: the base address without trailing "/" + the join path + the code. */
export function lienInvitation(base: string, code: string): string {
  return `${base.replace(/\/+$/, '')}${CHEMIN_REJOINDRE}?invite=${code}`;
}

/** Where invitations point: the sharing server's address when it runs, else this page's origin. */
export function adresseBaseCollaboration(urlBase: string, actif: boolean, origine: string): string {
  return actif && urlBase !== '' ? urlBase : origine;
}

export interface CompteInvite {
  id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp?: string;
}

export function creerInvitation(
  compte: CompteInvite,
  base: string,
  maintenant: Date = new Date(),
  code: string = genererCodeInvitation(),
): Invitation {
  const expiration = maintenant.getTime() + DUREE_INVITATION_MS;
  return {
    code,
    collaborateur_id: compte.id,
    identifiant: compte.identifiant,
    nom_complet: compte.nom_complet,
    telephone_whatsapp: compte.telephone_whatsapp ?? '',
    lien_local: lienInvitation(base, code),
    cree_le: maintenant.toISOString(),
    expire_le: new Date(expiration).toISOString(),
    expire_le_ms: expiration,
    statut: 'active',
  };
}

/** The list with the new invitation first, at most MAX_INVITATIONS entries. */
export function ajouterInvitation(liste: readonly Invitation[], invitation: Invitation): Invitation[] {
  return [invitation, ...liste].slice(0, MAX_INVITATIONS);
}

/** Null when the invitation may be used with this code, else the reason it may not. */
export function validerInvitation(invitation: Invitation, code: string, maintenant: Date): string | null {
  if (invitation.statut === 'annulee') return 'Cette invitation a été annulée.';
  if (invitation.statut === 'consommee') return 'Cette invitation a déjà été utilisée.';
  if (maintenant.getTime() > instantExpiration(invitation))
    return 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.';
  if (invitation.code !== code.trim()) return "Code d'invitation incorrect.";
  return null;
}

/** The expiry instant in milliseconds, from `expire_le_ms` or else from `expire_le`. */
export function instantExpiration(invitation: Pick<Invitation, 'expire_le' | 'expire_le_ms'>): number {
  return Number.isInteger(invitation.expire_le_ms)
    ? invitation.expire_le_ms
    : Date.parse(invitation.expire_le);
}

/** The stored list, keeping only entries that look like invitations (the list also comes back from the server). */
export function lireListeInvitations(valeur: unknown): Invitation[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter(
    (v): v is Invitation =>
      typeof v === 'object' &&
      v !== null &&
      typeof (v as Invitation).code === 'string' &&
      typeof (v as Invitation).identifiant === 'string',
  );
}

/**
 * The WhatsApp number an invitation is sent to, or null when the account has none: the team form
 * starts the field with the country's code alone, which is not a number to send to.
 */
export function destinataireWhatsApp(telephone: string): string | null {
  const chiffres = telephone.replace(/\D/g, '');
  return chiffres.length >= 8 ? chiffres : null;
}

const heureMinute = new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' });

/** The WhatsApp message that carries the invitation, one line per item. */
export function messageInvitation(
  nomApplication: string,
  invitation: Invitation,
  nomReseau: string,
  nomProprietaire: string,
): string {
  const reseau = nomReseau.trim() || "le réseau Wi-Fi de l'équipe";
  return [
    "*KALUMO | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${nomApplication}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${reseau}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${heureMinute.format(new Date(instantExpiration(invitation)))}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${invitation.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${nomProprietaire}.`,
  ].join('\n');
}

/**
 * The owner's list with the statuses the sharing server changed (a code reserved, used or expired).
 * The server only ever changes a status: an invitation made here after the copy it holds is kept.
 */
export function fusionnerInvitations(
  locales: readonly Invitation[],
  recues: readonly Invitation[],
): Invitation[] {
  const statuts = new Map(recues.map((i) => [i.code, i.statut]));
  return locales.map((i) => {
    const statut = statuts.get(i.code);
    return statut === undefined || statut === i.statut ? i : { ...i, statut };
  });
}
