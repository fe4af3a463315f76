import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fermerBaseLocale, lireTout, lireUn, ouvrirBaseLocale } from '../base';
import type { Fiche } from '../fiches';
import { lireDernieresEntrees } from '../journal';
import { executerLocalement as executer, type Auteur } from '../operations';
import { exporterSauvegarde, ouvrirSauvegarde, restaurerSauvegarde } from '../sauvegarde';
import { nouvelUuid } from '../temps';
import { coutMoyenPondere, etatStock, texteRecette, type MouvementStock } from './regles';

const patron: Auteur = { identifiant: 'patron', role: 'proprietaire' };

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

async function enregistrer(table: string, valeurs: Record<string, unknown>): Promise<Fiche> {
  const r = await executer({ type: 'fiche.enregistrer', table, valeurs }, patron);
  if (!r.ok) throw new Error(r.message);
  return r.valeur;
}

const riz = (extra: Record<string, unknown> = {}) =>
  enregistrer('stocks_vivres', {
    id: 'riz',
    code_stock: 'STO-RIZ',
    designation: 'Riz parfumé',
    famille: 'Riz, Attiéké & Céréales',
    unite: 'Sacs',
    quantite_stock: 3,
    seuil_alerte: 4,
    prix_unitaire: 20000,
    date_maj: '01/12/2026',
    statut: 'Disponible',
    ...extra,
  });

const achat = (quantite: number, prix: number, extra: Record<string, unknown> = {}) =>
  enregistrer('achats_marche', {
    id: 'ach1',
    numero_achat: 'ACH-1',
    date_achat: '02/12/2026',
    fournisseur: 'Grossiste',
    code_stock: 'STO-RIZ',
    quantite,
    prix_unitaire: prix,
    montant_verse: 0,
    statut: 'Crédit fournisseur',
    ...extra,
  });

const stock = async () => (await lireUn<Fiche>('stocks_vivres', 'riz'))!;
const mouvements = () => lireTout<MouvementStock>('mouvements_stock');
const somme = async () => (await mouvements()).reduce((s, m) => s + m.quantite, 0);

describe('rules', () => {
  it.each([
    [0, 5, 'Disponible', 'Rupture'],
    [-1, 5, 'À acheter au marché', 'Rupture'],
    [5, 5, 'Disponible', 'Stock bas'],
    [2, 5, 'À acheter au marché', 'À acheter au marché'],
    [6, 5, 'À acheter au marché', 'Disponible'],
    [0.5, 0, 'Stock bas', 'Disponible'],
  ])('quantity %s with threshold %s (asked %s) is %s', (q, seuil, demande, etat) => {
    expect(etatStock(q, seuil, demande)).toBe(etat);
  });

  it('weights the unit cost by quantities, ignoring a stock below zero', () => {
    expect(coutMoyenPondere(3, 20000, 2, 25000)).toBe(22000);
    expect(coutMoyenPondere(-4, 20000, 2, 25000)).toBe(25000);
    expect(coutMoyenPondere(3, 20000, 0, 25000)).toBe(20000);
  });
});

