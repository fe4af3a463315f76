import { describe, expect, it } from 'vitest';
import { estMouvement } from '../core/stocks/regles';
import type { TablesCollaborateur } from './fileAttente';
import { estFicheRecue } from './fusion';
import { Assemblage, decouperReponse, FICHES_PAR_LOT, lireFlux } from './travailleurInstantane';
import {
  ajouterSuppressions,
  appliquerChangements,
  changementsDeTable,
  idsDepuis,
  lireChangements,
} from './delta';

describe('changes published by the main device', () => {
  const groupes = new Map([
    [5, ['a']],
    [6, ['b', 'a']],
    [7, ['c']],
  ]);

  it.each([
    ['nothing written since the last publish', 7, { n: 7, base: 0 }, []],
    ['a record written twice between two publishes is sent once', 4, { n: 7, base: 0 }, ['a', 'b', 'c']],
    ['only the writes after the last publish', 6, { n: 7, base: 0 }, ['c']],
    ['notes dropped since the last publish: everything', 2, { n: 7, base: 4 }, null],
    ['a note missing: everything', 3, { n: 7, base: 0 }, null],
    ['a store whose writes restarted (a fresh database): everything', 9, { n: 7, base: 0 }, null],
  ])('%s', (_cas, publie, etat, attendu) => {
    expect(idsDepuis(publie, etat, groupes)).toEqual(attendu);
  });

  it('a stored record is sent whole, a missing one or a training record is deleted', () => {
    const ids = ['a', 'b', 'c'];
    const fiches = [{ id: 'a', total_ttc: 1 }, undefined, { id: 'c', est_formation: true }];
    expect(changementsDeTable(ids, fiches)).toEqual({ maj: [{ id: 'a', total_ttc: 1 }], suppr: ['b', 'c'] });
  });
});

describe("the phone's copy brought up to date", () => {
  const copie = {
    commandes_salle: [
      { id: 'a', total_ttc: 1 },
      { id: 'b', total_ttc: 2 },
    ],
    menu_plats: [{ id: 'p', nom_plat: 'Poulet DG' }],
  };

  it('applies an upsert of a known record in place, a new one in front, and a delete', () => {
    const apres = appliquerChangements(copie, {
      commandes_salle: {
        maj: [
          { id: 'b', total_ttc: 20 },
          { id: 'n', total_ttc: 9 },
        ],
        suppr: ['a'],
      },
    });
    expect(apres.commandes_salle).toEqual([
      { id: 'n', total_ttc: 9 },
      { id: 'b', total_ttc: 20 },
    ]);
    expect(apres.menu_plats).toBe(copie.menu_plats);
    expect(copie.commandes_salle).toHaveLength(2);
  });

  it('gives the same result for many records at once as one by one', () => {
    const maj = Array.from({ length: 50 }, (_, i) => ({ id: i % 2 ? `n${i}` : 'a', total_ttc: i }));
    const enBloc = appliquerChangements(copie, { commandes_salle: { maj, suppr: [] } });
    let unParUn: TablesCollaborateur = copie;
    for (const f of maj)
      unParUn = appliquerChangements(unParUn, { commandes_salle: { maj: [f], suppr: [] } });
    // The repeated id keeps its last version in both cases.
    expect(enBloc.commandes_salle!.find((f) => f.id === 'a')).toEqual({ id: 'a', total_ttc: 48 });
    expect(new Set(enBloc.commandes_salle!.map((f) => f.id))).toEqual(
      new Set(unParUn.commandes_salle!.map((f) => f.id)),
    );
  });

  it('reads only well-formed changes of the shared stores from an answer', () => {
    const lus = lireChangements(
      {
        commandes_salle: { maj: [{ id: 'a' }, { pas: 'id' }, 'x'], suppr: ['b', 3] },
        comptes: { maj: [{ id: 'pirate' }], suppr: [] },
        menu_plats: 'texte',
      },
      ['commandes_salle', 'menu_plats'],
    );
    expect(lus).toEqual({ commandes_salle: { maj: [{ id: 'a' }], suppr: ['b'] } });
  });

  it('keeps of a store with its own check only the rows that pass it', () => {
    const mouvement = {
      id: 'm1',
      stock_id: 's1',
      cause: 'achat',
      quantite: 5,
      source: 'achats_marche:a1',
      cree_le: '2026-12-02T10:00:00.000Z',
      auteur: 'patron',
    };
    const lus = lireChangements(
      {
        mouvements_stock: {
          maj: [mouvement, { ...mouvement, id: 'm2', quantite: 'beaucoup' }, { id: 'm3' }],
          suppr: [],
        },
        commandes_salle: { maj: [{ id: 'a' }], suppr: [] },
      },
      ['commandes_salle', 'mouvements_stock'],
      (table) => (table === 'mouvements_stock' ? estMouvement : estFicheRecue),
    );
    expect(lus.mouvements_stock!.maj).toEqual([mouvement]);
    expect(lus.commandes_salle!.maj).toEqual([{ id: 'a' }]);
  });

  it('takes off the copy the records of new tombstones only, unless written again since', () => {
    const trace = (table: string, id: string, deleted_at = '2026-12-13T10:00:00.000Z') => ({
      table,
      id,
      deleted_at,
      deleted_by: 'awa',
    });
    const connues = [trace('commandes_salle', 'a')];
    const recues = [
      ...connues,
      trace('commandes_salle', 'b'),
      trace('comptes', 'x'),
      trace('menu_plats', 'p'),
    ];
    const changements = ajouterSuppressions(
      { menu_plats: { maj: [{ id: 'p', nom_plat: 'Poulet DG' }], suppr: [] } },
      connues,
      recues,
      ['commandes_salle', 'menu_plats'],
    );
    expect(changements).toEqual({
      commandes_salle: { maj: [], suppr: ['b'] },
      menu_plats: { maj: [{ id: 'p', nom_plat: 'Poulet DG' }], suppr: ['p'] },
    });
    const apres = appliquerChangements(copie, changements);
    expect(apres.commandes_salle).toEqual([{ id: 'a', total_ttc: 1 }]);
    expect(apres.menu_plats).toEqual([{ id: 'p', nom_plat: 'Poulet DG' }]);
  });
});

