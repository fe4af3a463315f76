// A receipt printed from a phone on the main device's printer: the phone names the payment under a
// request id made here (sent again after a network failure, it is the same request, never a second
// ticket), then reads the request's state until the main device says how it went.
import { echec, reussite, type Resultat } from '../core/resultat';
import { nouvelUuid } from '../core/temps';
import { lireJeton } from './client';

export interface DemandeRecuDistant {
  demande_id: string;
  /** The order's key and the payment's id: the main device builds the receipt from its own records. */
  commande: string;
  paiement: string;
}

export const CADENCE_SUIVI_MS = 1000;
/** Longer than the main device waits for a payment still on its way. */
export const SUIVI_MAX_MS = 75_000;
const ENVOIS = 3;
export const MAITRE_INJOIGNABLE =
  "Appareil maître injoignable : le reçu n'a pas été demandé. Vérifiez le Wi-Fi et réessayez.";
export const SANS_REPONSE =
  "Pas de réponse de l'appareil maître pour ce reçu : vérifiez qu'il est allumé et que KALUMO y est ouvert.";

interface Reponse {
  code: number;
  corps: Record<string, unknown>;
}

async function appeler(url: string, jeton: string, corps?: DemandeRecuDistant): Promise<Reponse | null> {
  try {
    const r = await fetch(url, {
      method: corps ? 'POST' : 'GET',
      headers: {
        Authorization: `Bearer ${jeton}`,
        Accept: 'application/json',
        ...(corps ? { 'Content-Type': 'application/json' } : {}),
      },
      cache: 'no-store',
      ...(corps ? { body: JSON.stringify(corps) } : {}),
    });
    const lu: unknown = await r.json().catch(() => ({}));
    return {
      code: r.status,
      corps: typeof lu === 'object' && lu !== null ? (lu as Record<string, unknown>) : {},
    };
  } catch {
    return null;
  }
}

export interface Attente {
  attendre(ms: number): Promise<void>;
  maintenant(): number;
}

const attenteReelle: Attente = {
  attendre: (ms) => new Promise((ok) => setTimeout(ok, ms)),
  maintenant: () => Date.now(),
};

/** The printer's name once printed, or the French reason it was not. */
export async function imprimerParMaitre(
  demande: DemandeRecuDistant,
  jeton: string = lireJeton(),
  a: Attente = attenteReelle,
): Promise<Resultat<string>> {
  if (!jeton) return echec('Session Wi-Fi absente : reconnectez-vous pour imprimer le reçu.');
  const debut = a.maintenant();
  let r: Reponse | null = null;
  for (let essai = 0; essai < ENVOIS && !r; essai += 1) {
    if (essai > 0) await a.attendre(CADENCE_SUIVI_MS);
    r = await appeler('/api/wifi/impression', jeton, demande);
  }
  if (!r) return echec(MAITRE_INJOIGNABLE);
  const suivi = `/api/wifi/impression?demande=${encodeURIComponent(demande.demande_id)}`;
  for (;;) {
    const erreur = typeof r.corps.erreur === 'string' ? r.corps.erreur : '';
    if (r.code !== 200 && r.code !== 202)
      return echec(erreur || `Reçu refusé par l'appareil maître (erreur ${r.code}).`);
    if (r.corps.etat === 'imprime')
      return reussite(typeof r.corps.imprimante === 'string' ? r.corps.imprimante : '');
    if (r.corps.etat === 'echec') return echec(erreur || "Reçu non imprimé sur l'appareil maître.");
    if (a.maintenant() - debut >= SUIVI_MAX_MS) return echec(SANS_REPONSE);
    await a.attendre(CADENCE_SUIVI_MS);
    // A reading lost on the way is simply read again.
    r = (await appeler(suivi, jeton)) ?? { code: 200, corps: { etat: 'attente' } };
  }
}

/** The receipt of a payment, asked from this phone's session: a new request at each tap, on purpose. */
export const demanderRecuAuMaitre = (paiement: { commande: string; paiement: string }) =>
  imprimerParMaitre({ demande_id: nouvelUuid(), ...paiement });
