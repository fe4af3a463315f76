// The day's close on this device: the expected figures read from the day's records (by their date
// indexes, so a busy day costs a few reads whatever the years stored), and the close itself, which
// writes the cash-register records of the takings, the numbered Z and its journal entry in one
// transaction behind the journal's queue: all of them or none. A Z is added, never put: its number
// (a unique index) is never reused and nothing rewrites it.
import { baseLocale, signalerEcriture } from './base';
import {
  aDesEcarts,
  calculerZ,
  ecartsZ,
  fichesRecettes,
  lireComptage,
  numeroZ,
  servicesEnConflit,
  SERVICES_CLOTURE,
  type Calcul,
  type ServiceCloture,
  type Z,
} from './cloture';
import type { ValeursFiche } from './catalogue';
import { validerDate } from './dates';
import { ecrireFicheDansTransaction } from './fiches';
import { ajouterJournalDansTransaction, enFileJournal } from './journal';
import { STORE_CLOTURES } from './schemaCloture';
import { echec, reussite, type Resultat } from './resultat';
import { maintenantIso, nouvelUuid } from './temps';

export { STORE_CLOTURES };

const SALLE = 'commandes_salle';
const ACHATS = 'achats_marche';
const CAISSE = 'caisse_restaurant';

export interface DemandeCloture {
  date: string;
  service: ServiceCloture;
  fond: number;
  comptage: unknown;
  remarque: string;
  signataire?: string;
  /** The number of the Z this close corrects: a recount of that close, which writes no takings. */
  corrige?: string;
}

export const REMARQUE_OBLIGATOIRE = 'Une remarque est obligatoire quand un écart n’est pas nul.';
export const REMARQUE_CORRECTION =
  'Un Z de correction doit dire ce qu’il corrige : la remarque est obligatoire.';

class RefusCloture extends Error {}

function clotures() {
  return baseLocale().table<Z, string>(STORE_CLOTURES);
}

function fiches(table: string) {
  return baseLocale().table<ValeursFiche, string>(table);
}

/** The last Z that is not a correction: it carries the lines still due to the next close. */
async function derniereReference(): Promise<Z | undefined> {
  return clotures()
    .orderBy('rang')
    .reverse()
    .filter((z) => z.corrige === undefined)
    .first();
}

export function messageDejaClos(z: Z): string {
  const quoi = z.service === 'Journée' ? 'La journée' : `Le ${z.service}`;
  return `${quoi} du ${z.date} est déjà clôturé${z.service === 'Journée' ? 'e' : ''} (${z.numero}) : une erreur se rectifie par un Z de correction.`;
}

export interface Preparation {
  calcul: Calcul;
  /** The Z of this day and service that already closed it, when there is one. */
  dejaClos: Z | null;
  /** The float proposed: the cash counted by an earlier close of the day, else the last float. */
  fondPropose: number;
  derniere: Z | null;
}

/** What a close of the day would count now; reads inside the caller's transaction when there is one. */
async function preparer(date: string, service: ServiceCloture, fond?: number): Promise<Preparation> {
  const [duJour, reference, derniereLue] = await Promise.all([
    clotures().where('date').equals(date).toArray(),
    derniereReference(),
    clotures().orderBy('rang').last(),
  ]);
  const derniere = derniereLue ?? null;
  const dejaComptees: Record<string, number> = { ...reference?.dus };
  const dejaVus = new Set<string>();
  for (const z of duJour) {
    if (z.corrige !== undefined) continue;
    for (const [id, v] of Object.entries(z.comptees)) dejaComptees[id] = Math.max(dejaComptees[id] ?? 0, v);
    for (const id of [...z.achats, ...z.caisse]) dejaVus.add(id);
  }
  const [lignes, reportees, achats, caisse] = await Promise.all([
    fiches(SALLE).where('date_service').equals(date).toArray(),
    fiches(SALLE).bulkGet(Object.keys(reference?.dus ?? {})),
    fiches(ACHATS).where('date_achat').equals(date).toArray(),
    fiches(CAISSE).where('date_operation').equals(date).toArray(),
  ]);
  const avant = duJour.filter((z) => z.corrige === undefined).sort((a, b) => b.rang - a.rang)[0];
  const fondPropose = avant ? avant.compte.especes : (derniere?.attendu.fond ?? 0);
  const calcul = calculerZ({
    service,
    lignes,
    reportees: reportees.filter((l): l is ValeursFiche => l !== undefined),
    dejaComptees,
    achats,
    // The close's own takings records are entries: only the charges and withdrawals count here.
    caisse: caisse.filter((c) => Number(c.montant_sortie) > 0),
    dejaVus,
    fond: fond ?? fondPropose,
  });
  const dejaClos =
    duJour.find((z) => z.corrige === undefined && servicesEnConflit(z.service, service)) ?? null;
  return { calcul, dejaClos, fondPropose, derniere };
}

/** The expected figures of a close, read in one short transaction. */
export function preparerCloture(date: string, service: ServiceCloture, fond?: number): Promise<Preparation> {
  return baseLocale().transaction('r', [STORE_CLOTURES, SALLE, ACHATS, CAISSE], () =>
    preparer(date, service, fond),
  );
}

