import { describe, expect, it } from 'vitest';
import { moduleParTable } from './catalogue';
import { fusionnerVersions } from './fusionVersions';

const salle = moduleParTable('commandes_salle')!;
const ancetre = { numero_table: 'T4', montant_verse: 0, observations: '', reste_a_payer: 10000 };

describe('fusionnerVersions', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>, Record<string, unknown>, string[]]>([
    [
      'keeps the stored change of a field the person left alone',
      { ...ancetre, observations: 'Sans piment' },
      { ...ancetre, montant_verse: 10000, reste_a_payer: 0 },
      { numero_table: 'T4', observations: 'Sans piment' },
      [],
    ],
    [
      'takes the same value typed on both sides',
      { ...ancetre, montant_verse: 10000 },
      { ...ancetre, montant_verse: 10000 },
      { numero_table: 'T4', montant_verse: 10000, observations: '' },
      [],
    ],
    [
      'reports a field changed differently on both sides',
      { ...ancetre, montant_verse: 5000 },
      { ...ancetre, montant_verse: 10000 },
      { numero_table: 'T4', observations: '' },
      ['montant_verse'],
    ],
    [
      'reads absent, null and empty as the same value',
      { ...ancetre, observations: null },
      { numero_table: 'T4', montant_verse: 0 },
      { numero_table: 'T4', montant_verse: 0, observations: null },
      [],
    ],
  ])('%s', (_cas, mienne, stockee, valeurs, conflits) => {
    const issue = fusionnerVersions(salle, ancetre, mienne, stockee);
    expect(issue.conflits).toEqual(conflits);
    // Computed fields are never merged: the write works them out again.
    expect(issue.valeurs).toEqual(valeurs);
  });

  it('counts every differing field as a conflict without the version both started from', () => {
    const issue = fusionnerVersions(
      salle,
      undefined,
      { ...ancetre, observations: 'Sans piment' },
      { ...ancetre, montant_verse: 10000 },
    );
    expect(issue.conflits).toEqual(['montant_verse', 'observations']);
  });
});
