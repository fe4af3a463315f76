import { describe, expect, it } from 'vitest';
import {
  appliquerMutationsTirees,
  ESSAIS_MAX,
  type MutationRetenue,
  type MutationTiree,
} from './mutationsTirees';

const upsert = (id: string, table = 'commandes_salle') => ({
  mutation: {
    type: 'upsert',
    table,
    op_uuid: `op-${id}`,
    record: { id, total_ttc: 1000 },
    utilisateur: 'caissier2',
  },
  essais: 0,
});
const suppression = (id: string) => ({
  mutation: { type: 'delete', table: 'commandes_salle', op_uuid: `del-${id}`, id, utilisateur: 'gerant' },
  essais: 0,
});

/** Applies changes to a map, failing for the ids listed in `echecs`. */
function base(echecs: Set<string> = new Set()) {
  const fiches = new Map<string, unknown>();
  const appliquer = async (mutation: unknown) => {
    const m = mutation as MutationTiree;
    const id = m.record?.id ?? m.id!;
    if (echecs.has(id)) throw new Error(`Écriture impossible : ${id}`);
    if (m.type === 'upsert') fiches.set(id, m.record);
    else fiches.delete(id);
    return true;
  };
  return { fiches, appliquer };
}

describe('appliquerMutationsTirees', () => {
  it('applies upserts and deletes in order', async () => {
    const b = base();
    const bilan = await appliquerMutationsTirees([upsert('a'), upsert('b'), suppression('a')], b.appliquer);
    expect(bilan).toMatchObject({ appliquees: 3, reste: [], abandonnees: [] });
    expect([...b.fiches.keys()]).toEqual(['b']);
  });

  it('keeps a failed change and every later one for the next cycle, none lost', async () => {
    const echecs = new Set(['b']);
    const b = base(echecs);
    let retenues: MutationRetenue[] = [upsert('a'), upsert('b'), upsert('c')];
    const premier = await appliquerMutationsTirees(retenues, b.appliquer);
    expect(premier.appliquees).toBe(1);
    expect(premier.reste.map((r) => (r.mutation as { op_uuid: string }).op_uuid)).toEqual(['op-b', 'op-c']);
    expect(premier.reste[0]).toMatchObject({ essais: 1, erreur: 'Écriture impossible : b' });
    // The next cycle pulls one more change: it goes after the kept ones.
    retenues = [...premier.reste, upsert('d')];
    echecs.clear();
    const second = await appliquerMutationsTirees(retenues, b.appliquer);
    expect(second).toMatchObject({ appliquees: 3, reste: [] });
    expect([...b.fiches.keys()]).toEqual(['a', 'b', 'c', 'd']);
  });

  it(`sets a change aside after ${ESSAIS_MAX} failures so that the later ones go through`, async () => {
    const b = base(new Set(['b']));
    let retenues: MutationRetenue[] = [upsert('b'), upsert('c')];
    for (let essai = 1; essai < ESSAIS_MAX; essai += 1) {
      const bilan = await appliquerMutationsTirees(retenues, b.appliquer);
      expect(bilan).toMatchObject({ appliquees: 0, abandonnees: [] });
      retenues = bilan.reste;
    }
    const dernier = await appliquerMutationsTirees(retenues, b.appliquer);
    expect(dernier.abandonnees).toHaveLength(1);
    expect(dernier.abandonnees[0]).toMatchObject({ essais: ESSAIS_MAX, erreur: 'Écriture impossible : b' });
    expect(dernier).toMatchObject({ appliquees: 1, reste: [] });
  });
});
