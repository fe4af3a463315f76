import { describe, expect, it } from 'vitest';
import { moduleParTable } from '../core/catalogue';
import { AVIS_CONFLIT_AILLEURS, AVIS_MODIFIEE_AILLEURS, suivreFicheRelue, type Edition } from './useEdition';

const salle = moduleParTable('commandes_salle')!;
const lue = {
  id: 'a1',
  numero_table: 'Table 4',
  montant_verse: 0,
  observations: '',
  version_enregistrement: 1,
};
const champs = (v: Record<string, unknown>) =>
  Object.fromEntries([['id', 'a1'], ...salle.champs.map((c) => [c.cle, v[c.cle] ?? ''])]);

/** The form opened on version 1 of the bill, with what the person typed since. */
function ouverte(saisie: Record<string, unknown> = {}): Edition {
  const base = champs(lue);
  return {
    valeurs: { ...base, ...saisie },
    idEdition: 'a1',
    versionBase: 1,
    base,
    sale: Object.keys(saisie).length > 0,
    erreurs: {},
    avis: '',
    conflits: [],
  };
}

describe('an open form whose record changes elsewhere', () => {
  const payee = { ...lue, montant_verse: 10000, version_enregistrement: 2 };

  it('shows the new values in the fields the person left alone and keeps what the person typed', () => {
    const ed = suivreFicheRelue(salle, ouverte({ observations: 'Sans piment' }), [payee]);
    expect(ed).toMatchObject({
      versionBase: 2,
      avis: AVIS_MODIFIEE_AILLEURS,
      conflits: [],
      sale: true,
      valeurs: { montant_verse: 10000, observations: 'Sans piment' },
      base: { montant_verse: 10000, observations: '' },
    });
  });

  it('waits for the person’s choice on a field changed on both sides', () => {
    const ed = suivreFicheRelue(salle, ouverte({ montant_verse: 5000 }), [payee]);
    expect(ed).toMatchObject({
      versionBase: 2,
      avis: AVIS_CONFLIT_AILLEURS,
      conflits: ['montant_verse'],
      valeurs: { montant_verse: 5000 },
      base: { montant_verse: 10000 },
    });
  });

  it.each([
    ['the same version', [lue]],
    ['another record', [{ ...payee, id: 'b2' }]],
  ])('changes nothing for %s', (_cas, lues) => {
    const ed = ouverte({ observations: 'x' });
    expect(suivreFicheRelue(salle, ed, lues)).toBe(ed);
  });
});
