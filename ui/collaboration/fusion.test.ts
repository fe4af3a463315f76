import { describe, expect, it } from 'vitest';
import { ficheResolue, fusionnerPaquet, type Conflit } from './fusion';

const plat = (version: number, prix: number, autres: Record<string, unknown> = {}) => ({
  id: 'p1',
  nom_plat: 'Ndolé',
  prix_vente: prix,
  version_enregistrement: version,
  op_uuid: `op-${version}-${prix}`,
  modifie_le: `2026-12-0${version}T10:00:00.000Z`,
  ...autres,
});

describe('fusionnerPaquet', () => {
  it.each([
    ['an unknown id is added', [], [plat(1, 2500)], { ajoutes: 1, remplaces: 0, conflits: 0 }],
    ['a newer version replaces', [plat(2, 2500)], [plat(3, 2600)], { ajoutes: 0, remplaces: 1, conflits: 0 }],
    [
      'an older version is ignored',
      [plat(4, 2500)],
      [plat(3, 2600)],
      { ajoutes: 0, remplaces: 0, conflits: 0 },
    ],
    [
      'the same content re-saved elsewhere (only modifie_le and op_uuid differ) is ignored',
      [plat(3, 2500)],
      [{ ...plat(3, 2500), op_uuid: 'autre', modifie_le: '2026-12-31T23:59:59.999Z' }],
      { ajoutes: 0, remplaces: 0, conflits: 0 },
    ],
    [
      'one different field at the same version is a conflict',
      [plat(3, 2500)],
      [plat(3, 2600)],
      { ajoutes: 0, remplaces: 0, conflits: 1 },
    ],
    [
      'entries without a text id are dropped',
      [],
      [null, 'x', { id: 7 }, { id: '' }],
      { ajoutes: 0, remplaces: 0, conflits: 0 },
    ],
  ])('%s', (_cas, locaux, entrants, attendu) => {
    const r = fusionnerPaquet(locaux, entrants, 'menu_plats');
    expect({ ajoutes: r.ajoutes.length, remplaces: r.remplaces.length, conflits: r.conflits.length }).toEqual(
      attendu,
    );
  });

  it('a conflict carries both versions for the dialog', () => {
    const [conflit] = fusionnerPaquet([plat(3, 2500)], [plat(3, 2600)], 'menu_plats').conflits;
    expect(conflit).toMatchObject({ table: 'menu_plats', id: 'p1', source: 'paquet' });
    expect(conflit!.local.prix_vente).toBe(2500);
    expect(conflit!.distant.prix_vente).toBe(2600);
  });
});

describe('ficheResolue', () => {
  const conflit: Conflit = {
    table: 'menu_plats',
    id: 'p1',
    local: plat(3, 2500),
    distant: plat(3, 2600),
    source: 'paquet',
  };

  it.each([
    ['local', 2500],
    ['distant', 2600],
  ] as const)('keeps the %s side one version above both, as a new operation', (choix, prix) => {
    const fiche = ficheResolue(conflit, choix, 'op-neuf', '2026-12-13T20:00:00.000Z');
    expect(fiche).toMatchObject({ prix_vente: prix, version_enregistrement: 4, op_uuid: 'op-neuf' });
    expect(fiche.modifie_le).toBe('2026-12-13T20:00:00.000Z');
  });

  it('takes the larger version when the two sides differ, 1 for a side without one', () => {
    const inegal = { ...conflit, local: { id: 'p1' }, distant: plat(7, 1) };
    expect(ficheResolue(inegal, 'local', 'o', 'm').version_enregistrement).toBe(8);
  });
});
