import { describe, expect, it } from 'vitest';
import { totauxVides, type TotauxJour } from '../core/totauxJour';
import { derniersJours, derniersMois, meilleures, parJour, parMois, parService, ventesPlats } from './series';

const jour = (t: Partial<TotauxJour>): TotauxJour => ({ ...totauxVides(), ...t });
const totaux = new Map<string, TotauxJour>([
  [
    '2026-11-30',
    jour({ encaisse: { Espèces: 1000, Wave: 500 }, achats: 300, services: { 'Service Midi': 1500 } }),
  ],
  [
    '2026-12-14',
    jour({
      encaisse: { Espèces: 2000, 'MTN Mobile Money': 700, 'Orange Money': 300 },
      services: { 'Service Soir': 3000 },
      plats: { 'PLT-1': [4, 14000], 'Jus bissap': [10, 5000], 'PLT-2': [1, 4500] },
    }),
  ],
]);

describe('Pilotage series', () => {
  it('split each day and month into cash and mobile money, across a month and a year boundary', () => {
    const jours = derniersJours(new Date(2026, 11, 14), 30);
    expect([jours[0], jours[29]]).toEqual(['2026-11-15', '2026-12-14']);
    const j = parJour(totaux, jours);
    expect([j.especes[15], j.mobile[15], j.achats[15]]).toEqual([1000, 500, 300]);
    expect([j.especes[29], j.mobile[29]]).toEqual([2000, 1000]);
    const mois = derniersMois(new Date(2027, 0, 5));
    expect([mois[0], mois[11]]).toEqual(['2026-02', '2027-01']);
    const m = parMois(totaux, mois);
    expect([m.especes[10], m.mobile[10], m.achats[9]]).toEqual([2000, 1000, 300]);
    expect(m.etiquettes[10]).toBe('déc. 26');
  });

  it('rank dishes by quantity and by margin at the menu cost, named by code or by name', () => {
    const carte = [
      { code_plat: 'PLT-1', designation: 'Thieboudienne', cout_revient: 1650 },
      { code_plat: 'PLT-2', designation: 'Attiéké poisson', cout_revient: 2100 },
      { code_plat: 'B-1', designation: 'Jus bissap', cout_revient: 200 },
    ];
    const ventes = ventesPlats(totaux, ['2026-12-14'], carte);
    expect(meilleures(ventes, 'quantite').map((v) => v.nom)).toEqual([
      'Jus bissap',
      'Thieboudienne',
      'Attiéké poisson',
    ]);
    expect(meilleures(ventes, 'marge').map((v) => [v.nom, v.marge])).toEqual([
      ['Thieboudienne', 14000 - 4 * 1650],
      ['Jus bissap', 5000 - 10 * 200],
      ['Attiéké poisson', 4500 - 2100],
    ]);
  });

  it('sum takings by service, showing group bookings only when there are some', () => {
    expect(parService(totaux, ['2026-11-30', '2026-12-14'])).toEqual([
      ['Service Midi', 1500],
      ['Service Soir', 3000],
      ['À emporter', 0],
    ]);
  });
});
