import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { baseLocale, fermerBaseLocale, ouvrirBaseLocale } from './base';
import { sha256Hex } from './empreinte';
import { enregistrerFiche } from './fiches';
import { HASH_INITIAL, ajouterJournal, contenuChaine, verifierJournal, type EntreeJournal } from './journal';

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

const tableJournal = () => baseLocale().table<EntreeJournal, string>('journal');
const dansLOrdre = async () => await tableJournal().orderBy('horodatage').toArray();

async function journalDe(n: number): Promise<EntreeJournal[]> {
  for (let i = 0; i < n; i++) await ajouterJournal('awa', 'MAJ_PARAMETRES', 'structure', `Maquis ${i}`);
  return dansLOrdre();
}

describe('ajouterJournal', () => {
  it('chains the first entry to 64 zeros and hashes the chained content', async () => {
    const entree = await ajouterJournal('awa', 'INITIALISATION', 'appareil_maitre', 'Chez Awa | Maquis');
    expect(entree.hash_precedent).toBe(HASH_INITIAL);
    expect(entree.hash_courant).toBe(
      await sha256Hex(
        `${HASH_INITIAL}|${entree.horodatage}|awa|INITIALISATION|appareil_maitre|Chez Awa | Maquis`,
      ),
    );
    expect(entree.hash_courant).toMatch(/^[0-9a-f]{64}$/);
  });

  it('keeps the chain intact under concurrent appends and saves, with strictly increasing instants', async () => {
    await Promise.all([
      ...Array.from({ length: 20 }, (_, i) => ajouterJournal('awa', 'MAJ_PARAMETRES', 'structure', `n${i}`)),
      ...Array.from({ length: 20 }, (_, i) => enregistrerFiche('carte_plats', { id: `p${i}` }, 'moussa')),
    ]);
    const entrees = await dansLOrdre();
    expect(entrees).toHaveLength(40);
    for (let i = 1; i < entrees.length; i++) {
      expect(entrees[i]!.horodatage > entrees[i - 1]!.horodatage).toBe(true);
      expect(entrees[i]!.hash_precedent).toBe(entrees[i - 1]!.hash_courant);
    }
    expect(await verifierJournal()).toEqual({ intact: true, total: 40 });
  });

  it('chains after an entry another tab appended meanwhile, and after one whose transaction failed', async () => {
    await enregistrerFiche('carte_plats', { designation: 'Alloco' }, 'awa');
    // Another tab's entry, chained to the same last entry this page knows.
    const [avant] = await dansLOrdre();
    const autre = {
      id: 'ffffffff-0000-4000-8000-000000000000',
      horodatage: new Date(Date.parse(avant!.horodatage) + 1).toISOString(),
      utilisateur: 'moussa',
      action: 'MAJ_PARAMETRES',
      cible: 'structure',
      details: 'autre onglet',
      hash_precedent: avant!.hash_courant,
    };
    await tableJournal().add({ ...autre, hash_courant: await sha256Hex(contenuChaine(autre)) });
    await enregistrerFiche('carte_plats', { designation: 'Bissap' }, 'awa');
    // A value the database cannot store fails the save after its entry was chained and added.
    await expect(enregistrerFiche('carte_plats', { designation: () => 0 }, 'awa')).rejects.toThrow();
    await enregistrerFiche('carte_plats', { designation: 'Thiéboudienne' }, 'awa');
    const entrees = await dansLOrdre();
    expect(entrees.map((e) => e.utilisateur)).toEqual(['awa', 'moussa', 'awa', 'awa']);
    expect(entrees[2]!.hash_precedent).toBe(entrees[1]!.hash_courant);
    expect(await verifierJournal()).toEqual({ intact: true, total: 4 });
    // The save that met the other tab's entry was given up whole and made again: each record once.
    expect(await baseLocale().table('carte_plats').count()).toBe(3);
  });
});

describe('verifierJournal', () => {
  it('finds an empty journal intact', async () => {
    expect(await verifierJournal()).toEqual({ intact: true, total: 0 });
  });

  it.each(['utilisateur', 'action', 'cible', 'details', 'horodatage'] as const)(
    'reports the position of an entry whose %s was changed',
    async (champ) => {
      const entrees = await journalDe(4);
      const cible = entrees[2]!;
      const valeur = cible[champ];
      // Instants are distinct up to the millisecond, so a changed final "Z" keeps the entries' order.
      const modifiee = champ === 'horodatage' ? valeur.replace(/Z$/, 'z') : valeur + 'x';
      await tableJournal().put({ ...cible, [champ]: modifiee });
      expect(await verifierJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 2 });
    },
  );

  it('follows the order of the instants index, entries of the same instant by id', async () => {
    const instant = '2026-03-01T08:00:00.000Z';
    let precedent = HASH_INITIAL;
    for (const id of ['b', 'a', 'c'].sort()) {
      const sansHash = {
        id,
        horodatage: instant,
        utilisateur: 'awa',
        action: 'X',
        cible: id,
        details: '',
        hash_precedent: precedent,
      };
      precedent = await sha256Hex(contenuChaine(sansHash));
      await tableJournal().add({ ...sansHash, hash_courant: precedent });
    }
    await ajouterJournal('awa', 'MAJ_PARAMETRES', 'structure', 'après');
    expect(await verifierJournal()).toEqual({ intact: true, total: 4 });
  });

  it('reports the entry that followed a deleted one', async () => {
    const entrees = await journalDe(3);
    await tableJournal().delete(entrees[1]!.id);
    expect(await verifierJournal()).toEqual({ intact: false, total: 2, anomalieIndex: 1 });
  });

  it('reports an entry inserted with a recomputed hash of its own', async () => {
    const entrees = await journalDe(2);
    const sansHash = {
      id: '00000000-0000-4000-8000-000000000000',
      horodatage: entrees[0]!.horodatage,
      utilisateur: 'intrus',
      action: 'CREATION',
      cible: 'carte_plats:x',
      details: 'version=1',
      hash_precedent: entrees[0]!.hash_courant,
    };
    await tableJournal().add({ ...sansHash, hash_courant: await sha256Hex(contenuChaine(sansHash)) });
    const resultat = await verifierJournal();
    expect(resultat.intact).toBe(false);
    expect(resultat.total).toBe(3);
  });
});
