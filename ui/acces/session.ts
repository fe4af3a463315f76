// The open session of the main device: the account id kept in the window's session storage, and the
// rules that lock it after a long time without input or in the background.

export const CLE_SESSION = 'kalumo-session-uid';

export const LIMITE_INACTIVITE_MS = 900_000;
export const LIMITE_INACTIVITE_COLLABORATEUR_MS = 300_000;
export const PERIODE_VERIFICATION_MS = 15_000;

export const RAISON_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
export const RAISON_MANUELLE = 'Session verrouillée manuellement.';
export const RAISON_INACTIVITE = "Verrouillage automatique après 15 minutes d'inactivité.";
export const RAISON_ARRIERE_PLAN = 'Verrouillage automatique après 15 minutes en arrière-plan.';
export const RAISON_DECONNEXION_MANUELLE = "Vous avez été déconnecté de l'équipe.";
/** In a collaborator's browser a lock ends the network session, with these words on the join screen. */
export const MESSAGES_DECONNEXION: Readonly<Record<string, string>> = {
  [RAISON_INACTIVITE]: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  [RAISON_ARRIERE_PLAN]: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
  [RAISON_MANUELLE]: RAISON_DECONNEXION_MANUELLE,
};

export function lireSession(): string | null {
  try {
    return sessionStorage.getItem(CLE_SESSION);
  } catch {
    return null;
  }
}

export function ouvrirSession(idCompte: string): void {
  try {
    sessionStorage.setItem(CLE_SESSION, idCompte);
  } catch {
    // Without session storage the session simply does not survive a reload.
  }
}

export function fermerSession(): void {
  try {
    sessionStorage.removeItem(CLE_SESSION);
  } catch {
    // Nothing kept, nothing to remove.
  }
}

/** True when the time since the last input reached the limit. */
export function inactiviteEchue(maintenant: number, derniereActivite: number, limite: number): boolean {
  return maintenant - derniereActivite >= limite;
}
