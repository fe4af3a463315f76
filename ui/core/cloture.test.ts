import { describe, expect, it } from 'vitest';
import { calculerZ, ecartsZ, fichesRecettes, lireComptage, totalBillets, type EntreeCalcul } from './cloture';

const ligne = (id: string, verse: number, mode: string, extra: Record<string, unknown> = {}) => ({
  id,
  creneau_service: 'Service Midi',
  montant_total: verse,
  montant_verse: verse,
  reste_a_payer: 0,
  mode_paiement: mode,
  statut: 'Servi & Encaissé',
  ...extra,
});

const entree = (e: Partial<EntreeCalcul>): EntreeCalcul => ({
  service: 'Journée',
  lignes: [],
  reportees: [],
  dejaComptees: {},
  achats: [],
  caisse: [],
  dejaVus: new Set(),
  fond: 0,
  ...e,
});

describe('expected figures of a close', () => {
  const jour = entree({
    fond: 20000,
    lignes: [
      ligne('a', 14000, 'Espèces'),
      ligne('b', 7000, 'Espèces', { creneau_service: 'Service Soir' }),
      ligne('c', 10500, 'MTN Mobile Money'),
      ligne('d', 9000, 'Wave', { creneau_service: 'À emporter' }),
      // A note on account: 6 000 paid by Orange Money, 15 000 still due.
      ligne('e', 6000, 'Orange Money', {
        montant_total: 21000,
        reste_a_payer: 15000,
        statut: 'Note en compte',
      }),
      // Still at the table: neither takings nor due.
      ligne('f', 0, 'Espèces', { montant_total: 3500, reste_a_payer: 3500, statut: 'Table occupée' }),
      // Left out: a training line and a cancelled one.
      ligne('g', 99000, 'Espèces', { est_formation: true }),
      ligne('h', 99000, 'Espèces', { statut: 'Annulée' }),
    ],
    achats: [
      { id: 'p1', montant_total: 52500, montant_verse: 12500 },
      { id: 'p2', montant_total: 4000, montant_verse: 0 },
    ],
    caisse: [
      { id: 'k1', montant_sortie: 3000, mode_paiement: 'Espèces' },
      { id: 'k2', montant_sortie: 8000, mode_paiement: 'Wave' },
    ],
  });

  it('split the takings by mode, keep what is still due, and work out the drawer', () => {
    const { attendu, dus, comptees } = calculerZ(jour);
    expect(attendu.encaisse).toEqual({
      Espèces: 21000,
      'MTN Mobile Money': 10500,
      'Airtel Money': 0,
      'Orange Money': 6000,
      Wave: 9000,
    });
    expect(attendu.resteDu).toBe(15000);
    expect(attendu.achatsComptant).toBe(12500);
    expect(attendu.sortiesEspeces).toBe(3000);
    // 20 000 + 21 000 − 12 500 − 3 000
    expect(attendu.especes).toBe(25500);
    expect(dus).toEqual({ e: 6000 });
    expect(Object.keys(comptees).sort()).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('write one takings record per service and mode with an amount, validated', () => {
    const { attendu } = calculerZ(jour);
    const fiches = fichesRecettes(
      { numero: 'Z-0001', date: '14/12/2026', service: 'Journée', remarque: '' },
      attendu.recettes,
    );
    expect(fiches.map((f) => [f.type_operation, f.mode_paiement, f.montant_entree])).toEqual([
      ['Recette Service Midi', 'Espèces', 14000],
      ['Recette Service Midi', 'MTN Mobile Money', 10500],
      ['Recette Service Midi', 'Orange Money', 6000],
      ['Recette Service Soir', 'Espèces', 7000],
      ['Recette Service Soir', 'Wave', 9000],
    ]);
    expect(new Set(fiches.map((f) => f.statut))).toEqual(new Set(['Validé']));
    expect(fiches[0]!.numero_piece).toBe('CAI-Z-0001-01');
  });

  it('a service close names every record after its service', () => {
    const { attendu } = calculerZ({ ...jour, service: 'Service Soir' });
    expect(new Set(attendu.recettes.map((r) => r.type))).toEqual(new Set(['Recette Service Soir']));
  });

  it('count only what earlier closes did not: a second service, a late payment of a carried line', () => {
    const r = calculerZ(
      entree({
        lignes: [ligne('a', 14000, 'Espèces'), ligne('b', 3000, 'Espèces')],
        // Carried from an earlier day: 6 000 counted then, now paid in full (21 000).
        reportees: [ligne('e', 21000, 'Orange Money', { montant_total: 21000, date_service: '13/12/2026' })],
        dejaComptees: { a: 14000, e: 6000 },
        achats: [{ id: 'p1', montant_verse: 500 }],
        dejaVus: new Set(['p1']),
      }),
    );
    expect(r.attendu.encaisse['Espèces']).toBe(3000);
    expect(r.attendu.encaisse['Orange Money']).toBe(15000);
    expect(r.attendu.reports).toBe(15000);
    expect(r.attendu.achatsComptant).toBe(0);
    expect(r.dus).toEqual({});
  });

  it('round amounts to whole francs, halves upward', () => {
    const r = calculerZ(
      entree({
        lignes: [ligne('a', 1333.5, 'Espèces'), ligne('b', 1333.4, 'Espèces')],
        fond: 0.5,
      }),
    );
    expect(r.attendu.encaisse['Espèces']).toBe(1334 + 1333);
    expect(r.attendu.especes).toBe(1 + 2667);
  });
});

describe('counting and differences', () => {
  it('total a count by notes and coins of the franc CFA', () => {
    expect(totalBillets({ b10000: 2, b500: 1, p500: 3, p250: 1, p25: 2, p5: 1 })).toEqual({
      total: 20000 + 500 + 1500 + 250 + 50 + 5,
    });
    expect(totalBillets({ b3000: 1 })).toEqual({ erreur: 'Coupure inconnue : « b3000 ».' });
    expect(totalBillets({ b1000: -1 })).toHaveProperty('erreur');
    expect(totalBillets({ p100: 1.5 })).toHaveProperty('erreur');
  });

  it('read a count given by notes over any total sent with it', () => {
    expect(lireComptage({ especes: 1, billets: { b1000: 3 }, operateurs: { Wave: 200 } })).toEqual({
      comptage: { especes: 3000, billets: { b1000: 3 }, operateurs: { Wave: 200 } },
    });
    expect(lireComptage({ especes: -5, operateurs: {} })).toHaveProperty('erreur');
    expect(lireComptage({ especes: 10, operateurs: { Wave: 'x' } })).toHaveProperty('erreur');
  });

  it('give the difference per mode, short negative and over positive', () => {
    const { attendu } = calculerZ(
      entree({ fond: 5000, lignes: [ligne('a', 10000, 'Espèces'), ligne('b', 4000, 'Wave')] }),
    );
    expect(ecartsZ(attendu, { especes: 14500, operateurs: { Wave: 4100 } })).toEqual({
      Espèces: -500,
      'MTN Mobile Money': 0,
      'Airtel Money': 0,
      'Orange Money': 0,
      Wave: 100,
    });
  });
});