/** The Zs, newest first (at most `nombre`). */
export function lireClotures(nombre = 60): Promise<Z[]> {
  return clotures().orderBy('rang').reverse().limit(nombre).toArray();
}

export async function lireZ(numero: string): Promise<Z | undefined> {
  return clotures().where('numero').equals(numero).first();
}

/** Checks a request before anything is read; the error text, or null. */
function defautDemande(d: DemandeCloture): string | null {
  if (!validerDate(d.date).valide) return 'Date de clôture invalide (JJ/MM/AAAA).';
  if (!(SERVICES_CLOTURE as readonly string[]).includes(d.service)) return 'Service de clôture inconnu.';
  if (typeof d.fond !== 'number' || !Number.isFinite(d.fond) || d.fond < 0)
    return 'Le fond de caisse doit être un montant positif.';
  if (typeof d.remarque !== 'string' || d.remarque.length > 2000) return 'Remarque trop longue.';
  return null;
}

/**
 * Closes a day (or one service of it), or recounts a closed one when `corrige` names its Z. Gives back
 * the Z as stored.
 */
export async function cloturerJournee(d: DemandeCloture, utilisateur: string): Promise<Resultat<Z>> {
  const defaut = defautDemande(d);
  if (defaut) return echec(defaut);
  const lu = lireComptage(d.comptage);
  if ('erreur' in lu) return echec(lu.erreur);
  const comptage = lu.comptage;
  const remarque = d.remarque.trim();
  const maintenant = maintenantIso();
  try {
    const z = await enFileJournal(() =>
      baseLocale().transaction('rw', [STORE_CLOTURES, SALLE, ACHATS, CAISSE, 'journal', 'meta'], async () => {
        const derniere = await clotures().orderBy('rang').last();
        const rang = (derniere?.rang ?? 0) + 1;
        const numero = numeroZ(rang);
        let base: Pick<Z, 'date' | 'service' | 'attendu' | 'comptees' | 'dus' | 'achats' | 'caisse'>;
        if (d.corrige !== undefined) {
          const corrigee = await clotures().where('numero').equals(d.corrige).first();
          if (!corrigee) throw new RefusCloture(`${d.corrige} introuvable.`);
          // Only a later Z can correct it: the Zs before it are not read.
          const deja = await clotures()
            .where('rang')
            .above(corrigee.rang)
            .filter((z) => z.corrige === d.corrige)
            .first();
          if (deja)
            throw new RefusCloture(`${d.corrige} est déjà corrigé par ${deja.numero} : corrigez ce dernier.`);
          if (remarque === '') throw new RefusCloture(REMARQUE_CORRECTION);
          // A recount: the same expected figures, nothing counted twice, no takings written again.
          base = { ...corrigee, comptees: {}, dus: {}, achats: [], caisse: [] };
        } else {
          const p = await preparer(d.date, d.service, d.fond);
          if (p.dejaClos) throw new RefusCloture(messageDejaClos(p.dejaClos));
          base = { date: d.date, service: d.service, ...p.calcul };
        }
        const ecarts = ecartsZ(base.attendu, comptage);
        if (aDesEcarts(ecarts) && remarque === '') throw new RefusCloture(REMARQUE_OBLIGATOIRE);
        const recettes = d.corrige === undefined ? base.attendu.recettes : [];
        const pieces = fichesRecettes({ numero, date: base.date, service: base.service, remarque }, recettes);
        for (const piece of pieces)
          await ecrireFicheDansTransaction(CAISSE, piece, utilisateur, { maintenant });
        const z: Z = {
          id: nouvelUuid(),
          numero,
          rang,
          date: base.date,
          service: base.service,
          cree_le: maintenant,
          auteur: utilisateur,
          ...(d.corrige !== undefined ? { corrige: d.corrige } : {}),
          attendu: base.attendu,
          compte: comptage,
          ecarts,
          remarque,
          signataire: (d.signataire ?? '').trim().slice(0, 200),
          pieces: pieces.map((p) => String(p.numero_piece)),
          comptees: base.comptees,
          dus: base.dus,
          achats: base.achats,
          caisse: base.caisse,
        };
        await clotures().add(z);
        await ajouterJournalDansTransaction(
          utilisateur,
          d.corrige !== undefined ? 'CORRECTION_Z' : 'CLOTURE_Z',
          `${STORE_CLOTURES}:${numero}`,
          `date=${z.date};service=${z.service};pieces=${pieces.length};ecart_especes=${ecarts['Espèces']}` +
            (z.corrige ? `;corrige=${z.corrige}` : ''),
        );
        return z;
      }),
    );
    signalerEcriture(CAISSE);
    signalerEcriture(STORE_CLOTURES);
    return reussite(z);
  } catch (e) {
    if (e instanceof RefusCloture) return echec(e.message);
    return echec(`Clôture non enregistrée : ${e instanceof Error ? e.message : String(e)}`);
  }
}
