import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  NOM_BASE,
  baseLocale,
  ecrireValeur,
  fermerBaseLocale,
  generationStore,
  lireTout,
  lireUn,
  lireValeur,
  ouvrirBaseLocale,
} from './base';
import {
  appliquerTombstones,
  enregistrerFiche,
  enregistrerFiches,
  fusionnerTombstones,
  lireTombstones,
  supprimerFiches,
  type Fiche,
} from './fiches';
import { lireDernieresEntrees, verifierJournal, type EntreeJournal } from './journal';
import { executerLocalement } from './operations';
import { MAX_TOMBSTONES, type Tombstone } from './tombstones';

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

const journal = () =>
  lireTout<EntreeJournal>('journal').then((e) => e.sort((a, b) => a.horodatage.localeCompare(b.horodatage)));
const plat = { designation: 'Yassa poulet', cout_revient: 1500, prix_unitaire: 3500 };

describe('database', () => {
  it('opens under its name with every store', () => {
    expect(baseLocale().name).toBe(NOM_BASE);
    expect(NOM_BASE).toBe('kalumo_com_kalumo_sobalo');
    expect(
      baseLocale()
        .tables.map((t) => t.name)
        .sort(),
    ).toEqual([
      'achats_marche',
      'caisse_restaurant',
      'carte_plats',
      'clotures',
      'commandes_salle',
      'comptes',
      'formation',
      'journal',
      'meta',
      'mouvements_stock',
      'parametres',
      'stocks_vivres',
    ]);
  });
});

describe('write counts', () => {
  it("counts this page's writes and the writes another tab announces", async () => {
    const avant = generationStore('carte_plats');
    await enregistrerFiche('carte_plats', { id: 'p1' }, 'awa');
    await enregistrerFiche('carte_plats', { id: 'p1', op_uuid: 'op-x' }, 'awa');
    await enregistrerFiche('carte_plats', { id: 'p1', op_uuid: 'op-x' }, 'awa');
    expect(generationStore('carte_plats')).toBe(avant + 2);

    const autreOnglet = new BroadcastChannel('kalumo-ecritures');
    autreOnglet.postMessage('carte_plats');
    await expect.poll(() => generationStore('carte_plats')).toBe(avant + 3);
    autreOnglet.close();
  });
});

