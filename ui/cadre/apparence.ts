// Themes, form display preferences and width classes. Preferences are kept per device and per
// account in local storage; storage that cannot be read or written never blocks the interface.
import { ecranEtroit } from '../espace/affichage';

export type Theme = 'clair' | 'sombre';

export const CLE_THEME = 'kalumo-theme';

function stockage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function lire(cle: string): string | null {
  try {
    return stockage()?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

function ecrire(cle: string, valeur: string): void {
  try {
    stockage()?.setItem(cle, valeur);
  } catch {
    // A full or refused storage only loses the preference.
  }
}

/** The account's theme when it has one, else the device's, else "clair". */
export function lireTheme(idCompte?: string): Theme {
  const propre = idCompte ? lire(`${CLE_THEME}-${idCompte}`) : null;
  if (propre === 'sombre' || propre === 'clair') return propre;
  return lire(CLE_THEME) === 'sombre' ? 'sombre' : 'clair';
}

export function appliquerTheme(theme: Theme, idCompte?: string): void {
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-theme', theme);
  ecrire(CLE_THEME, theme);
  if (idCompte) ecrire(`${CLE_THEME}-${idCompte}`, theme);
}

export function themeOppose(theme: Theme): Theme {
  return theme === 'clair' ? 'sombre' : 'clair';
}

/* Width classes ------------------------------------------------------------------------------------ */

export type ClasseLargeur = 'telephone' | 'tablette' | 'bureau';

export function classeLargeur(largeur: number): ClasseLargeur {
  if (largeur <= 639) return 'telephone';
  if (largeur <= 1023) return 'tablette';
  return 'bureau';
}

/* Form display preferences ------------------------------------------------------------------------- */

export interface ReglagesFormulaire {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

export const BORNES_HAUTEUR = [40, 56] as const;
export const BORNES_ESPACEMENT = [2, 16] as const;

const STANDARD: ReglagesFormulaire = Object.freeze({ hauteurChampPx: 44, espacementLibellePx: 8 });
const ETROIT: ReglagesFormulaire = Object.freeze({ hauteurChampPx: 40, espacementLibellePx: 2 });

function cleReglages(etroit: boolean, idCompte?: string): { appareil: string; compte: string | null } {
  const appareil = etroit ? 'kalumo-form-affichage-android' : 'kalumo-form-affichage';
  return { appareil, compte: idCompte ? `${appareil}-${idCompte}` : null };
}

export function reglagesParDefaut(etroit: boolean = ecranEtroit()): ReglagesFormulaire {
  return { ...(etroit ? ETROIT : STANDARD) };
}

function borner(valeur: number, [min, max]: readonly [number, number]): number {
  return Math.min(max, Math.max(min, Math.round(valeur)));
}

function nombreOuDefaut(valeur: unknown, defaut: number): number {
  return typeof valeur === 'number' && Number.isFinite(valeur) && valeur !== 0 ? valeur : defaut;
}

function enregistrer(etroit: boolean, r: ReglagesFormulaire, personnalise: boolean, idCompte?: string): void {
  const texte = JSON.stringify({ ...r, personnaliseParUtilisateur: personnalise, versionSchema: 2 });
  const cles = cleReglages(etroit, idCompte);
  ecrire(cles.appareil, texte);
  if (cles.compte) ecrire(cles.compte, texte);
}

function lireStocke(etroit: boolean, idCompte?: string): Record<string, unknown> | null {
  const cles = cleReglages(etroit, idCompte);
  const texte = (cles.compte ? lire(cles.compte) : null) ?? lire(cles.appareil);
  if (texte === null) return null;
  const brut: unknown = JSON.parse(texte);
  return typeof brut === 'object' && brut !== null ? (brut as Record<string, unknown>) : {};
}

/** The account's stored measures (else the device's) for the current width class, within bounds. */
export function lireReglagesFormulaire(
  idCompte?: string,
  etroit: boolean = ecranEtroit(),
): ReglagesFormulaire {
  const defaut = reglagesParDefaut(etroit);
  try {
    const stocke = lireStocke(etroit, idCompte);
    if (!stocke) return defaut;
    const r = {
      hauteurChampPx: borner(nombreOuDefaut(stocke.hauteurChampPx, defaut.hauteurChampPx), BORNES_HAUTEUR),
      espacementLibellePx: borner(
        nombreOuDefaut(stocke.espacementLibellePx, defaut.espacementLibellePx),
        BORNES_ESPACEMENT,
      ),
    };
    // Narrow windows used to start from the standard measures: those untouched values move to the
    // compact ones once.
    if (
      etroit &&
      stocke.personnaliseParUtilisateur !== true &&
      r.hauteurChampPx === 44 &&
      r.espacementLibellePx === 8
    ) {
      enregistrer(etroit, ETROIT, false, idCompte);
      return { ...ETROIT };
    }
    return r;
  } catch {
    return defaut;
  }
}

/** Sets the CSS measures on the root element and stores them for the device and the account. */
export function appliquerReglagesFormulaire(
  reglages: ReglagesFormulaire,
  idCompte?: string,
  personnalise?: boolean,
  etroit: boolean = ecranEtroit(),
): ReglagesFormulaire {
  const r = {
    hauteurChampPx: borner(reglages.hauteurChampPx, BORNES_HAUTEUR),
    espacementLibellePx: borner(reglages.espacementLibellePx, BORNES_ESPACEMENT),
  };
  if (typeof document !== 'undefined') {
    const style = document.documentElement.style;
    style.setProperty('--kalumo-field-height', `${r.hauteurChampPx}px`);
    style.setProperty('--kalumo-label-gap', `${r.espacementLibellePx}px`);
  }
  let drapeau = personnalise;
  if (drapeau === undefined) {
    try {
      drapeau = lireStocke(etroit, idCompte)?.personnaliseParUtilisateur === true;
    } catch {
      drapeau = false;
    }
  }
  enregistrer(etroit, r, drapeau, idCompte);
  return r;
}
