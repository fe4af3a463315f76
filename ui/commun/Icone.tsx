// The icon element of buttons, menus and navigation, and the title that shrinks to fit its box.

export function icone(nom: string, taille = 20) {
  const fichier = nom.endsWith('.svg') ? nom : `${nom}.svg`;
  return (
    <img
      src={`./icones/${fichier}`}
      width={taille}
      height={taille}
      style={{ width: `${taille}px`, height: `${taille}px` }}
      alt=""
      aria-hidden="true"
      class="kalumo-icone"
    />
  );
}

export interface OptionsAjustement {
  minPx?: number;
  maxPx?: number;
  minLetterSpacingEm?: number;
}

const deuxDecimales = (n: number) => Math.round(n * 100) / 100;
const troisDecimales = (n: number) => Math.round(n * 1000) / 1000;

/** Shrinks a one-line title (font size, then letter spacing, then font size again) until it fits. */
export function ajusterTexte(element: HTMLElement, options: OptionsAjustement = {}): void {
  const minPx = options.minPx ?? 10;
  const maxPx = options.maxPx ?? 17;
  const minEspacement = options.minLetterSpacingEm ?? -0.04;
  let taille = maxPx;
  let espacement = 0;
  element.style.fontSize = `${taille}px`;
  element.style.letterSpacing = '';
  const largeur = element.clientWidth;
  if (largeur <= 0 || largeur < 40) return;
  const plancher = Math.max(minPx, 11.2);
  for (let tour = 0; tour < 60 && element.scrollWidth - largeur > 0.5; tour++) {
    if (taille > plancher) {
      taille = Math.max(plancher, deuxDecimales(taille - 0.4));
      element.style.fontSize = `${taille}px`;
    } else if (espacement > minEspacement) {
      espacement = Math.max(minEspacement, troisDecimales(espacement - 0.005));
      element.style.letterSpacing = `${espacement}em`;
    } else if (taille > minPx) {
      taille = Math.max(minPx, deuxDecimales(taille - 0.3));
      element.style.fontSize = `${taille}px`;
    } else return;
  }
}