describe('enregistrerFiche', () => {
  it('creates then modifies a record, chaining the two journal entries', async () => {
    const creee = await enregistrerFiche('carte_plats', plat, 'awa');
    expect(creee).toMatchObject({
      ...plat,
      version_enregistrement: 1,
      est_exemple: false,
      est_formation: false,
    });
    expect(creee.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(creee.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    const modifiee = await enregistrerFiche('carte_plats', { id: creee.id, prix_unitaire: 4000 }, 'moussa');
    expect(modifiee).toMatchObject({
      designation: 'Yassa poulet',
      prix_unitaire: 4000,
      version_enregistrement: 2,
      cree_le: creee.cree_le,
    });
    expect(await lireUn('carte_plats', creee.id)).toEqual(modifiee);

    const [premiere, seconde] = await journal();
    expect(premiere).toMatchObject({
      utilisateur: 'awa',
      action: 'CREATION',
      cible: `carte_plats:${creee.id}`,
      details: 'version=1',
      hash_precedent: '0'.repeat(64),
    });
    expect(seconde).toMatchObject({
      utilisateur: 'moussa',
      action: 'MODIFICATION',
      details: 'version=2',
      hash_precedent: premiere!.hash_courant,
    });
  });

  it('returns the stored record untouched when the same operation arrives again', async () => {
    const premiere = await enregistrerFiche(
      'commandes_salle',
      { id: 'f1', op_uuid: 'op-1', quantite: 2 },
      'collab_wifi',
    );
    const repetee = await enregistrerFiche(
      'commandes_salle',
      { id: 'f1', op_uuid: 'op-1', quantite: 9 },
      'collab_wifi',
    );
    expect(repetee).toEqual(premiere);
    expect((await lireUn<Fiche>('commandes_salle', 'f1'))?.quantite).toBe(2);
    expect(await journal()).toHaveLength(1);
  });

  it('ignores the envelope values the caller sends', async () => {
    const fiche = await enregistrerFiche(
      'carte_plats',
      { id: 'neuf', version_enregistrement: 7, cree_le: '2000-01-01T00:00:00.000Z', est_formation: true },
      'awa',
    );
    expect(fiche).toMatchObject({ version_enregistrement: 1, est_formation: false });
    expect(fiche.cree_le).not.toBe('2000-01-01T00:00:00.000Z');
    expect((await journal())[0]?.action).toBe('CREATION');
  });

  it('journals no training save, and a later normal save clears the training flag', async () => {
    await enregistrerFiche('stocks_vivres', { id: 's1', designation: 'Riz' }, 'awa', true);
    expect(await lireUn('stocks_vivres', 's1')).toMatchObject({
      est_formation: true,
      version_enregistrement: 1,
    });
    expect(await journal()).toHaveLength(0);
    const normale = await enregistrerFiche('stocks_vivres', { id: 's1' }, 'awa');
    expect(normale).toMatchObject({ est_formation: false, version_enregistrement: 2 });
    expect((await journal()).map((e) => e.action)).toEqual(['MODIFICATION']);
  });

  it('refuses a store that is not a module store and writes nothing', async () => {
    await expect(enregistrerFiche('comptes', { id: 'x', role: 'proprietaire' }, 'awa')).rejects.toThrow(
      'Table inconnue : « comptes ».',
    );
    expect(await lireTout('comptes')).toEqual([]);
    expect(await journal()).toEqual([]);
  });

  it('keeps nothing of a save whose transaction fails', async () => {
    await enregistrerFiche('carte_plats', { id: 'p1', designation: 'Mafé' }, 'awa');
    // A value IndexedDB cannot store makes the record write fail inside the transaction.
    await expect(
      enregistrerFiche('carte_plats', { id: 'p1', designation: () => 0 }, 'awa'),
    ).rejects.toThrow();
    expect(await lireUn('carte_plats', 'p1')).toMatchObject({
      designation: 'Mafé',
      version_enregistrement: 1,
    });
    expect(await journal()).toHaveLength(1);
  });
});

describe('tombstones', () => {
  it('deletes selected records with one journal entry and one tombstone per id, absent ids included', async () => {
    for (const id of ['a', 'b']) await enregistrerFiche('achats_marche', { id }, 'awa');
    expect(await supprimerFiches('achats_marche', ['a', 'b', 'absent'], 'moussa')).toBe(3);
    expect(await lireTout('achats_marche')).toEqual([]);
    const tombstones = await lireTombstones();
    expect(tombstones.map((t) => [t.table, t.id, t.deleted_by])).toEqual([
      ['achats_marche', 'a', 'moussa'],
      ['achats_marche', 'b', 'moussa'],
      ['achats_marche', 'absent', 'moussa'],
    ]);
    expect((await journal()).at(-1)).toMatchObject({
      action: 'SUPPRESSION_GROUPEE',
      cible: 'achats_marche',
      details: 'nb=3',
    });
    expect(await supprimerFiches('achats_marche', [], 'moussa')).toBe(0);
    expect(await journal()).toHaveLength(3);
  });

  it('forgets the tombstone of a record saved again', async () => {
    await supprimerFiches('carte_plats', ['p1', 'p2'], 'awa');
    await enregistrerFiche('carte_plats', { id: 'p1' }, 'awa');
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['p2']);
  });

  it('forgets a tombstone another tab wrote, and one of a list stored before it had a version', async () => {
    const meta = baseLocale().table('meta');
    await supprimerFiches('carte_plats', ['p1'], 'awa');
    // A save of a record the list does not hold leaves the list alone.
    const version = await lireValeur('meta', 'tombstones_sync_version');
    await enregistrerFiche('carte_plats', { id: 'p3' }, 'awa');
    expect(await lireValeur('meta', 'tombstones_sync_version')).toBe(version);
    // Another tab adds one, through its own writes: this page's knowledge of the list is then old.
    const [p1] = await lireTombstones();
    await meta.bulkPut([
      { cle: 'tombstones_sync', valeur: [p1, { ...p1, id: 'p2' }] },
      { cle: 'tombstones_sync_version', valeur: Number(version) + 1 },
    ]);
    await enregistrerFiche('carte_plats', { id: 'p2' }, 'awa');
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['p1']);
    // A list written before the version existed.
    await meta.delete('tombstones_sync_version');
    await meta.put({ cle: 'tombstones_sync', valeur: [p1, { ...p1, id: 'p4' }] });
    await enregistrerFiche('carte_plats', { id: 'p4' }, 'awa');
    await enregistrerFiche('carte_plats', { id: 'p5' }, 'awa');
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['p1']);
    await enregistrerFiches('carte_plats', [{ id: 'p1' }, { id: 'p6' }], 'awa');
    expect(await lireTombstones()).toEqual([]);
  });

  it('keeps the latest 2000 tombstones, and a repeated deletion keeps its place', async () => {
    const ids = Array.from({ length: MAX_TOMBSTONES + 1 }, (_, i) => `f${i}`);
    await supprimerFiches('caisse_restaurant', ids, 'awa');
    let liste = await lireTombstones();
    expect(liste).toHaveLength(MAX_TOMBSTONES);
    expect([liste[0]?.id, liste.at(-1)?.id]).toEqual(['f1', `f${MAX_TOMBSTONES}`]);

    const avant = liste[5]!;
    await new Promise((r) => setTimeout(r, 5));
    await supprimerFiches('caisse_restaurant', [avant.id], 'moussa');
    liste = await lireTombstones();
    expect(liste[5]).toMatchObject({ id: avant.id, deleted_by: 'moussa' });
    expect(liste[5]!.deleted_at > avant.deleted_at).toBe(true);
  });

  it('merges received tombstones of any table, new ones at the end', async () => {
    await supprimerFiches('carte_plats', ['p1'], 'awa');
    const recues: Tombstone[] = [
      { table: 'inconnue', id: 'z', deleted_at: '2026-11-29T10:00:00.000Z', deleted_by: 'x' },
      { table: 'carte_plats', id: 'p1', deleted_at: '2026-11-30T10:00:00.000Z', deleted_by: 'y' },
    ];
    const fusion = await fusionnerTombstones(recues);
    expect(fusion.map((t) => [t.id, t.deleted_by])).toEqual([
      ['p1', 'y'],
      ['z', 'x'],
    ]);
    expect(await lireTombstones()).toEqual(fusion);
  });

  it('applies received tombstones to module stores only and journals only real deletions', async () => {
    await enregistrerFiche('stocks_vivres', { id: 's1' }, 'awa');
    await enregistrerFiche('stocks_vivres', { id: 's2' }, 'awa');
    const t = (table: string, id: string): Tombstone => ({
      table,
      id,
      deleted_at: '2026-11-29T10:00:00.000Z',
      deleted_by: 'paquet',
    });

    expect(
      await appliquerTombstones(
        [t('stocks_vivres', 's1'), t('stocks_vivres', 'absent'), t('comptes', 's2')],
        'awa',
      ),
    ).toBe(1);
    expect((await lireTout<Fiche>('stocks_vivres')).map((f) => f.id)).toEqual(['s2']);
    expect((await journal()).at(-1)).toMatchObject({
      action: 'SYNC_TOMBSTONES',
      cible: 'sync_locale',
      details: 'nb=1',
    });

    const entrees = (await journal()).length;
    expect(await appliquerTombstones([t('inconnue', 'q')], 'awa')).toBe(0);
    expect(await journal()).toHaveLength(entrees);
    expect((await lireTombstones()).map((x) => x.table)).toContain('inconnue');
  });

  it('reads an absent or damaged tombstone entry as an empty list', async () => {
    expect(await lireTombstones()).toEqual([]);
    await ecrireValeur('meta', 'tombstones_sync', 'abîmé');
    expect(await lireTombstones()).toEqual([]);
    await supprimerFiches('carte_plats', ['p1'], 'awa');
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['p1']);
  });
});

