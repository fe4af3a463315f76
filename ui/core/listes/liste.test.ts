import { describe, expect, it } from 'vitest';
import { catalogueModules, evaluerCalcules, moduleParId, type ValeursFiche } from '../catalogue';
import {
  colonnesCompactes,
  filtrage,
  filtrer,
  libelleCourtColonne,
  ligneCompte,
  listeAffichee,
  normaliser,
  ordreChargement,
  reporterTris,
  totauxColonnes,
  trier,
  trierMemorise,
  trierParTranches,
  TOUS,
} from './liste';

const m1 = moduleParId('module1');
const plats: ValeursFiche[] = m1.exemples.map((e, i) => ({
  ...evaluerCalcules(m1, e),
  id: `id-${i}`,
  cree_le: '2026-11-29T10:00:00.000Z',
  est_exemple: true,
}));

const etat = { recherche: '', filtreStatut: TOUS, triColonne: '', triSens: 'asc' as const };

describe('search and filter', () => {
  it.each([
    ['thieb', 1],
    ['legumes', 1],
    ['LÉGUMES', 1],
    ['2026', 4],
    ['plats en sauce', 3],
    ['rien de tel', 0],
  ])('search %j finds %i dishes', (recherche, n) => {
    expect(filtrer(m1, plats, { ...etat, recherche })).toHaveLength(n);
  });

  it('finds a value by its text without accents, whatever its script or form of accents', () => {
    const valeurs = [
      'Attiéké Œuf — ÉTÉ',
      'Cre\u0300me bru\u0302le\u0301e',
      'İbrahim Ångström',
      'Ḍọ̀ọ̀ṣì',
      'Ελληνικά ά',
      'Йогурт',
      'ﬁlet 100 €',
    ];
    const fiches = valeurs.map((x, i) => ({ id: `v${i}`, x }));
    for (const [i, x] of valeurs.entries()) {
      const recherche = normaliser(x).slice(2, 9);
      expect(
        filtrer(m1, fiches, { ...etat, recherche }).map((f) => f.id),
        x,
      ).toContain(`v${i}`);
    }
  });

  it('filters on the exact status text', () => {
    expect(filtrer(m1, plats, { ...etat, filtreStatut: 'Plat du jour' }).map((f) => f.code_plat)).toEqual([
      'PLT-SBL-001',
    ]);
  });
});

describe('sort', () => {
  const m2 = moduleParId('module2');
  it('sorts dates as AAAA-MM-JJ, amounts as numbers, computed non-amounts as text', () => {
    const additions = [
      { date_service: '29/11/2026' },
      { date_service: '05/12/2026' },
      { date_service: '01/01/2025' },
    ];
    expect(trier(m2, additions, 'date_service', 'desc').map((f) => f.date_service)).toEqual([
      '05/12/2026',
      '29/11/2026',
      '01/01/2025',
    ]);
    const marges = [{ marge_unitaire: 500 }, { marge_unitaire: 2000 }];
    expect(trier(m1, marges, 'marge_unitaire', 'asc').map((f) => f.marge_unitaire)).toEqual([2000, 500]);
    const prix = [{ prix_unitaire: 500 }, { prix_unitaire: 2000 }, { prix_unitaire: '' }];
    expect(trier(m1, prix, 'prix_unitaire', 'asc').map((f) => f.prix_unitaire)).toEqual(['', 500, 2000]);
    expect(trier(m1, plats, 'designation', 'asc').map((f) => f.code_plat)).toEqual([
      'PLT-SBL-004',
      'PLT-SBL-003',
      'PLT-SBL-001',
      'PLT-SBL-002',
    ]);
  });

  it('keeps equal keys in loading order (stable) and filters after sorting', () => {
    const r = listeAffichee(m1, plats, {
      ...etat,
      recherche: 'sauce',
      triColonne: 'categorie',
      triSens: 'desc',
    });
    expect(r.map((f) => f.code_plat)).toEqual(['PLT-SBL-001', 'PLT-SBL-002', 'PLT-SBL-003']);
  });
});

describe('compact table', () => {
  it('picks at most three columns with their short headers', () => {
    expect(
      catalogueModules.map((m) =>
        colonnesCompactes(m).map((c) => `${c.cle}:${c.entete}${c.estMontant ? '$' : ''}`),
      ),
    ).toEqual([
      ['code_plat:Code plat', 'designation:Plat', 'cout_revient:Coût revient$'],
      ['numero_addition:Réf.', 'date_service:Date', 'creneau_service:Service'],
      ['code_stock:Code stock', 'designation:Denrée', 'prix_unitaire:Coût unitaire$'],
      ['numero_achat:Réf.', 'date_achat:Date', 'montant_total:Total achat$'],
      ['numero_piece:Réf.', 'date_operation:Date', 'montant_entree:Entrée caisse$'],
    ]);
    expect(libelleCourtColonne('Catégorie')).toBe('Cat.');
    expect(libelleCourtColonne('Montant reellement verse')).toBe('Versé');
    expect(libelleCourtColonne('Observations détaillées')).toBe('Observations');
    expect(libelleCourtColonne('Abcdefghijklmnopq rs')).toBe('Abcdefghijkl');
  });

  it('sums the amount columns, skipping what is not a number', () => {
    const m4 = moduleParId('module4');
    const totaux = totauxColonnes(colonnesCompactes(m4), [
      { montant_total: 52500 },
      { montant_total: 0.105 },
      { montant_total: 'x' },
    ]);
    expect(totaux).toEqual({ montant_total: 52500.11 });
  });
});

