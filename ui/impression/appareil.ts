// The printers on this device: their settings in the device's local storage (a printer's address or
// installed name means something on this computer only), and the delivery of a ticket through the
// host's "imprimer_octets" command. Only the main device, where the host answers, prints.
import { base64DepuisOctets, pontHote } from '../core/hote';
import { echec, reussite, type Resultat } from '../core/resultat';
import type { RangRecu } from '../service/recu';
import { chargerEncodeur, octetsTicket } from './escpos';
import { connexionHote, lireImprimantes, type Imprimante } from './imprimantes';

export const CLE_IMPRIMANTES = 'kalumo-imprimantes';

const texteErreur = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function imprimantesEnregistrees(): Imprimante[] {
  try {
    return lireImprimantes(localStorage.getItem(CLE_IMPRIMANTES));
  } catch {
    return [];
  }
}

export function enregistrerImprimantes(liste: readonly Imprimante[]): Resultat<Imprimante[]> {
  try {
    localStorage.setItem(CLE_IMPRIMANTES, JSON.stringify(liste));
    return reussite([...liste]);
  } catch (e) {
    return echec(`Imprimantes non enregistrées : le navigateur refuse de les garder (${texteErreur(e)}).`);
  }
}

/** Whether this device can reach a printer at all (the host answers here). */
export const impressionDisponible = (): boolean => pontHote() !== undefined;

/** A receipt opens the cash drawer (when the printer has one); a slip or a test page never does. */
export interface OptionsImpression {
  qr?: string;
  tiroir?: boolean;
}

/**
 * On a phone: asks the main device to print the receipt of a payment (its order's key and its id);
 * the printer's name, or the French reason it did not print.
 */
export type ImprimerParMaitre = (paiement: {
  commande: string;
  paiement: string;
}) => Promise<Resultat<string>>;

/** Builds the ticket's bytes for the printer and hands them to the host; the failure is French. */
export async function imprimerSur(
  imprimante: Imprimante,
  rangs: readonly RangRecu[],
  options: OptionsImpression = {},
): Promise<Resultat<null>> {
  const pont = pontHote();
  if (!pont) return echec("L'impression thermique se fait depuis l'appareil maître.");
  try {
    const reglages = { ...imprimante, tiroir: imprimante.tiroir && options.tiroir === true };
    const octets = octetsTicket(await chargerEncodeur(), rangs, reglages, options.qr);
    await pont('imprimer_octets', {
      connexionJson: connexionHote(imprimante),
      contenuBase64: base64DepuisOctets(octets),
    });
    return reussite(null);
  } catch (e) {
    return echec(`${imprimante.nom} : ${texteErreur(e)}`);
  }
}

/** The printers installed in the system (Windows spooler, CUPS queues). */
export async function imprimantesSysteme(): Promise<Resultat<string[]>> {
  const pont = pontHote();
  if (!pont) return echec("La liste des imprimantes installées se lit sur l'appareil maître.");
  try {
    const noms = await pont('lister_imprimantes');
    return reussite(Array.isArray(noms) ? noms.filter((n): n is string => typeof n === 'string') : []);
  } catch (e) {
    return echec(texteErreur(e));
  }
}

/** The test page: the printer's name, its settings, the accented letters and the width's ruler. */
export function rangsPageTest(i: Imprimante): RangRecu[] {
  return [
    { sorte: 'centre', texte: 'PAGE DE TEST', gras: true },
    { sorte: 'centre', texte: i.nom },
    { sorte: 'trait' },
    { sorte: 'texte', texte: `Largeur : ${i.largeur} caractères` },
    { sorte: 'texte', texte: `Table de caractères : ${i.pageCode.toUpperCase()}` },
    { sorte: 'texte', texte: 'Accents : é è ê ë à â ç ô û ù ï î É È À Ç « » €' },
    { sorte: 'paire', gauche: 'Gauche', droite: 'Droite' },
    { sorte: 'texte', texte: '1234567890'.repeat(Math.ceil(i.largeur / 10)).slice(0, i.largeur) },
    { sorte: 'trait' },
    { sorte: 'centre', texte: 'KALUMO Sobalo' },
  ];
}