describe('latest journal entries', () => {
  it('reads the most recent entries first', async () => {
    for (const id of ['a', 'b', 'c']) await enregistrerFiche('carte_plats', { id }, 'awa');
    expect((await lireDernieresEntrees(2)).map((e) => e.cible)).toEqual(['carte_plats:c', 'carte_plats:b']);
  });
});

describe('several records at once', () => {
  it('writes every record with its journal entry, or nothing when one write fails', async () => {
    const ecrites = await enregistrerFiches('carte_plats', [plat, { ...plat, designation: 'Mafé' }], 'awa');
    expect(ecrites.map((f) => f.version_enregistrement)).toEqual([1, 1]);
    expect((await journal()).map((e) => e.action)).toEqual(['CREATION', 'CREATION']);

    const illisible = { ...plat, designation: () => 'pas une valeur' };
    await expect(
      enregistrerFiches('carte_plats', [{ ...plat, designation: 'Garba' }, illisible], 'awa'),
    ).rejects.toThrow();
    expect((await lireTout<Fiche>('carte_plats')).map((f) => f.designation).sort()).toEqual([
      'Mafé',
      'Yassa poulet',
    ]);
    expect(await journal()).toHaveLength(2);
  });

  it('writes nothing of a big import whose write fails after its first slices, and tells its progress', async () => {
    const lignes = Array.from({ length: 1200 }, (_, i) => ({ ...plat, designation: `Plat ${i}` }));
    const store = baseLocale().table('carte_plats');
    const bulkPut = store.bulkPut.bind(store);
    let appels = 0;
    const espion = vi.spyOn(store, 'bulkPut').mockImplementation((fiches) => {
      appels += 1;
      return appels === 3 ? Dexie.Promise.reject(new Error('disque plein')) : bulkPut(fiches);
    });
    await expect(enregistrerFiches('carte_plats', lignes, 'awa')).rejects.toThrow('disque plein');
    espion.mockRestore();
    // The two slices under way when the third failed may have been followed by one more.
    expect(appels).toBeGreaterThanOrEqual(3);
    expect(await lireTout('carte_plats')).toEqual([]);
    expect(await journal()).toEqual([]);

    const parts: number[] = [];
    await enregistrerFiches('carte_plats', lignes, 'awa', false, (f) => parts.push(f));
    expect(parts.length).toBeGreaterThan(2);
    expect(parts).toEqual([...parts].sort((a, b) => a - b));
    expect(parts.at(-1)).toBe(1);
    expect(await lireTout('carte_plats')).toHaveLength(1200);
    expect(await verifierJournal()).toEqual({ intact: true, total: 1200 });
  });

  it('follows the same rules as one save after the other: a repeated id, a repeated operation, tombstones, the chain', async () => {
    await enregistrerFiche('carte_plats', { ...plat, id: 'p0' }, 'awa');
    await supprimerFiches('carte_plats', ['p1', 'p9'], 'awa');
    const ecrites = await enregistrerFiches(
      'carte_plats',
      [
        { ...plat, id: 'p1', op_uuid: 'op-a' },
        { ...plat, id: 'p1', op_uuid: 'op-b', designation: 'Mafé' },
        { ...plat, id: 'p1', op_uuid: 'op-b', designation: 'ignorée' },
        { ...plat, id: 'p0', prix_unitaire: 4000 },
      ],
      'awa',
    );
    expect(ecrites.map((f) => [f.id, f.version_enregistrement, f.designation])).toEqual([
      ['p1', 1, 'Yassa poulet'],
      ['p1', 2, 'Mafé'],
      ['p1', 2, 'Mafé'],
      ['p0', 2, 'Yassa poulet'],
    ]);
    expect(await lireUn<Fiche>('carte_plats', 'p0')).toMatchObject({
      prix_unitaire: 4000,
      marge_unitaire: 2500,
    });
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['p9']);
    expect((await journal()).map((e) => `${e.action} ${e.cible} ${e.details}`)).toEqual([
      'CREATION carte_plats:p0 version=1',
      'SUPPRESSION_GROUPEE carte_plats nb=2',
      'CREATION carte_plats:p1 version=1',
      'MODIFICATION carte_plats:p1 version=2',
      'MODIFICATION carte_plats:p0 version=2',
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 5 });
  });
});

