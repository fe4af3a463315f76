// Amounts for reading, the same on every screen and document: whole units of the structure's currency.
// Pure functions: no screen, no database.

export const DEVISE_PAR_DEFAUT = 'FCFA';

const NBSP = '\u00a0';

/** Digits grouped by three from the right with the given separator. */
export function grouperChiffres(chiffres: string, separateur: string): string {
  return chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, separateur);
}

/** An amount for reading: whole units, digits grouped with U+00A0, a space, the currency label. */
export function formaterMontant(valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  const brut = Number(valeur ?? 0);
  const n = Number.isFinite(brut) ? brut : 0;
  const arrondi = Math.floor(n + 0.5);
  const absolu = Math.abs(arrondi);
  return `${arrondi < 0 ? '-' : ''}${grouperChiffres(String(absolu), NBSP)} ${devise}`;
}
