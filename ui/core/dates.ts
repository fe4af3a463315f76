// Business dates as the product writes them, JJ/MM/AAAA, and their full check. Pure.

export interface ResultatDate {
  valide: boolean;
  erreur?: string;
  iso?: string;
}

export const MESSAGE_FORMAT_DATE = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
export const MESSAGE_MOIS = 'Le mois doit être compris entre 01 et 12.';
export const MESSAGE_ANNEE = "L'année doit être comprise entre 1900 et 2100.";

function invalide(erreur: string): ResultatDate {
  return { valide: false, erreur };
}

/** Whether the day exists in the proleptic Gregorian calendar, without any time zone involved. */
function dateExiste(annee: number, mois: number, jour: number): boolean {
  if (jour < 1) return false;
  const date = new Date(Date.UTC(2000, mois - 1, jour));
  date.setUTCFullYear(annee);
  return date.getUTCFullYear() === annee && date.getUTCMonth() === mois - 1 && date.getUTCDate() === jour;
}

/** Full check of a JJ/MM/AAAA date. */
export function validerDate(texte: string): ResultatDate {
  const t = String(texte ?? '').trim();
  const m = /^([0-9]{2})\/([0-9]{2})\/([0-9]{4})$/.exec(t);
  if (!m) return invalide(MESSAGE_FORMAT_DATE);
  const [, j, mo, a] = m as unknown as [string, string, string, string];
  const jour = Number(j);
  const mois = Number(mo);
  const annee = Number(a);
  if (mois < 1 || mois > 12) return invalide(MESSAGE_MOIS);
  if (annee < 1900 || annee > 2100) return invalide(MESSAGE_ANNEE);
  if (!dateExiste(annee, mois, jour)) return invalide(`La date ${t} n'existe pas dans le calendrier.`);
  return { valide: true, iso: `${a}-${mo}-${j}` };
}