describe("a phone's first load read in batches", () => {
  it('gives back the same answer as one parse, records in order, and null for an unreadable text', () => {
    const fiches = Array.from({ length: FICHES_PAR_LOT * 2 + 3 }, (_, i) => ({ id: `f${i}` }));
    const reponse = {
      ok: true,
      revision: 9,
      tables: { commandes_salle: fiches, menu_plats: [] },
      compte: {},
    };
    const messages = [...decouperReponse(JSON.stringify(reponse))];
    expect(messages.filter((m) => m.type === 'lot')).toHaveLength(3);
    const assemblage = new Assemblage();
    const resultats = messages.map((m) => assemblage.recevoir(m));
    expect(resultats.at(-1)).toEqual({ corps: { ...reponse, tables: { commandes_salle: fiches } } });
    expect(resultats.slice(0, -1).every((r) => r === undefined)).toBe(true);

    const sansTables = { ok: true, revision: 9, compte: {} };
    expect(new Assemblage().recevoir([...decouperReponse(JSON.stringify(sansTables))][0]!)).toEqual({
      corps: sansTables,
    });
    expect([...decouperReponse('{"tables": [')]).toEqual([{ type: 'fin', corps: null, tables: false }]);
  });

  it('puts the column layout back into records, UUID columns included, and skips a malformed group', () => {
    const reponse = {
      ok: true,
      revision: 4,
      colonnes: {
        carte_plats: [
          {
            cles: ['id', 'nom', '__proto__'],
            colonnes: [{ uuid: '/+7dzLuqmYh3ZlVEMyIRAAARIjNEVWZ3iJmqu8zd7v8=' }, ['Eru', 'Ndolé'], [1, 2]],
          },
          { cles: ['id'], colonnes: [['p3']] },
          { cles: ['id', 'nom'], colonnes: [['p4', 'p5'], ['un seul']] },
          { cles: ['id'], colonnes: [{ uuid: 'AAEC' }] },
        ],
      },
    };
    let fin: { corps: Record<string, unknown> | null } | undefined;
    const assemblage = new Assemblage();
    for (const m of decouperReponse(JSON.stringify(reponse))) fin = assemblage.recevoir(m) ?? fin;
    const fiches = (fin!.corps!.tables as Record<string, Record<string, unknown>[]>).carte_plats!;
    expect(fiches.map((f) => f.id)).toEqual([
      'ffeeddcc-bbaa-9988-7766-554433221100',
      '00112233-4455-6677-8899-aabbccddeeff',
      'p3',
    ]);
    expect(fiches[1]!.nom).toBe('Ndolé');
    // A key named like the prototype stays an own value.
    expect(Object.getPrototypeOf(fiches[0])).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(fiches[0], '__proto__')?.value).toBe(1);
    expect(fin!.corps!.colonnes).toBeUndefined();
  });

  it('decodes a body arriving in pieces, a character cut between two of them included', async () => {
    const octets = new TextEncoder().encode(JSON.stringify({ ok: true, nom: 'Attiéké, ndolé — 5 000 FCFA' }));
    const coupe = octets.indexOf(0xc3) + 1; // inside the two bytes of « é »
    const flux = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(octets.slice(0, coupe));
        c.enqueue(octets.slice(coupe));
        c.close();
      },
    });
    const recus: number[] = [];
    const texte = await lireFlux(flux, (n) => recus.push(n));
    expect(JSON.parse(texte)).toEqual({ ok: true, nom: 'Attiéké, ndolé — 5 000 FCFA' });
    // Told at once for the first piece (then at most every 100 ms).
    expect(recus[0]).toBe(coupe);
  });
});
