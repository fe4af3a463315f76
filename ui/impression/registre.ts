// The register of the slips this device printed or must print: each slip once, by its id. A slip is
// entered with its number and its rows as they will print; "en cours" is written before the bytes
// leave, so a reload in the middle never prints it again on its own: it becomes a failure to check and
// reprint by hand. A failed slip stays, with its error, until "Réimprimer" prints it. Pure.
import type { RangRecu } from '../service/recu';
import type { Bon } from './bons';

export type EtatBon = 'attente' | 'en_cours' | 'imprime' | 'echec';

export interface EntreeRegistre {
  id: string;
  numero: number;
  imprimanteId: string;
  etat: EtatBon;
  erreur?: string;
  rangs: RangRecu[];
  /** When it was entered (ISO). */
  le: string;
  /** What a person reads in the queue: the station and the table. */
  titre: string;
}

export interface Registre {
  /** Slips of sends before this instant are never printed (the kitchen printing was not set up). */
  depuis: string;
  /** The day the numbers count in (YYYY-MM-DD, local), and the last number given that day. */
  jour: string;
  dernierNumero: number;
  entrees: EntreeRegistre[];
}

/** Printed slips are kept this long, longer than the slips' own window, so none comes back. */
export const GARDE_MS = 48 * 60 * 60 * 1000;
export const INTERROMPUE =
  "Impression interrompue (page fermée ou rechargée) : vérifiez le ticket sur l'imprimante, puis réimprimez si besoin.";

export function registreVide(maintenant: Date): Registre {
  return { depuis: maintenant.toISOString(), jour: jourLocal(maintenant), dernierNumero: 0, entrees: [] };
}

function jourLocal(d: Date): string {
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${deux(d.getMonth() + 1)}-${deux(d.getDate())}`;
}

/** Enters the slips not known yet, numbered in order (from 1 each day), waiting to print. */
export function inscrire(
  r: Registre,
  bons: readonly Bon[],
  modele: (bon: Bon, numero: number, numeroDe: (id: string) => number | undefined) => RangRecu[],
  maintenant: Date,
): Registre {
  const nouveaux = bons.filter((b) => !r.entrees.some((e) => e.id === b.id));
  if (nouveaux.length === 0) return r;
  const jour = jourLocal(maintenant);
  let numero = jour === r.jour ? r.dernierNumero : 0;
  const entrees = [...r.entrees];
  const numeroDe = (id: string) => entrees.find((e) => e.id === id)?.numero;
  for (const bon of nouveaux) {
    numero += 1;
    entrees.push({
      id: bon.id,
      numero,
      imprimanteId: bon.imprimanteId,
      etat: 'attente',
      rangs: modele(bon, numero, numeroDe),
      le: maintenant.toISOString(),
      titre: `${bon.sorte === 'annulation' ? 'Annulation' : bon.poste === 'BAR' ? 'Bar' : 'Cuisine'} N° ${numero} - ${bon.table}`,
    });
  }
  return { ...r, jour, dernierNumero: numero, entrees };
}

export function marquer(r: Registre, id: string, etat: EtatBon, erreur?: string): Registre {
  return {
    ...r,
    entrees: r.entrees.map((e) => {
      if (e.id !== id) return e;
      const suivante: EntreeRegistre = { ...e, etat };
      if (erreur) suivante.erreur = erreur;
      else delete suivante.erreur;
      return suivante;
    }),
  };
}

/** The register as read back after a start: a slip left "en cours" failed, old printed ones go. */
export function reprendre(r: Registre, maintenant: Date): Registre {
  const limite = maintenant.getTime() - GARDE_MS;
  return {
    ...r,
    entrees: r.entrees
      .filter((e) => e.etat !== 'imprime' || Date.parse(e.le) >= limite)
      .map((e) => (e.etat === 'en_cours' ? { ...e, etat: 'echec' as const, erreur: INTERROMPUE } : e)),
  };
}

export const enEchec = (r: Registre) => r.entrees.filter((e) => e.etat === 'echec');
export const enAttente = (r: Registre) => r.entrees.filter((e) => e.etat === 'attente');

/** A register read from storage, or nothing when it is not one. */
export function lireRegistre(texte: string | null): Registre | null {
  if (!texte) return null;
  try {
    const r = JSON.parse(texte) as Partial<Registre>;
    if (
      typeof r.depuis !== 'string' ||
      typeof r.jour !== 'string' ||
      typeof r.dernierNumero !== 'number' ||
      !Array.isArray(r.entrees)
    )
      return null;
    return r as Registre;
  } catch {
    return null;
  }
}
