import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { baseLocale, fermerBaseLocale, lireTout, ouvrirBaseLocale } from './base';
import type { ValeursFiche } from './catalogue';
import { lireTotaux, reconstruireTotaux } from './lecturesTableau';
import { executerLocalement as executer, type Auteur } from './operations';
import { CLE_ETAT_TOTAUX, cleTotaux, totauxDepuisStores } from './totauxJour';

beforeEach(async () => {
  await ouvrirBaseLocale();
  await reconstruireTotaux();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

const patronne: Auteur = { identifiant: 'awa', role: 'proprietaire' };
const ligne = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  numero_addition: `COM-${id}`,
  date_service: '14/12/2026',
  creneau_service: 'Service Midi',
  numero_table: 'Table 1',
  code_plat: 'PLT-SBL-001',
  nb_couverts: 1,
  quantite: 2,
  prix_unitaire: 3500,
  montant_verse: 0,
  mode_paiement: 'Espèces',
  statut: 'Table occupée',
  ...extra,
});

const enregistrer = async (table: string, lignes: Record<string, unknown>[]) =>
  expect((await executer({ type: 'fiches.enregistrer', table, lignes }, patronne)).ok).toBe(true);

/** The stored totals, as a rebuild from the stores would make them. */
async function verifierExacts() {
  const stores = Object.fromEntries(
    await Promise.all(
      ['commandes_salle', 'achats_marche', 'caisse_restaurant'].map(
        async (t) => [t, await lireTout<ValeursFiche>(t)] as const,
      ),
    ),
  );
  const attendus = Object.fromEntries(totauxDepuisStores(stores));
  // Kept by the writes, not rebuilt by the reading.
  expect((await baseLocale().table('meta').get(CLE_ETAT_TOTAUX))?.valeur).toEqual({ valide: true });
  expect(Object.fromEntries(await lireTotaux('2000-01-01', '2100-12-31'))).toEqual(attendus);
}

describe('day totals', () => {
  it('follow each write: an open table, its payment, a move to another day, a delete', async () => {
    await enregistrer('commandes_salle', [ligne('a'), ligne('b', { numero_table: 'Table 2' })]);
    let jour = (await lireTotaux('2026-12-14', '2026-12-14')).get('2026-12-14')!;
    expect(jour.ouvertes).toEqual({ 'Table 1': [1, 7000], 'Table 2': [1, 7000] });
    expect(jour.encaisse).toEqual({});

    await enregistrer('commandes_salle', [
      ligne('a', { statut: 'Servi & Encaissé', montant_verse: 7000, mode_paiement: 'Wave' }),
      ligne('b', { statut: 'Note en compte', montant_verse: 2000, date_service: '15/12/2026' }),
    ]);
    await enregistrer('achats_marche', [
      {
        numero_achat: 'A1',
        date_achat: '14/12/2026',
        fournisseur: 'Awa',
        code_stock: 'S1',
        quantite: 2,
        prix_unitaire: 1000,
        montant_verse: 500,
        statut: 'Acompte versé',
      },
    ]);
    jour = (await lireTotaux('2026-12-14', '2026-12-14')).get('2026-12-14')!;
    expect(jour).toMatchObject({
      encaisse: { Wave: 7000 },
      ouvertes: {},
      ventes: 7000,
      du: 0,
      achats: 2000,
      achatsVerses: 500,
    });
    expect((await lireTotaux('2026-12-15', '2026-12-15')).get('2026-12-15')).toMatchObject({ du: 5000 });

    await executer({ type: 'fiches.supprimer', table: 'commandes_salle', ids: ['a'] }, patronne);
    await verifierExacts();
  });

  it('leave training records out', async () => {
    await executer(
      {
        type: 'fiches.enregistrer',
        table: 'commandes_salle',
        lignes: [ligne('f', { montant_verse: 7000 })],
        formation: true,
      },
      patronne,
    );
    expect((await lireTotaux('2026-12-14', '2026-12-14')).size).toBe(0);
  });

  it('follow a restore that replaces the stores', async () => {
    await enregistrer('commandes_salle', [ligne('a', { statut: 'Servi & Encaissé', montant_verse: 7000 })]);
    const r = await executer(
      {
        type: 'sauvegarde.restaurer',
        contenu: {
          commandes_salle: [
            {
              ...ligne('z', {
                statut: 'Servi & Encaissé',
                montant_verse: 3000,
                quantite: 1,
                prix_unitaire: 3000,
              }),
              op_uuid: 'o',
              version_enregistrement: 1,
              cree_le: '',
              modifie_le: '',
              est_exemple: false,
              est_formation: false,
            },
          ],
        },
      } as never,
      patronne,
    );
    expect(r.ok).toBe(true);
    expect((await lireTotaux('2026-12-14', '2026-12-14')).get('2026-12-14')?.encaisse).toEqual({
      Espèces: 3000,
    });
    expect(await baseLocale().table('meta').get(cleTotaux('2026-12-14'))).toBeDefined();
    await verifierExacts();
  });

  it('stay exact under samples and an import mixing creations and changes', async () => {
    await executer({ type: 'exemples.generer' }, patronne);
    await enregistrer('commandes_salle', [
      ligne('a'),
      ligne('a', { montant_verse: 7000, statut: 'Servi & Encaissé' }),
      ligne('c'),
    ]);
    await enregistrer('caisse_restaurant', [
      {
        numero_piece: 'C1',
        date_operation: '14/12/2026',
        type_operation: 'Salaires cuisine & salle',
        libelle_operation: 'x',
        mode_paiement: 'Espèces',
        montant_entree: 0,
        montant_sortie: 4000,
        statut: 'Validé',
      },
    ]);
    await verifierExacts();
  });
});
