// The narrow-screen rule of the workspace, re-evaluated on every resize and orientation change.
import { useEffect, useState } from 'preact/hooks';

/** At most 639 px wide, or a coarse pointer in a window at most 500 px high and 920 px wide. */
export function ecranEtroit(): boolean {
  if (typeof window === 'undefined') return false;
  const grossier = window.matchMedia?.('(pointer: coarse)').matches ?? false;
  return window.innerWidth <= 639 || (grossier && window.innerHeight <= 500 && window.innerWidth <= 920);
}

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
