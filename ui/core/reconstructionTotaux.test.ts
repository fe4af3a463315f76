import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale, ecrireTous, fermerBaseLocale, lireTout, ouvrirBaseLocale } from './base';
import type { ValeursFiche } from './catalogue';
import { lireTotaux, lireTotauxDuJour } from './lecturesTableau';
import { executerLocalement as executer, type Auteur } from './operations';
import { reconstruireTotaux, REGLAGES_RECONSTRUCTION } from './reconstructionTotaux';
import { CLE_ETAT_TOTAUX, cleTotaux, STORES_TOTALISES, totauxDepuisStores } from './totauxJour';

// What runs between two slices of a rebuild: the writes a person or a phone makes meanwhile.
const entreTranches: (() => Promise<unknown>)[] = [];
vi.mock('./tranches', async (original) => ({
  ...(await original<typeof import('./tranches')>()),
  pause: async () => {
    await entreTranches.shift()?.();
  },
}));

const patronne: Auteur = { identifiant: 'awa', role: 'proprietaire' };

/** A paid line of the given day, its id sorting by its number. */
const ligne = (n: number, jour = 14): ValeursFiche => ({
  id: `l${String(n).padStart(5, '0')}`,
  numero_addition: `COM-${n}`,
  date_service: `${jour}/12/2026`,
  creneau_service: n % 2 ? 'Service Midi' : 'Service Soir',
  numero_table: `Table ${n % 7}`,
  code_plat: `PLT-${n % 11}`,
  quantite: 1 + (n % 3),
  prix_unitaire: 1000,
  montant_total: (1 + (n % 3)) * 1000,
  montant_verse: (1 + (n % 3)) * 1000,
  reste_a_payer: 0,
  mode_paiement: n % 4 ? 'Espèces' : 'Wave',
  statut: 'Servi & Encaissé',
  est_formation: false,
});

const achat = (id: string, montant: number): ValeursFiche => ({
  id,
  numero_achat: id,
  date_achat: '14/12/2026',
  montant_total: montant,
  montant_verse: montant,
  statut: 'Payé comptant',
});

/** Records written as a database that never kept totals holds them. */
async function sansTotaux(salle: number) {
  await ecrireTous(
    'commandes_salle',
    Array.from({ length: salle }, (_, i) => ligne(i, 10 + (i % 9))),
  );
  await ecrireTous('achats_marche', [achat('a1', 3000), achat('a2', 500)]);
  await baseLocale().table('meta').delete(CLE_ETAT_TOTAUX);
}

async function totauxScannes() {
  const stores = Object.fromEntries(
    await Promise.all(STORES_TOTALISES.map(async (t) => [t, await lireTout<ValeursFiche>(t)] as const)),
  );
  return Object.fromEntries(totauxDepuisStores(stores));
}

const enregistrer = async (table: string, lignes: ValeursFiche[]) =>
  expect((await executer({ type: 'fiches.enregistrer', table, lignes }, patronne)).ok).toBe(true);

beforeEach(async () => {
  entreTranches.length = 0;
  // Transactions of 2 000 records, read 1 000 at a time.
  Object.assign(REGLAGES_RECONSTRUCTION, { fichesParLecture: 1000, lecturesParTransaction: 2 });
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

describe('rebuilding the day totals', () => {
  it('adds up to a scan of the stores whatever is written between its slices', async () => {
    await sansTotaux(4500);
    entreTranches.push(
      // After the first slice (lines up to l01999 read): lines behind it and ahead of it change.
      () =>
        enregistrer('commandes_salle', [
          { ...ligne(5, 14), montant_verse: 500, statut: 'Note en compte' },
          { ...ligne(3000, 11), mode_paiement: 'Orange Money' },
          ligne(7, 15),
          { ...ligne(99999, 16), id: 'zz-nouvelle' },
          { ...ligne(99998, 16), id: '0-nouvelle' },
        ]),
      () =>
        executer({ type: 'fiches.supprimer', table: 'commandes_salle', ids: ['l00010', 'l04400'] }, patronne),
      // Purchases are read after the dining room: a change there is read by the rebuild.
      () => enregistrer('achats_marche', [achat('a1', 4000)]),
    );
    const suivi: number[] = [];
    await reconstruireTotaux((f) => suivi.push(f));

    expect((await baseLocale().table('meta').get(CLE_ETAT_TOTAUX))?.valeur).toEqual({ valide: true });
    expect(Object.fromEntries(await lireTotaux('2000-01-01', '2100-12-31'))).toEqual(await totauxScannes());
    expect(suivi.at(-1)).toBe(1);
    expect(suivi).toEqual([...suivi].sort((a, b) => a - b));
  });

  it('starts again when a clear resets it, and takes over one left by a closed page', async () => {
    await sansTotaux(2500);
    // Cleared once its purchases are read: what it added up of them no longer holds.
    entreTranches.push(
      async () => undefined,
      async () => undefined,
      () => baseLocale().table('achats_marche').clear(),
    );
    await reconstruireTotaux();
    expect(Object.fromEntries(await lireTotaux('2000-01-01', '2100-12-31'))).toEqual(await totauxScannes());

    // A page closed in the middle of a rebuild: its state stopped moving, its partial day entries stay.
    await baseLocale()
      .table('meta')
      .bulkPut([
        {
          cle: CLE_ETAT_TOTAUX,
          valeur: {
            valide: false,
            reconstruction: { marque: 'fermee', etape: 1, apres: null, vu: Date.now() - 60_000 },
          },
        },
        { cle: cleTotaux('2026-12-10'), valeur: { ventes: 1 } },
      ]);
    await reconstruireTotaux();
    expect(Object.fromEntries(await lireTotaux('2000-01-01', '2100-12-31'))).toEqual(await totauxScannes());
  });

  it('gives today’s figures from the day’s records while the totals are not kept, the same as kept ones', async () => {
    await sansTotaux(300);
    const avant = await lireTotauxDuJour('14/12/2026');
    expect(avant.tenus).toBe(false);
    await reconstruireTotaux();
    const apres = await lireTotauxDuJour('14/12/2026');
    expect(apres.tenus).toBe(true);
    expect(avant.totaux).toEqual(apres.totaux);
    expect(apres.totaux?.achats).toBe(3500);
  });
});
