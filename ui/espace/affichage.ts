// What the workspace shows of its module, and the narrow-screen rule that the workspace and the frame
// follow. Pure.

/** What the workspace shows of its module. */
export type VueEspace = 'liste' | 'fiche' | 'formulaire';

export interface MesuresFenetre {
  largeur: number;
  hauteur: number;
  pointeurGrossier: boolean;
}

/** Phone width, or a short landscape phone (coarse pointer, at most 500 high and 920 wide). */
export function estEtroit(m: MesuresFenetre): boolean {
  return m.largeur <= 639 || (m.pointeurGrossier && m.hauteur <= 500 && m.largeur <= 920);
}

export function mesuresFenetre(): MesuresFenetre {
  const w = typeof window === 'undefined' ? undefined : window;
  const doc = typeof document === 'undefined' ? undefined : document.documentElement;
  const pointeurGrossier = (() => {
    try {
      return w?.matchMedia?.('(pointer: coarse)').matches === true;
    } catch {
      return false;
    }
  })();
  return {
    largeur: w?.innerWidth || doc?.clientWidth || 1024,
    hauteur: w?.innerHeight || doc?.clientHeight || 800,
    pointeurGrossier,
  };
}

/** Whether the window is narrow: phones and short landscape phones. */
export function ecranEtroit(): boolean {
  return estEtroit(mesuresFenetre());
}
