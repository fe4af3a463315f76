// The kitchen's slips, out of the dining-room records: what was sent to the kitchen at one instant for
// one order goes, split by station (the kitchen or bar printer of each dish's category), on one slip;
// a line cancelled after it was sent goes on a cancellation slip naming the slip that carried it. A
// slip's id comes from the records alone (order, instant, station), so the same send seen again (a
// retry, a reload, a phone's change applied twice) is the same slip, and lines sent earlier never come
// back on a later one. Pure.
import { valeurNumerique, type ValeursFiche } from '../core/catalogue';
import type { RangRecu } from '../service/recu';
import { cleCommande, estAnnulee, estEnvoyee } from '../service/regles';
import { designationLigne } from '../service/ticket';
import { posteDeCategorie, type Imprimante } from './imprimantes';

export interface LigneBon {
  quantite: number;
  designation: string;
  note: string;
}

export interface Bon {
  id: string;
  sorte: 'envoi' | 'annulation';
  imprimanteId: string;
  poste: 'CUISINE' | 'BAR';
  table: string;
  serveur: string;
  /** When the lines were sent (or cancelled). */
  instant: string;
  lignes: LigneBon[];
  /** Cancellation: the ids of the slips that carried the cancelled lines. */
  origines: string[];
}

/** Sends older than this are history: a printer set up today does not print yesterday's orders. */
export const FENETRE_BONS_MS = 12 * 60 * 60 * 1000;

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

export const idEnvoi = (commande: string, instant: string, imprimanteId: string) =>
  `envoi|${commande}|${instant}|${imprimanteId}`;
export const idAnnulation = (commande: string, instant: string, imprimanteId: string) =>
  `annulation|${commande}|${instant}|${imprimanteId}`;

/**
 * The slips the records call for, oldest first. Only sends and cancellations at or after `depuis`
 * (when the kitchen printing was set up) and within the last twelve hours count.
 */
export function bonsCuisine(
  fiches: readonly ValeursFiche[],
  carte: readonly ValeursFiche[],
  imprimantes: readonly Imprimante[],
  depuis: string,
  maintenant: Date,
): Bon[] {
  const limite = new Date(
    Math.max(Date.parse(depuis) || 0, maintenant.getTime() - FENETRE_BONS_MS),
  ).toISOString();
  const categorie = (f: ValeursFiche) =>
    texte(carte.find((p) => p.code_plat === f.code_plat)?.categorie) || 'Autres';
  const bons = new Map<string, Bon>();
  const ajouter = (sorte: Bon['sorte'], f: ValeursFiche, instant: string, origine?: string) => {
    const poste = posteDeCategorie(imprimantes, categorie(f));
    if (!poste || instant < limite) return;
    const commande = cleCommande(f);
    const id = (sorte === 'envoi' ? idEnvoi : idAnnulation)(commande, instant, poste.id);
    const bon = bons.get(id) ?? {
      id,
      sorte,
      imprimanteId: poste.id,
      poste: poste.usages.includes('cuisine') ? 'CUISINE' : 'BAR',
      table: texte(f.numero_table),
      serveur: texte(f.serveur),
      instant,
      lignes: [],
      origines: [],
    };
    bon.lignes.push({
      quantite: valeurNumerique(f.quantite),
      designation: designationLigne(f, carte),
      note: texte(f.observations).trim(),
    });
    if (origine && !bon.origines.includes(origine)) bon.origines.push(origine);
    bons.set(id, bon);
  };
  const triees = [...fiches].sort(
    (a, b) =>
      texte(a.ajoutee_le).localeCompare(texte(b.ajoutee_le)) || texte(a.id).localeCompare(texte(b.id)),
  );
  for (const f of triees) {
    if (f.est_formation === true || !estEnvoyee(f)) continue;
    const envoi = texte(f.envoye_cuisine_le);
    ajouter('envoi', f, envoi);
    const annulee = texte(f.annulee_le);
    if (estAnnulee(f) && annulee !== '') {
      const poste = posteDeCategorie(imprimantes, categorie(f));
      ajouter('annulation', f, annulee, poste && idEnvoi(cleCommande(f), envoi, poste.id));
    }
  }
  return [...bons.values()].sort((a, b) => a.instant.localeCompare(b.instant) || a.id.localeCompare(b.id));
}

/** HH:MM of an instant, local time. */
function heure(instant: string): string {
  const d = new Date(instant);
  return Number.isNaN(d.getTime())
    ? ''
    : `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** A slip as printed rows, with its number and the numbers of the slips a cancellation names. */
export function modeleBon(
  bon: Bon,
  numero: number,
  numeroDe: (id: string) => number | undefined,
): RangRecu[] {
  const annulation = bon.sorte === 'annulation';
  const rangs: RangRecu[] = [
    { sorte: 'centre', texte: `${annulation ? 'ANNULATION' : bon.poste} - BON N° ${numero}`, gras: true },
    { sorte: 'centre', texte: bon.table, gras: true },
    { sorte: 'paire', gauche: `Serveur : ${bon.serveur}`, droite: heure(bon.instant) },
    { sorte: 'trait' },
  ];
  for (const l of bon.lignes) {
    rangs.push({ sorte: 'paire', gauche: `${l.quantite} x ${l.designation}`, droite: '', gras: true });
    if (l.note) rangs.push({ sorte: 'texte', texte: `  >> ${l.note}` });
  }
  rangs.push({ sorte: 'trait' });
  if (annulation) {
    const numeros = bon.origines.map(numeroDe).filter((n): n is number => n !== undefined);
    rangs.push({
      sorte: 'texte',
      texte:
        numeros.length > 0
          ? `Annule ${numeros.length > 1 ? 'les bons' : 'le bon'} N° ${numeros.join(', ')}`
          : 'Annule des plats déjà envoyés',
    });
  }
  return rangs;
}
