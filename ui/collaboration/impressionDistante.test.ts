import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  imprimerParMaitre,
  MAITRE_INJOIGNABLE,
  SANS_REPONSE,
  SUIVI_MAX_MS,
  type Attente,
} from './impressionDistante';

const demande = { demande_id: 'd1', commande: 'c1', paiement: 'p1' };
type Pas = { code: number; corps: Record<string, unknown> } | 'reseau';

/** A server answering the steps in order (the last one again), and the requests it got. */
function serveur(pas: Pas[]) {
  const recues: { methode: string; url: string; corps?: unknown }[] = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    recues.push({
      methode: init.method ?? 'GET',
      url,
      ...(init.body ? { corps: JSON.parse(String(init.body)) } : {}),
    });
    const p = pas.length > 1 ? pas.shift()! : pas[0]!;
    if (p === 'reseau') return Promise.reject(new TypeError('Failed to fetch'));
    return Promise.resolve(new Response(JSON.stringify(p.corps), { status: p.code }));
  });
  return recues;
}

/** Time that moves only when the client waits. */
function horloge(): Attente {
  let t = 0;
  return { attendre: (ms) => Promise.resolve(void (t += ms)), maintenant: () => t };
}

afterEach(() => vi.unstubAllGlobals());

describe("a receipt asked from a phone to the main device's printer", () => {
  it('sends the same request again after a network failure, then reads its state until printed', async () => {
    const recues = serveur([
      'reseau',
      { code: 202, corps: { etat: 'attente' } },
      'reseau',
      { code: 200, corps: { etat: 'attente' } },
      { code: 200, corps: { etat: 'imprime', imprimante: 'Caisse' } },
    ]);
    expect(await imprimerParMaitre(demande, 'jeton', horloge())).toEqual({ ok: true, valeur: 'Caisse' });
    const envois = recues.filter((r) => r.methode === 'POST');
    expect(envois.map((r) => r.corps)).toEqual([demande, demande]);
    expect(recues.at(-1)!.url).toBe('/api/wifi/impression?demande=d1');
  });

  it.each<[string, Pas[], string]>([
    ['the rate is passed', [{ code: 429, corps: { erreur: 'Trop de demandes.' } }], 'Trop de demandes.'],
    [
      'the main device restarted',
      [
        { code: 202, corps: {} },
        { code: 404, corps: { erreur: 'Inconnue.' } },
      ],
      'Inconnue.',
    ],
    [
      'the printer failed',
      [
        { code: 202, corps: {} },
        { code: 200, corps: { etat: 'echec', erreur: 'Caisse : papier absent.' } },
      ],
      'Caisse : papier absent.',
    ],
    ['the main device is out of reach', ['reseau'], MAITRE_INJOIGNABLE],
    ['the main device never answers', [{ code: 202, corps: { etat: 'attente' } }], SANS_REPONSE],
  ])('%s: the phone shows why', async (_cas, pas, message) => {
    const recues = serveur(pas);
    expect(await imprimerParMaitre(demande, 'jeton', horloge())).toEqual({ ok: false, message });
    expect(recues.length).toBeLessThanOrEqual(SUIVI_MAX_MS / 1000 + 2);
  });
});
