// The receipts phones ask for, printed on the main device. Each cycle hands the sharing server the
// results not told yet and takes the requests still waiting; each request is built from this device's
// own records (the payment named by the phone) and printed on the receipt printer, once per request
// id: the register remembers every id it met, and "en cours" is written before the bytes leave, so
// that a reload in the middle never prints it again on its own. A payment not arrived yet (the phone's
// change still on its way) is looked for again at the next cycles, then the request fails.
import type { ValeursFiche } from '../core/catalogue';
import { pontHote } from '../core/hote';
import { lireStructure } from '../core/lectures';
import type { Resultat } from '../core/resultat';
import { modeleRecu, type DonneesRecu } from '../service/recu';
import { recuDuPaiement } from '../service/ticket';
import { imprimantesEnregistrees, imprimerSur } from './appareil';
import { imprimantePour, type Imprimante } from './imprimantes';
import { GARDE_MS, INTERROMPUE } from './registre';

export const CLE_RECUS_TELEPHONES = 'kalumo-impression-recus-telephones';
const VERROU = 'kalumo-impression-recus-telephones';
/** How long a request waits for its payment to arrive from the phone. */
export const DELAI_PAIEMENT_MS = 30_000;
export const PAIEMENT_ABSENT =
  "Reçu non imprimé : le paiement n'est pas encore arrivé sur l'appareil maître. Réessayez dans un instant.";
export const SANS_IMPRIMANTE =
  "Reçu non imprimé : aucune imprimante de reçus n'est réglée sur l'appareil maître (Paramètres, Imprimantes).";

export interface DemandeTelephone {
  demande_id: string;
  commande: string;
  paiement: string;
}

