// The rules of a service: an order is the dining-room records (one per dish) that share a bill number
// and an order id; what "sent to the kitchen", "ready", "cancelled" and "paid" mean for a line; the
// totals, the change and the split of a bill by lines. Pure: no DOM, no database.
import {
  evaluerCalcules,
  moduleParTable,
  valeurNumerique,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { echec, reussite, type Resultat } from '../core/resultat';

export const TABLE_SALLE = 'commandes_salle';
export const TABLE_CARTE = 'carte_plats';

export const ETAT_OCCUPEE = 'Table occupée';
export const ETAT_CUISINE = 'En cuisine';
export const ETAT_ENCAISSE = 'Servi & Encaissé';
export const ETAT_COMPTE = 'Note en compte';
export const ETAT_ANNULEE = 'Annulée';
export const MODE_ESPECES = 'Espèces';

const moduleSalle: DefinitionModule = moduleParTable(TABLE_SALLE)!;

/** The payment modes of the dining-room store: cash first, then each mobile-money operator. */
export const MODES_PAIEMENT: readonly string[] = moduleSalle.champs.find((c) => c.cle === 'mode_paiement')
  ?.options ?? [MODE_ESPECES];

/** One dish of the menu as the order screen offers it. */
export interface Plat {
  code: string;
  designation: string;
  categorie: string;
  prix: number;
}

/** An order line: a dining-room record with the service's extra fields. */
export type Ligne = ValeursFiche & { id: string };

/** The lines of one order, with what the tiles and the payment show. */
export interface Commande {
  commandeId: string;
  table: string;
  numero: string;
  couverts: number;
  ouverteLe: string;
  lignes: Ligne[];
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The menu's dishes that can be ordered (everything but "Hors saison"), by category then name. */
export function platsDisponibles(carte: readonly ValeursFiche[]): Plat[] {
  return carte
    .filter((f) => f.statut !== 'Hors saison' && f.est_formation !== true && texte(f.code_plat) !== '')
    .map((f) => ({
      code: texte(f.code_plat),
      designation: texte(f.designation) || texte(f.code_plat),
      categorie: texte(f.categorie) || 'Autres',
      prix: valeurNumerique(f.prix_unitaire),
    }))
    .sort(
      (a, b) =>
        a.categorie.localeCompare(b.categorie, 'fr') || a.designation.localeCompare(b.designation, 'fr'),
    );
}

const sansAccents = (s: string) =>
  s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();

/** The dishes matching a search (name, code or category, accents ignored), grouped by category. */
export function platsParCategorie(
  plats: readonly Plat[],
  recherche = '',
): { categorie: string; plats: Plat[] }[] {
  const mots = sansAccents(recherche).split(/\s+/).filter(Boolean);
  const groupes = new Map<string, Plat[]>();
  for (const p of plats) {
    const cible = sansAccents(`${p.designation} ${p.code} ${p.categorie}`);
    if (!mots.every((m) => cible.includes(m))) continue;
    groupes.set(p.categorie, [...(groupes.get(p.categorie) ?? []), p]);
  }
  return [...groupes].map(([categorie, liste]) => ({ categorie, plats: liste }));
}

/** The service of the day by the hour: lunch before 16:00, dinner after; take-away by the table's name. */
export function creneauService(table: string, heure: number): string {
  if (/^\s*à emporter/i.test(table)) return 'À emporter';
  return heure < 16 ? 'Service Midi' : 'Service Soir';
}

/** A line with its total and rest due computed as the dining-room store computes them. */
export function calculerLigne<T extends ValeursFiche>(ligne: T): T {
  return evaluerCalcules(moduleSalle, ligne) as T;
}

export const estAnnulee = (l: ValeursFiche): boolean => l.statut === ETAT_ANNULEE;
/** Sent: the line went to the kitchen (it carries the instant); from then on it is fixed. */
export const estEnvoyee = (l: ValeursFiche): boolean => texte(l.envoye_cuisine_le) !== '';
export const estPrete = (l: ValeursFiche): boolean => texte(l.prete_le) !== '';
/** Settled: paid, or put on the customer's account; the table no longer waits for it. */
export const estReglee = (l: ValeursFiche): boolean => l.statut === ETAT_ENCAISSE || l.statut === ETAT_COMPTE;

/** A new line of an order (not sent yet): one dish, its price, the order's bill number and name. */
export function nouvelleLigne(
  commande: Pick<Commande, 'commandeId' | 'table' | 'numero'>,
  plat: Plat,
  id: string,
  serveur: string,
  maintenant: Date,
  dateService: string,
): Ligne {
  return calculerLigne({
    id,
    numero_addition: commande.numero,
    date_service: dateService,
    creneau_service: creneauService(commande.table, maintenant.getHours()),
    numero_table: commande.table,
    code_plat: plat.code,
    designation_plat: plat.designation,
    nb_couverts: 0,
    quantite: 1,
    prix_unitaire: plat.prix,
    montant_verse: 0,
    mode_paiement: MODE_ESPECES,
    statut: ETAT_OCCUPEE,
    observations: '',
    commande_id: commande.commandeId,
    ajoutee_le: maintenant.toISOString(),
    serveur,
    est_exemple: false,
  });
}

/** The quantity of a line not sent yet, at least 1. */
export function changerQuantite(ligne: Ligne, quantite: number): Ligne {
  return calculerLigne({ ...ligne, quantite: Math.max(1, Math.trunc(quantite)) });
}

/** Sum of a field over the lines that are not cancelled. */
function somme(lignes: readonly ValeursFiche[], cle: string): number {
  return lignes.filter((l) => !estAnnulee(l)).reduce((t, l) => t + valeurNumerique(l[cle]), 0);
}

export const totalCommande = (lignes: readonly ValeursFiche[]) => somme(lignes, 'montant_total');
export const resteCommande = (lignes: readonly ValeursFiche[]) => somme(lignes, 'reste_a_payer');
export const verseCommande = (lignes: readonly ValeursFiche[]) => somme(lignes, 'montant_verse');

/**
 * The lines to write to send an order: those not sent and not cancelled, "En cuisine" with the
 * instant; the order's covers go on the first line written when no live line carries them yet.
 */
export function envoyerEnCuisine(lignes: readonly Ligne[], couverts: number, maintenant: string): Ligne[] {
  const aEnvoyer = lignes.filter((l) => !estEnvoyee(l) && !estAnnulee(l));
  const couvertsPoses = lignes.some(
    (l) => estEnvoyee(l) && !estAnnulee(l) && valeurNumerique(l.nb_couverts) > 0,
  );
  return aEnvoyer.map((l, i) =>
    calculerLigne({
      ...l,
      statut: estReglee(l) ? l.statut : ETAT_CUISINE,
      envoye_cuisine_le: maintenant,
      nb_couverts: i === 0 && !couvertsPoses ? Math.max(0, Math.trunc(couverts)) : 0,
    }),
  );
}

/**
 * The lines to write to cancel one: it stays a record, "Annulée", counted nowhere (no covers either);
 * the covers it carried move to another live line of the order. A settled line is not cancelled.
 */
export function annulerLigne(lignes: readonly Ligne[], id: string, maintenant: string): Resultat<Ligne[]> {
  const ligne = lignes.find((l) => l.id === id);
  if (!ligne || estAnnulee(ligne)) return echec('Cette ligne est déjà annulée.');
  if (estReglee(ligne)) return echec("Une ligne encaissée ou en compte ne s'annule pas.");
  const annulee: Ligne = { ...ligne, statut: ETAT_ANNULEE, annulee_le: maintenant, nb_couverts: 0 };
  const couverts = valeurNumerique(ligne.nb_couverts);
  const heritiere = lignes.find((l) => l.id !== id && !estAnnulee(l) && estEnvoyee(l));
  if (couverts > 0 && heritiere)
    return reussite([
      annulee,
      { ...heritiere, nb_couverts: valeurNumerique(heritiere.nb_couverts) + couverts },
    ]);
  return reussite([annulee]);
}

/** The kitchen marks a line ready, or, for a line cancelled after it was sent, takes note of it. */
export function marquerPrete(ligne: Ligne, maintenant: string): Ligne {
  return estAnnulee(ligne) ? { ...ligne, vu_cuisine_le: maintenant } : { ...ligne, prete_le: maintenant };
}

/** What the kitchen still has to do: sent lines not ready, and sent lines cancelled and not seen. */
export function aFaireEnCuisine(l: ValeursFiche): boolean {
  if (!estEnvoyee(l)) return false;
  return estAnnulee(l) ? texte(l.vu_cuisine_le) === '' : !estPrete(l);
}

/** The kitchen's list: orders with lines waiting, the order waiting longest first, lines oldest first. */
export function fileCuisine(
  fiches: readonly ValeursFiche[],
): { commande: string; table: string; lignes: Ligne[] }[] {
  const groupes = new Map<string, Ligne[]>();
  for (const f of fiches) {
    if (f.est_formation === true || !aFaireEnCuisine(f)) continue;
    const cle = cleCommande(f);
    groupes.set(cle, [...(groupes.get(cle) ?? []), f as Ligne]);
  }
  const parEnvoi = (a: ValeursFiche, b: ValeursFiche) =>
    texte(a.envoye_cuisine_le).localeCompare(texte(b.envoye_cuisine_le)) || ordreDePrise(a, b);
  return [...groupes]
    .map(([commande, lignes]) => ({
      commande,
      table: texte(lignes[0]!.numero_table),
      lignes: [...lignes].sort(parEnvoi),
    }))
    .sort((a, b) => parEnvoi(a.lignes[0]!, b.lignes[0]!));
}

/** Whole minutes between two instants, never negative. */
export function minutesAttente(depuis: string, maintenant: Date): number {
  const debut = Date.parse(depuis);
  return Number.isFinite(debut) ? Math.max(0, Math.floor((maintenant.getTime() - debut) / 60000)) : 0;
}

/** Lines in the order they were taken: when the dish was added, else when the record was made. */
export function ordreDePrise(a: ValeursFiche, b: ValeursFiche): number {
  const cle = (l: ValeursFiche) => texte(l.ajoutee_le) || texte(l.cree_le);
  return cle(a).localeCompare(cle(b)) || texte(a.id).localeCompare(texte(b.id));
}

/** The order a record belongs to: its order id, else its bill number (records made in the module). */
export function cleCommande(f: ValeursFiche): string {
  return texte(f.commande_id) || texte(f.numero_addition);
}

/**
 * The open orders among the dining-room records: an order is open while a live line is neither paid
 * nor on account. Oldest first.
 */
export function commandesOuvertes(fiches: readonly ValeursFiche[]): Commande[] {
  const groupes = new Map<string, Ligne[]>();
  for (const f of fiches) {
    if (f.est_formation === true || texte(f.commande_id) === '') continue;
    const cle = cleCommande(f);
    groupes.set(cle, [...(groupes.get(cle) ?? []), f as Ligne]);
  }
  const ouvertes: Commande[] = [];
  for (const [commandeId, lignes] of groupes) {
    if (!lignes.some((l) => !estAnnulee(l) && !estReglee(l))) continue;
    const triees = [...lignes].sort(ordreDePrise);
    ouvertes.push({
      commandeId,
      table: texte(triees[0]!.numero_table),
      numero: texte(triees[0]!.numero_addition),
      couverts: somme(triees, 'nb_couverts'),
      ouverteLe: texte(triees[0]!.cree_le),
      lignes: triees,
    });
  }
  return ouvertes.sort((a, b) => a.ouverteLe.localeCompare(b.ouverteLe));
}

export interface DemandeEncaissement {
  /** The lines paid now; the others stay due. */
  ids: readonly string[];
  mode: string;
  /** Cash only: what the customer handed over. */
  recu?: number;
  /** Mobile money: the operator's transaction reference and the payer's number. */
  reference?: string;
  telephone?: string;
  /** The customer pays later: the lines leave the table, still due. */
  noteEnCompte?: boolean;
  paiementId: string;
  caissier: string;
  maintenant: string;
}

export interface Encaissement {
  lignes: Ligne[];
  /** What the chosen lines still owed. */
  du: number;
  /** Cash given back; an overpayment is change, never takings. */
  monnaie: number;
}

/**
 * The lines a payment writes. Each paid line gets exactly its total as amount paid (never more), no
 * rest due, the mode and "Servi & Encaissé"; on account, "Note en compte" and nothing paid.
 */
export function encaisser(lignes: readonly Ligne[], d: DemandeEncaissement): Resultat<Encaissement> {
  const choisies = lignes.filter((l) => d.ids.includes(l.id));
  if (choisies.length === 0) return echec('Choisissez au moins une ligne à encaisser.');
  if (choisies.some((l) => estAnnulee(l) || estReglee(l)))
    return echec('Une des lignes choisies est déjà encaissée, en compte ou annulée.');
  if (!MODES_PAIEMENT.includes(d.mode)) return echec(`Mode de paiement inconnu : « ${d.mode} ».`);
  const du = resteCommande(choisies.map((l) => calculerLigne(l)));
  const communs = {
    mode_paiement: d.mode,
    paiement_id: d.paiementId,
    encaisse_le: d.maintenant,
    encaisse_par: d.caissier,
  };
  if (d.noteEnCompte) {
    return reussite({
      du,
      monnaie: 0,
      lignes: choisies.map((l) => calculerLigne({ ...l, ...communs, statut: ETAT_COMPTE })),
    });
  }
  let monnaie = 0;
  const extra: ValeursFiche = {};
  if (d.mode === MODE_ESPECES) {
    const recu = d.recu ?? du;
    if (!Number.isFinite(recu) || recu < du) return echec(`Montant reçu insuffisant : ${du} à encaisser.`);
    monnaie = recu - du;
    Object.assign(extra, { paiement_recu: recu, paiement_monnaie: monnaie });
  } else {
    const reference = (d.reference ?? '').trim();
    if (reference === '') return echec(`Référence de la transaction ${d.mode} obligatoire.`);
    Object.assign(extra, { paiement_reference: reference, paiement_telephone: (d.telephone ?? '').trim() });
  }
  return reussite({
    du,
    monnaie,
    lignes: choisies.map((l) => {
      const calculee = calculerLigne(l);
      return calculerLigne({
        ...calculee,
        ...communs,
        ...extra,
        montant_verse: valeurNumerique(calculee.montant_total),
        statut: ETAT_ENCAISSE,
      });
    }),
  });
}
