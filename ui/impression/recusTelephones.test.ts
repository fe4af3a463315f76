import { describe, expect, it } from 'vitest';
import { echec, reussite } from '../core/resultat';
import type { DonneesRecu } from '../service/recu';
import { nouvelleImprimante } from './imprimantes';
import { INTERROMPUE } from './registre';
import {
  DELAI_PAIEMENT_MS,
  lireDemandes,
  PAIEMENT_ABSENT,
  reprendreRecus,
  resultatsARapporter,
  SANS_IMPRIMANTE,
  traiterDemandes,
  type DemandeTelephone,
  type OutilsRecus,
  type RecuTelephone,
} from './recusTelephones';

const caisse = { ...nouvelleImprimante('i1'), nom: 'Caisse' };
const donnees = { numero: 'COM-2026-0001' } as DonneesRecu;
const demande = (id: string): DemandeTelephone => ({ demande_id: id, commande: 'c', paiement: 'p' });
const t0 = new Date('2026-12-14T12:00:00Z');

/** Tools whose printer records what it printed and answers `reponse`. */
function outils(p: Partial<OutilsRecus> & { reponse?: string } = {}) {
  const imprimes: string[] = [];
  const gardes: RecuTelephone[][] = [];
  const o: OutilsRecus = {
    recu: () => donnees,
    imprimante: caisse,
    imprimer: (i, d) => {
      imprimes.push(`${i.nom}:${d.numero}`);
      return Promise.resolve(p.reponse ? echec(p.reponse) : reussite(null));
    },
    garder: (r) => gardes.push(r),
    maintenant: t0,
    ...p,
  };
  return { o, imprimes, gardes };
}

describe("receipts asked from phones, on the main device's printer", () => {
  it('prints each request once, however often the server hands it out, and tells its result once', async () => {
    const { o, imprimes, gardes } = outils();
    let registre = await traiterDemandes([], [demande('d1'), demande('d1')], o);
    // The request is marked under way before its bytes leave.
    expect(gardes[0]).toEqual([expect.objectContaining({ id: 'd1', etat: 'en_cours' })]);
    registre = await traiterDemandes(registre, [demande('d1')], o);
    expect(imprimes).toEqual(['Caisse:COM-2026-0001']);
    expect(resultatsARapporter(registre)).toEqual([{ demande_id: 'd1', ok: true, imprimante: 'Caisse' }]);
    // Once told, it is told again only when the server still hands it out (its answer got lost).
    registre = registre.map((e) => ({ ...e, rapporte: true }));
    expect(resultatsARapporter(await traiterDemandes(registre, [], o))).toEqual([]);
    expect(resultatsARapporter(await traiterDemandes(registre, [demande('d1')], o))).toHaveLength(1);
    expect(imprimes).toHaveLength(1);
  });

  it.each<[string, Partial<OutilsRecus> & { reponse?: string }, string]>([
    ['the printer fails', { reponse: 'Caisse : papier absent.' }, 'Caisse : papier absent.'],
    ['no receipt printer is set up', { imprimante: undefined }, SANS_IMPRIMANTE],
  ])('%s: the request fails with the reason', async (_cas, p, erreur) => {
    const { o } = outils(p);
    const registre = await traiterDemandes([], [demande('d1')], o);
    expect(resultatsARapporter(registre)).toEqual([{ demande_id: 'd1', ok: false, erreur }]);
  });

  it('waits for a payment not arrived yet, prints it when it comes, fails once the delay is over', async () => {
    const absent = outils({ recu: () => null });
    let registre = await traiterDemandes([], [demande('d1'), demande('d2')], absent.o);
    expect(registre.map((e) => e.etat)).toEqual(['attente', 'attente']);
    expect(resultatsARapporter(registre)).toEqual([]);

    const plusTard = new Date(t0.getTime() + DELAI_PAIEMENT_MS - 1);
    const arrive = outils({ maintenant: plusTard, recu: (d) => (d.demande_id === 'd1' ? donnees : null) });
    registre = await traiterDemandes(registre, [demande('d1'), demande('d2')], arrive.o);
    expect(arrive.imprimes).toHaveLength(1);
    expect(registre.find((e) => e.id === 'd2')!.etat).toBe('attente');

    const trop = outils({ maintenant: new Date(t0.getTime() + DELAI_PAIEMENT_MS), recu: () => null });
    registre = await traiterDemandes(registre, [demande('d2')], trop.o);
    expect(resultatsARapporter(registre)).toContainEqual({
      demande_id: 'd2',
      ok: false,
      erreur: PAIEMENT_ABSENT,
    });
  });

  it('after a reload, a request left under way is a failure to check, never printed again', async () => {
    const registre = reprendreRecus(
      [
        { id: 'd1', etat: 'en_cours', vu: t0.toISOString(), rapporte: false },
        { id: 'vieux', etat: 'imprime', vu: '2026-12-01T12:00:00Z', rapporte: true },
      ],
      t0,
    );
    expect(registre).toEqual([
      { id: 'd1', etat: 'echec', vu: t0.toISOString(), erreur: INTERROMPUE, rapporte: false },
    ]);
    const { o, imprimes } = outils();
    await traiterDemandes(registre, [demande('d1')], o);
    expect(imprimes).toEqual([]);
  });

  it("reads only well-formed requests from the host's answer", () => {
    expect(
      lireDemandes(
        JSON.stringify({
          demandes: [
            { demande_id: 'd1', commande: 'c', paiement: 'p', utilisateur: 'awa' },
            { demande_id: 'd2', commande: 'c' },
            null,
          ],
        }),
      ),
    ).toEqual([demande('d1')]);
    for (const mauvaise of ['', 'pas du json', '{"demandes":{}}', 42])
      expect(lireDemandes(mauvaise)).toEqual([]);
  });
});