it('writes the count line', () => {
  expect(ligneCompte(plats, true)).toBe('4 éléments (exemples)');
  expect(ligneCompte([...plats, { est_exemple: false }], false)).toBe('5 éléments · Lecture seule');
  expect(ligneCompte([], true)).toBe('0 élément');
});

describe('kept sorts and refined searches', () => {
  const m2 = moduleParId('module2');
  const additions: ValeursFiche[] = Array.from({ length: 60 }, (_, i) => ({
    id: `a${i}`,
    date_service: `${String(1 + (i % 5)).padStart(2, '0')}/12/2026`,
    numero_table: `Table ${i % 7}`,
    quantite: i % 4,
    statut: i % 3 ? 'Servi & Encaissé' : 'En cuisine',
  }));

  it('carries a kept sort over a save and a deletion exactly as a full stable sort would order it', () => {
    for (const [colonne, sens] of [
      ['date_service', 'desc'],
      ['numero_table', 'asc'],
      ['quantite', 'desc'],
    ] as const) {
      trierMemorise(m2, additions, colonne, sens);
      const modifiee = {
        ...additions[10]!,
        date_service: '03/12/2026',
        quantite: 2,
        numero_table: 'Table 3',
      };
      const apres = [modifiee, ...additions.filter((f) => f.id !== 'a10' && f.id !== 'a20')];
      reporterTris(m2, additions, apres, new Set(['a10', 'a20']), [modifiee]);
      expect(trierMemorise(m2, apres, colonne, sens)).toEqual(trier(m2, apres, colonne, sens));
    }
  });

  it('refines a growing search from the previous result and gives the same records as a full pass', () => {
    const etat1 = { recherche: 'table', filtreStatut: 'En cuisine' };
    const precedent = filtrage(m2, additions, etat1);
    const etat2 = { recherche: 'Table 3', filtreStatut: 'En cuisine' };
    expect(filtrage(m2, additions, etat2, precedent).resultat).toEqual(filtrer(m2, additions, etat2));
    expect(filtrage(m2, additions, { ...etat2, filtreStatut: TOUS }, precedent).resultat).toHaveLength(9);
  });

  it('sorts by slices exactly as the full stable sort, runs and merges of every length included', async () => {
    // 1 300 records: several runs of the slice sort, an odd last run, many equal keys.
    const longue: ValeursFiche[] = Array.from({ length: 1300 }, (_, i) => ({
      id: `l${i}`,
      date_service: `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/2026`,
      numero_table: `Table ${(i * 7) % 13} é`,
      quantite: (i * 31) % 17,
    }));
    // The same records already in date order: runs in order are merged by copying them.
    const parDate = trier(m2, longue, 'date_service', 'asc');
    for (const [colonne, sens, source] of [
      ['date_service', 'desc', longue],
      ['numero_table', 'asc', longue],
      ['quantite', 'desc', longue],
      ['date_service', 'asc', parDate],
      ['date_service', 'desc', parDate],
    ] as const) {
      const liste = source.slice();
      await trierParTranches(m2, liste, colonne, sens);
      expect(trierMemorise(m2, liste, colonne, sens)).toEqual(trier(m2, liste, colonne, sens));
    }
  });
});

it('puts records in loading order, merging records read again after a sorted copy as a full sort would', () => {
  const instant = (n: number) => `2026-12-${String(n).padStart(2, '0')}T10:00:00.000Z`;
  const copie = [9, 7, 7, 4, 2].map((n, i) => ({ id: `c${i}`, modifie_le: instant(n) }));
  const relues = [3, 7, 10, 1].map((n, i) => ({ id: `r${i}`, modifie_le: instant(n) }));
  const complet = (liste: ValeursFiche[]) => {
    const ordre = liste.map((_, i) => i);
    ordre.sort((i, j) => String(liste[j]!.modifie_le).localeCompare(String(liste[i]!.modifie_le)) || i - j);
    return ordre.map((i) => liste[i]!);
  };
  for (const liste of [[...copie, ...relues], relues, copie, []])
    expect(ordreChargement(liste).map((f) => f.id)).toEqual(complet(liste).map((f) => f.id));
});
