// The appearance of the current account: its theme and its form measures, the narrow-screen variant
// of those measures following the window's width.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  appliquerReglagesFormulaire,
  appliquerTheme,
  lireReglagesFormulaire,
  lireTheme,
  type ReglagesFormulaire,
  type Theme,
} from './apparence';
import { ecranEtroit } from '../espace/affichage';

export function useApparence(idCompte: string | undefined) {
  const [etroit, setEtroit] = useState(ecranEtroit);
  const [theme, setTheme] = useState<Theme>(() => lireTheme());
  const [reglages, setReglages] = useState<ReglagesFormulaire>(() =>
    lireReglagesFormulaire(undefined, etroit),
  );

  useEffect(() => appliquerTheme(theme, idCompte), [theme, idCompte]);
  useEffect(() => {
    appliquerReglagesFormulaire(reglages, idCompte, undefined, etroit);
  }, [reglages, idCompte, etroit]);
  const etroitConnu = useRef(etroit);
  useEffect(() => {
    // Crossing the narrow boundary switches to the other variant of the stored form measures.
    const mesurer = () => {
      const nouveau = ecranEtroit();
      if (nouveau === etroitConnu.current) return;
      etroitConnu.current = nouveau;
      setEtroit(nouveau);
      setReglages(lireReglagesFormulaire(idCompte, nouveau));
    };
    window.addEventListener('resize', mesurer);
    window.addEventListener('orientationchange', mesurer);
    return () => {
      window.removeEventListener('resize', mesurer);
      window.removeEventListener('orientationchange', mesurer);
    };
  }, [idCompte]);

  /** Takes the theme and form measures stored for an account (or the device's, for none). */
  function adopter(id: string | undefined) {
    setTheme(lireTheme(id));
    setReglages(lireReglagesFormulaire(id, ecranEtroit()));
  }

  return { etroit, theme, setTheme, reglages, setReglages, adopter };
}
