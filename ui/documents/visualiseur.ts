// The viewer's arithmetic: zoom steps and the fit to the stage. Pure.
import type { Orientation } from './modele';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const PAS_ZOOM = 0.12;

/** The drawn sheet in CSS pixels: A4 at 96 dpi. */
export function tailleFeuille(o: Orientation): { largeur: number; hauteur: number } {
  return o === 'landscape' ? { largeur: 1123, hauteur: 794 } : { largeur: 794, hauteur: 1123 };
}

function borner(z: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

/** One "+" (1) or "−" (-1) step, clamped and rounded to 3 decimals. */
export function zoomPas(zoom: number, sens: 1 | -1): number {
  return Math.round(borner(zoom + sens * PAS_ZOOM) * 1000) / 1000;
}

export type ModeAjustement = 'largeur' | 'page' | 'manuel';

/** The zoom that fits the sheet into the stage, or undefined when it is no real change. */
export function zoomAjuste(
  mode: ModeAjustement,
  zoomActuel: number,
  scene: { largeur: number; hauteur: number },
  feuille: { largeur: number; hauteur: number },
): number | undefined {
  if (mode === 'manuel') return undefined;
  const W = Math.max(240, scene.largeur - 20);
  const H = Math.max(240, scene.hauteur - 20);
  const arrondi = (n: number) => Math.round(n * 10000) / 10000;
  const brut =
    mode === 'largeur'
      ? Math.min(1, W / feuille.largeur)
      : Math.min(1, W / feuille.largeur, H / feuille.hauteur);
  const z = borner(arrondi(brut));
  return Math.abs(z - zoomActuel) > 0.004 ? z : undefined;
}