export interface RecuTelephone {
  id: string;
  etat: 'attente' | 'en_cours' | 'imprime' | 'echec';
  /** When the request was first met (ISO). */
  vu: string;
  imprimante?: string;
  erreur?: string;
  /** Whether the sharing server was told the result. */
  rapporte: boolean;
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The requests of the host's answer ({"demandes":[…]}, as JSON text); none when it is not one. */
export function lireDemandes(reponse: unknown): DemandeTelephone[] {
  try {
    const corps = JSON.parse(texte(reponse)) as { demandes?: unknown };
    if (!Array.isArray(corps.demandes)) return [];
    return corps.demandes.flatMap((d: unknown) => {
      if (typeof d !== 'object' || d === null) return [];
      const { demande_id, commande, paiement } = d as Record<string, unknown>;
      const lue = { demande_id: texte(demande_id), commande: texte(commande), paiement: texte(paiement) };
      return lue.demande_id && lue.commande && lue.paiement ? [lue] : [];
    });
  } catch {
    return [];
  }
}

const estFini = (e: RecuTelephone) => e.etat === 'imprime' || e.etat === 'echec';

/** The results the server still has to learn. */
export function resultatsARapporter(registre: readonly RecuTelephone[]) {
  return registre
    .filter((e) => estFini(e) && !e.rapporte)
    .map((e) => ({
      demande_id: e.id,
      ok: e.etat === 'imprime',
      ...(e.imprimante ? { imprimante: e.imprimante } : {}),
      ...(e.erreur ? { erreur: e.erreur } : {}),
    }));
}

/** The register read back: a request left "en cours" by an earlier page failed; old ones go. */
export function reprendreRecus(registre: readonly RecuTelephone[], maintenant: Date): RecuTelephone[] {
  const limite = maintenant.getTime() - GARDE_MS;
  return registre
    .filter((e) => Date.parse(e.vu) >= limite)
    .map((e) => (e.etat === 'en_cours' ? { ...e, etat: 'echec', erreur: INTERROMPUE, rapporte: false } : e));
}

export interface OutilsRecus {
  recu(d: DemandeTelephone): DonneesRecu | null;
  imprimante: Imprimante | undefined;
  imprimer(imprimante: Imprimante, donnees: DonneesRecu): Promise<Resultat<null>>;
  /** Keeps the register (before a ticket leaves, and after). */
  garder(registre: RecuTelephone[]): void;
  maintenant: Date;
}

/** Carries the waiting requests out, each id once, one after the other; the register afterwards. */
export async function traiterDemandes(
  depart: readonly RecuTelephone[],
  demandes: readonly DemandeTelephone[],
  o: OutilsRecus,
): Promise<RecuTelephone[]> {
  let registre = [...depart];
  const poser = (e: RecuTelephone) => {
    registre = [...registre.filter((x) => x.id !== e.id), e];
    o.garder(registre);
  };
  for (const d of demandes) {
    const connue = registre.find((e) => e.id === d.demande_id);
    if (connue && estFini(connue)) {
      // The server still waits for it: its result was lost on the way, tell it again.
      if (connue.rapporte) poser({ ...connue, rapporte: false });
      continue;
    }
    if (connue?.etat === 'en_cours') continue;
    const base: RecuTelephone = connue ?? {
      id: d.demande_id,
      etat: 'attente',
      vu: o.maintenant.toISOString(),
      rapporte: false,
    };
    const donnees = o.recu(d);
    if (!donnees) {
      const perime = o.maintenant.getTime() - Date.parse(base.vu) >= DELAI_PAIEMENT_MS;
      if (perime) poser({ ...base, etat: 'echec', erreur: PAIEMENT_ABSENT });
      else if (!connue) poser(base);
      continue;
    }
    if (!o.imprimante) {
      poser({ ...base, etat: 'echec', erreur: SANS_IMPRIMANTE });
      continue;
    }
    poser({ ...base, etat: 'en_cours' });
    const r = await o.imprimer(o.imprimante, donnees);
    poser(
      r.ok
        ? { ...base, etat: 'imprime', imprimante: o.imprimante.nom }
        : { ...base, etat: 'echec', erreur: r.message },
    );
  }
  return registre;
}

function lire(): RecuTelephone[] {
  try {
    const valeur: unknown = JSON.parse(localStorage.getItem(CLE_RECUS_TELEPHONES) ?? '[]');
    return Array.isArray(valeur)
      ? valeur.filter(
          (e: unknown): e is RecuTelephone =>
            typeof e === 'object' && e !== null && typeof (e as RecuTelephone).id === 'string',
        )
      : [];
  } catch {
    return [];
  }
}

function garder(registre: RecuTelephone[]): void {
  localStorage.setItem(CLE_RECUS_TELEPHONES, JSON.stringify(registre));
}

async function sousVerrou<T>(travail: () => Promise<T>): Promise<T> {
  const verrous = (globalThis.navigator as Navigator | undefined)?.locks;
  return verrous ? verrous.request(VERROU, travail) : travail();
}

let repris = false;

/**
 * One cycle of the main device: results told, waiting requests printed, their results told at once.
 * Nothing when this page has no host (a phone) or the host refuses.
 */
export function cycleRecusTelephones(
  lireFiches: () => Promise<readonly [readonly ValeursFiche[], readonly ValeursFiche[]]>,
  maintenant = new Date(),
): Promise<void> {
  const pont = pontHote();
  if (!pont) return Promise.resolve();
  return sousVerrou(async () => {
    let registre = lire();
    if (!repris) registre = reprendreRecus(registre, maintenant);
    repris = true;
    const echanger = async () => {
      const resultats = resultatsARapporter(registre);
      const reponse = await pont('echanger_impressions_wifi', { resultatsJson: JSON.stringify(resultats) });
      const dits = new Set(resultats.map((r) => r.demande_id));
      registre = registre.map((e) => (dits.has(e.id) ? { ...e, rapporte: true } : e));
      garder(registre);
      return lireDemandes(reponse);
    };
    const demandes = await echanger();
    if (demandes.length === 0) return;
    // The dining-room and menu records are read only when a phone asked for a receipt.
    const [[salle, carte], { structure }] = await Promise.all([lireFiches(), lireStructure()]);
    registre = await traiterDemandes(registre, demandes, {
      recu: (d) => recuDuPaiement(salle, carte, structure, d.commande, d.paiement),
      imprimante: imprimantePour(imprimantesEnregistrees(), 'recus'),
      imprimer: (imprimante, donnees) =>
        imprimerSur(imprimante, modeleRecu(donnees), {
          tiroir: true,
          ...(donnees.paiement?.reference ? { qr: donnees.paiement.reference } : {}),
        }),
      garder,
      maintenant,
    });
    if (resultatsARapporter(registre).length > 0) await echanger();
  });
}