describe('purchases into stock', () => {
  it('adds on save, moves the difference on edit, takes back on delete, in the purchase operation', async () => {
    await riz();
    await achat(2, 25000);
    expect(await stock()).toMatchObject({ quantite_stock: 5, prix_unitaire: 22000, statut: 'Disponible' });
    await achat(1, 25000, { op_uuid: nouvelUuid() });
    expect(await stock()).toMatchObject({ quantite_stock: 4, statut: 'Stock bas' });
    const r = await executer({ type: 'fiches.supprimer', table: 'achats_marche', ids: ['ach1'] }, patron);
    expect(r.ok).toBe(true);
    expect(await stock()).toMatchObject({ quantite_stock: 3, statut: 'Stock bas' });
    expect(await somme()).toBe(3);
    expect((await mouvements()).map((m) => [m.cause, m.quantite, m.source])).toEqual(
      expect.arrayContaining([
        ['achat', 2, 'achats_marche:ach1'],
        ['achat', -1, 'achats_marche:ach1'],
        ['achat', -1, 'achats_marche:ach1'],
      ]),
    );
    const journal = (await lireDernieresEntrees()).map((e) => `${e.action} ${e.cible}`);
    expect(journal.filter((e) => e === 'MOUVEMENT_STOCK achats_marche:ach1')).toHaveLength(3);
  });

  it('saves a purchase naming no stock item with a note and moves nothing', async () => {
    await riz();
    const r = await executer(
      {
        type: 'fiche.enregistrer',
        table: 'achats_marche',
        valeurs: {
          numero_achat: 'ACH-2',
          date_achat: '02/12/2026',
          fournisseur: 'Marché',
          code_stock: 'Piment',
          quantite: 4,
          prix_unitaire: 500,
          montant_verse: 2000,
          statut: 'Payé comptant',
        },
      },
      patron,
    );
    expect(r).toMatchObject({ ok: true, message: expect.stringContaining('aucune denrée « Piment »') });
    expect(await somme()).toBe(3);
  });

  it('leaves an item deleted meanwhile alone when its purchase is edited or deleted', async () => {
    await riz();
    await achat(2, 25000);
    await executer({ type: 'fiches.supprimer', table: 'stocks_vivres', ids: ['riz'] }, patron);
    await achat(5, 25000, { op_uuid: nouvelUuid() });
    const r = await executer({ type: 'fiches.supprimer', table: 'achats_marche', ids: ['ach1'] }, patron);
    expect(r.ok).toBe(true);
    expect(await stock()).toBeUndefined();
    expect((await mouvements()).filter((m) => m.cause === 'achat')).toHaveLength(1);
  });

  it('turns a typed quantity into a correction so that the stock stays the sum of its movements', async () => {
    await riz();
    await riz({ quantite_stock: 7, op_uuid: nouvelUuid() });
    expect(await stock()).toMatchObject({ quantite_stock: 7, statut: 'Disponible' });
    expect((await mouvements()).map((m) => [m.cause, m.quantite]).sort()).toEqual([
      ['correction', 3],
      ['correction', 4],
    ]);
  });
});

describe('recipes', () => {
  const ligne = (id: string, statut: string, quantite = 2) => ({
    id,
    numero_addition: 'COM-1',
    date_service: '02/12/2026',
    creneau_service: 'Service Midi',
    numero_table: 'Table 5',
    code_plat: 'PLT-RIZ',
    nb_couverts: 2,
    quantite,
    prix_unitaire: 3000,
    montant_verse: statut === 'Servi & Encaissé' ? 3000 * quantite : 0,
    mode_paiement: 'Espèces',
    statut,
  });
  const service = (motif: 'ENVOI_CUISINE' | 'ENCAISSEMENT' | 'ANNULATION_LIGNE', lignes: object[]) =>
    executer(
      {
        type: motif === 'ENCAISSEMENT' ? 'service.encaisser' : 'service.enregistrer',
        motif,
        lignes: lignes.map((l) => ({ ...l, op_uuid: nouvelUuid() })),
        versions: {},
        details: '',
      },
      patron,
    );

  beforeEach(async () => {
    await riz({ quantite_stock: 10 });
    await enregistrer('carte_plats', {
      code_plat: 'PLT-RIZ',
      designation: 'Riz sauce',
      categorie: 'Plats en sauce',
      creneau_carte: 'Midi & Soir',
      cout_revient: 1000,
      prix_unitaire: 3000,
      portions_jour: 10,
      statut: 'À la carte',
      recette: texteRecette([{ stock_id: 'riz', quantite: 0.25 }]),
    });
  });

  it('takes quantity × recipe at payment in the same operation, and puts it back when cancelled', async () => {
    expect(
      (await service('ENVOI_CUISINE', [ligne('l1', 'En cuisine'), ligne('l2', 'En cuisine', 4)])).ok,
    ).toBe(true);
    expect((await stock()).stock_exact).toBe(10);
    expect(
      (await service('ENCAISSEMENT', [ligne('l1', 'Servi & Encaissé'), ligne('l2', 'Servi & Encaissé', 4)]))
        .ok,
    ).toBe(true);
    expect(await stock()).toMatchObject({ stock_exact: 8.5, quantite_stock: 9 });
    expect((await service('ANNULATION_LIGNE', [ligne('l2', 'Annulée', 4)])).ok).toBe(true);
    expect(await stock()).toMatchObject({ stock_exact: 9.5, quantite_stock: 10 });
    expect(await somme()).toBe(9.5);
  });

  it('takes the recipe as it stands at payment, changed since the dish was last sold, items shared included', async () => {
    await enregistrer('stocks_vivres', {
      id: 'huile',
      code_stock: 'STO-HUILE',
      designation: 'Huile',
      unite: 'Litres',
      quantite_stock: 10,
      prix_unitaire: 1500,
      statut: 'Disponible',
    });
    await enregistrer('carte_plats', {
      code_plat: 'PLT-BLANC',
      designation: 'Riz blanc',
      categorie: 'Accompagnements',
      prix_unitaire: 1000,
      recette: texteRecette([{ stock_id: 'riz', quantite: 0.5 }]),
    });
    const blanc = (id: string) => ({ ...ligne(id, 'Servi & Encaissé', 1), code_plat: 'PLT-BLANC' });
    // Both dishes sold once: 10 − 0.5 − 0.5.
    expect((await service('ENCAISSEMENT', [ligne('l1', 'Servi & Encaissé'), blanc('l2')])).ok).toBe(true);
    expect((await stock()).stock_exact).toBe(9);
    // The rice dish now takes oil as well; it is paid beside the other dish taking the same rice.
    const plat = (await lireTout<Fiche>('carte_plats')).find((p) => p.code_plat === 'PLT-RIZ')!;
    await enregistrer('carte_plats', {
      ...plat,
      op_uuid: nouvelUuid(),
      recette: texteRecette([
        { stock_id: 'riz', quantite: 0.25 },
        { stock_id: 'huile', quantite: 1 },
      ]),
    });
    expect(
      (await service('ENCAISSEMENT', [ligne('l3', 'Servi & Encaissé'), blanc('l4'), blanc('l5')])).ok,
    ).toBe(true);
    expect((await stock()).stock_exact).toBe(9 - 0.5 - 0.5 - 0.5);
    expect((await lireUn<Fiche>('stocks_vivres', 'huile'))!.stock_exact).toBe(8);
    expect(await somme()).toBe(7.5 + 8);
  });

  it('takes it when the line goes to the kitchen, once, when the setting says so', async () => {
    expect((await executer({ type: 'stock.reglage', moment: 'cuisine' }, patron)).ok).toBe(true);
    await service('ENVOI_CUISINE', [ligne('l1', 'En cuisine')]);
    expect((await stock()).stock_exact).toBe(9.5);
    await service('ENCAISSEMENT', [ligne('l1', 'Servi & Encaissé')]);
    expect((await stock()).stock_exact).toBe(9.5);
  });

  it('writes nothing of a payment refused halfway, the stock included', async () => {
    await service('ENCAISSEMENT', [ligne('l1', 'Servi & Encaissé')]);
    const r = await service('ENCAISSEMENT', [
      ligne('l2', 'Servi & Encaissé'),
      ligne('l1', 'Servi & Encaissé'),
    ]);
    expect(r.ok).toBe(false);
    expect((await stock()).stock_exact).toBe(9.5);
  });
});

