// The narrow-screen rule followed by the workspace, re-evaluated on every resize and orientation change.
import { useEffect, useState } from 'preact/hooks';
import { ecranEtroit } from './affichage';

export function useEcranEtroit(): boolean {
  const [etroit, setEtroit] = useState(ecranEtroit);
  useEffect(() => {
    const suivre = () => setEtroit(ecranEtroit());
    window.addEventListener('resize', suivre);
    window.addEventListener('orientationchange', suivre);
    return () => {
      window.removeEventListener('resize', suivre);
      window.removeEventListener('orientationchange', suivre);
    };
  }, []);
  return etroit;
}
