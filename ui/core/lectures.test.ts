import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale, ecrireTous, effacerTous, fermerBaseLocale, ouvrirBaseLocale } from './base';
import { enregistrerFiche } from './fiches';
import { compterFichesModules } from './lectures';

// An empty local storage: what the page sees once the browser's site data other than the database
// was cleared. The counts must not depend on it.
beforeEach(async () => {
  vi.stubGlobal('localStorage', {
    getItem: () => null,
    setItem: () => undefined,
    removeItem: () => undefined,
  });
  await ouvrirBaseLocale();
});
afterEach(async () => {
  vi.unstubAllGlobals();
  await fermerBaseLocale({ supprimer: true });
});

const plats = async () => (await compterFichesModules()).module1;

describe("the dashboard's counts", () => {
  it('leave training records out, whatever wrote them, from the data alone', async () => {
    await enregistrerFiche('carte_plats', { designation: 'Mafé', est_exemple: true }, 'awa');
    await enregistrerFiche('stocks_vivres', { designation: 'Riz' }, 'awa');
    await enregistrerFiche('carte_plats', { designation: 'Essai' }, 'awa', true);
    expect(await compterFichesModules()).toEqual({
      module1: 1,
      module2: 0,
      module3: 1,
      module4: 0,
      module5: 0,
    });

    // Written as they are (a restore, received records): the training flag is noted all the same.
    await ecrireTous('commandes_salle', [
      { id: 'a', est_formation: true },
      { id: 'b', est_formation: false },
    ]);
    expect((await compterFichesModules()).module2).toBe(1);
    await effacerTous('carte_plats', []);
    expect(await plats()).toBe(1);
  });

  it('look once for training records in a database written before the notes', async () => {
    await enregistrerFiche('carte_plats', { designation: 'Mafé' }, 'awa');
    await enregistrerFiche('carte_plats', { designation: 'Essai' }, 'awa', true);
    await baseLocale().table('meta').bulkDelete(['formation_verifiee', 'formation_presente:carte_plats']);
    expect(await plats()).toBe(1);
    expect(await baseLocale().table('meta').get('formation_presente:carte_plats')).toEqual({
      cle: 'formation_presente:carte_plats',
      valeur: true,
    });
  });

  it('are kept from one count to the next until any write reaches their store', async () => {
    await enregistrerFiche('carte_plats', { designation: 'Mafé' }, 'awa');
    const meta = baseLocale().table('meta');
    const fausser = async () => {
      const gardes = (await meta.get('comptes_fiches')).valeur;
      await meta.put({
        cle: 'comptes_fiches',
        valeur: { ...gardes, carte_plats: { ...gardes.carte_plats, compte: 7 } },
      });
    };
    const ecritures: [string, () => Promise<unknown>, number][] = [
      ['a save', () => enregistrerFiche('carte_plats', { designation: 'Yassa' }, 'awa'), 2],
      [
        'records written as they are',
        () => ecrireTous('carte_plats', [{ id: 'x', designation: 'Attiéké' }]),
        3,
      ],
      ['a deletion', () => effacerTous('carte_plats', ['x']), 2],
      ['a write to another store', () => enregistrerFiche('stocks_vivres', { designation: 'Riz' }, 'awa'), 7],
    ];
    for (const [nom, ecrire, attendu] of ecritures) {
      expect(await plats()).toBeGreaterThan(0);
      await fausser();
      // Nothing was written since: the kept count is the one given.
      expect(await plats(), nom).toBe(7);
      await ecrire();
      expect(await plats(), nom).toBe(attendu);
    }
  });
});