describe('count', () => {
  it('writes each gap as a count movement with one journal entry, and refuses a malformed count', async () => {
    await riz();
    const r = await executer(
      { type: 'stock.inventaire', comptages: [{ stock_id: 'riz', compte: 1 }] },
      patron,
    );
    expect(r).toMatchObject({ ok: true, valeur: { ecartValeur: -40000 } });
    expect(await stock()).toMatchObject({ quantite_stock: 1, statut: 'Stock bas' });
    expect((await mouvements()).find((m) => m.cause === 'inventaire')).toMatchObject({ quantite: -2 });
    const [entree] = await lireDernieresEntrees(1);
    expect(entree).toMatchObject({
      action: 'INVENTAIRE_STOCK',
      details: 'articles=1;ecarts=1;ecart_valeur=-40000',
    });
    for (const comptages of [[], [{ stock_id: 'riz', compte: -1 }], [{ stock_id: 'inconnu', compte: 1 }]]) {
      expect((await executer({ type: 'stock.inventaire', comptages }, patron)).ok).toBe(false);
    }
    expect(await somme()).toBe(1);
  });
});

describe('backup', () => {
  it('carries the movements and brings them back with the stock, refusing a malformed one', async () => {
    await riz();
    await achat(2, 25000);
    const sauvegarde = await exporterSauvegarde({}, 'phrase de passe solide');
    if (!sauvegarde.ok) throw new Error(sauvegarde.message);
    await executer({ type: 'fiches.supprimer', table: 'achats_marche', ids: ['ach1'] }, patron);
    const apercu = await ouvrirSauvegarde(sauvegarde.valeur.texte, 'phrase de passe solide');
    if (!apercu.ok) throw new Error(apercu.message);
    const abime = { ...apercu.valeur.contenu, mouvements_stock: [{ id: 'x', quantite: 'beaucoup' }] };
    expect((await restaurerSauvegarde(abime, 'patron')).ok).toBe(false);
    expect(await somme()).toBe(3);
    expect((await restaurerSauvegarde(apercu.valeur.contenu, 'patron')).ok).toBe(true);
    expect(await somme()).toBe(5);
    expect((await stock()).quantite_stock).toBe(5);
  }, 60_000);
});
