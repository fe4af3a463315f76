// The automatic locks of an open session: inactivity, and a page left hidden too long.
import { useEffect, useRef } from 'preact/hooks';
import {
  inactiviteEchue,
  LIMITE_INACTIVITE_COLLABORATEUR_MS,
  LIMITE_INACTIVITE_MS,
  PERIODE_VERIFICATION_MS,
  RAISON_ARRIERE_PLAN,
  RAISON_INACTIVITE,
} from '../acces/session';

/**
 * While `sessionOuverte`, calls `verrouiller` with the reason when a lock rule fires; a collaborator's
 * browser has the shorter limit.
 */
export function useVerrouillage(
  sessionOuverte: boolean,
  verrouiller: (raison: string) => void,
  collaborateur = false,
): void {
  const limite = collaborateur ? LIMITE_INACTIVITE_COLLABORATEUR_MS : LIMITE_INACTIVITE_MS;
  const derniereActivite = useRef(Date.now());
  const surVerrou = useRef(verrouiller);
  surVerrou.current = verrouiller;

  // The inactivity clock restarts whenever a session opens (start-up, login, owner creation).
  useEffect(() => {
    if (!sessionOuverte) return;
    derniereActivite.current = Date.now();
    let cacheDepuis: number | null = null;
    const activite = () => {
      derniereActivite.current = Date.now();
    };
    const visibilite = () => {
      if (document.visibilityState === 'hidden') {
        cacheDepuis = Date.now();
        return;
      }
      const depuis = cacheDepuis;
      cacheDepuis = null;
      if (depuis !== null && inactiviteEchue(Date.now(), depuis, limite)) {
        surVerrou.current(RAISON_ARRIERE_PLAN);
      }
    };
    // While the page is hidden the background rule applies; the inactivity rule resumes when it shows.
    const minuterie = setInterval(() => {
      if (document.visibilityState === 'hidden') return;
      if (inactiviteEchue(Date.now(), derniereActivite.current, limite)) {
        surVerrou.current(RAISON_INACTIVITE);
      }
    }, PERIODE_VERIFICATION_MS);
    window.addEventListener('pointerdown', activite, true);
    window.addEventListener('keydown', activite, true);
    document.addEventListener('visibilitychange', visibilite);
    return () => {
      clearInterval(minuterie);
      window.removeEventListener('pointerdown', activite, true);
      window.removeEventListener('keydown', activite, true);
      document.removeEventListener('visibilitychange', visibilite);
    };
  }, [sessionOuverte, limite]);
}