describe('journal entries of a save that moves the stock', () => {
  it('chain the record after the movement written before it in the same transaction, on every save path', async () => {
    const stock = {
      id: 'riz',
      code_stock: 'STO-RIZ',
      designation: 'Riz',
      unite: 'Sacs',
      quantite_stock: 3,
      prix_unitaire: 20000,
      statut: 'Disponible',
    };
    const achat = (id: string) => ({
      id,
      numero_achat: id,
      date_achat: '02/12/2026',
      code_stock: 'STO-RIZ',
      quantite: 2,
      prix_unitaire: 20000,
      statut: 'Payé',
    });
    await enregistrerFiche('stocks_vivres', stock, 'awa');
    await enregistrerFiche('achats_marche', achat('a1'), 'awa');
    await enregistrerFiches('achats_marche', [achat('a2'), achat('a3')], 'awa');
    const r = await executerLocalement(
      { type: 'fiche.enregistrer', table: 'achats_marche', valeurs: achat('a4') },
      { identifiant: 'awa', role: 'proprietaire' },
    );
    expect(r.ok).toBe(true);
    const actions = (await journal()).map((e) => `${e.action} ${e.cible}`);
    for (const id of ['a1', 'a4'])
      expect(actions.indexOf(`CREATION achats_marche:${id}`)).toBe(
        actions.indexOf(`MOUVEMENT_STOCK achats_marche:${id}`) + 1,
      );
    expect(actions.filter((a) => a.startsWith('MOUVEMENT_STOCK'))).toHaveLength(4);
    expect(await verifierJournal()).toEqual({ intact: true, total: actions.length });
  });
});
