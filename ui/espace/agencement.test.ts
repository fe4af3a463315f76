import { describe, expect, it } from 'vitest';
import { catalogueModules, type DefinitionChamp } from '../core/catalogue';
import { agencerFormulaire, colonnesMobiles, repartirPourcentages } from './agencement';

/** Fields whose profile gives the wanted weight: 10 compact, 20 moderate, 30 generous, 40 wide, 100 full. */
function champs(...poids: number[]): DefinitionChamp[] {
  const parPoids: Record<number, Omit<DefinitionChamp, 'cle'>> = {
    10: { libelle: 'Quantité', type: 'entier' },
    20: { libelle: 'Date', type: 'date' },
    30: { libelle: 'Texte', type: 'texte' },
    40: { libelle: 'Désignation', type: 'texte' },
    100: { libelle: 'Notes', type: 'textarea' },
  };
  return poids.map((p, i) => ({ ...parPoids[p]!, cle: p === 40 ? `designation_${i}` : `champ_${i}` }));
}

function lignes(placements: ReturnType<typeof agencerFormulaire>): number[][] {
  const rangees: number[][] = [];
  for (const p of Object.values(placements)) (rangees[p.ligneIndex] ??= []).push(p.pourcentage);
  return rangees;
}

describe('agencerFormulaire', () => {
  it.each([
    [[20], [[100]]],
    [[10, 10, 10], [[34, 33, 33]]],
    [
      [20, 20, 20, 20, 20],
      [
        [34, 33, 33],
        [50, 50],
      ],
    ],
    [[40, 40, 30], [[37, 36, 27]]],
    [
      [20, 100, 20],
      [[100], [100], [100]],
    ],
  ])('weights %j give rows %j', (poids, attendu) => {
    expect(lignes(agencerFormulaire(champs(...poids)))).toEqual(attendu);
  });

  it('lays out the catalogue forms row by row', () => {
    const rangees = catalogueModules.map((m) => {
      const p = agencerFormulaire(m.champs);
      const r: string[][] = [];
      for (const c of m.champs)
        (r[p[c.cle]!.ligneIndex] ??= []).push(`${c.cle} ${p[c.cle]!.profil} ${p[c.cle]!.pourcentage}`);
      return r.map((l) => l.join(', '));
    });
    expect(rangees[0]).toEqual([
      'code_plat modere 22, designation etendu 45, categorie genereux 33',
      'creneau_carte modere 25, cout_revient modere 25, prix_unitaire modere 25, marge_unitaire modere 25',
      'portions_jour compact 33, statut modere 67',
      'observations pleine_largeur 100',
    ]);
    expect(rangees[1]).toEqual([
      'numero_addition modere 22, date_service modere 22, creneau_service genereux 34, numero_table modere 22',
      'code_plat modere 33, nb_couverts compact 17, quantite compact 17, prix_unitaire modere 33',
      'montant_total modere 34, montant_verse modere 33, reste_a_payer modere 33',
      'mode_paiement modere 50, statut modere 50',
      'observations pleine_largeur 100',
    ]);
    expect(rangees[3]![1]).toBe(
      'code_stock modere 29, quantite compact 14, prix_unitaire modere 29, montant_total modere 28',
    );
    expect(rangees[4]).toEqual([
      'numero_piece modere 29, date_operation modere 28, type_operation genereux 43',
      'libelle_operation etendu 50, mode_paiement modere 25, montant_entree modere 25',
      'montant_sortie modere 50, statut modere 50',
      'observations pleine_largeur 100',
    ]);
  });

  it('spreads percentages that do not add up, none below 10', () => {
    expect(repartirPourcentages([])).toEqual([]);
    expect(repartirPourcentages([0, 0, 0])).toEqual([34, 33, 33]);
    expect(repartirPourcentages([50, 50])).toEqual([50, 50]);
    // The excess is taken back one by one for at most four rounds of the row.
    expect(repartirPourcentages([1, 1, 100])).toEqual([10, 10, 94]);
  });
});

describe('colonnesMobiles', () => {
  it('pairs the catalogue fields as on a phone', () => {
    const paires = catalogueModules.map((m) => {
      const c = colonnesMobiles(m.champs);
      return m.champs.filter((f) => c[f.cle] === 'half').map((f) => f.cle);
    });
    expect(paires).toEqual([
      ['marge_unitaire', 'portions_jour'],
      ['numero_addition', 'date_service', 'nb_couverts', 'quantite', 'reste_a_payer', 'mode_paiement'],
      ['unite', 'quantite_stock', 'valeur_stock', 'date_maj'],
      ['numero_achat', 'date_achat', 'reste_a_payer', 'statut'],
      ['numero_piece', 'date_operation'],
    ]);
  });

  it('leaves two compatible fields around an incompatible one full width', () => {
    const c = colonnesMobiles(champs(20, 100, 20));
    expect(Object.values(c)).toEqual(['full', 'full', 'full']);
  });
});
