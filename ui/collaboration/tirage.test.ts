import { describe, expect, it } from 'vitest';
import { ACTIVITE_MAX_MS, lireTirage, tirageUtile, type ResultatTirage } from './tirage';

const session = (token: string, activite = 1) => ({
  token,
  compte_id: 'c',
  identifiant: 'awa',
  nom_complet: 'Awa',
  role: 'gestionnaire',
  device_label: 'Téléphone',
  derniere_activite_ms: activite,
});
const repos: ResultatTirage = {
  mutations: [],
  comptes_maj: null,
  invitations_maj: null,
  sessions: [session('a')],
  revision: 7,
};

describe('the pulls a worker hands the page', () => {
  it('reads the host answer, text or value, with a default for every part', () => {
    expect(lireTirage('{"mutations":[1],"revision":3,"sessions":"non"}')).toEqual({
      mutations: [1],
      comptes_maj: null,
      invitations_maj: null,
      sessions: [],
      revision: 3,
    });
    expect(lireTirage(null)).toEqual({ ...repos, sessions: [], revision: 0 });
    expect(() => lireTirage('{')).toThrow();
  });

  it('hands over a pull that brings something, and an idle one only when the activity times are old', () => {
    const dernier = { tirage: repos, instant: 1000 };
    const cas: [string, ResultatTirage, typeof dernier | null, number, boolean][] = [
      ['the first one', repos, null, 1000, true],
      ['nothing new', { ...repos, sessions: [session('a', 99)] }, dernier, 3000, false],
      ['changes', { ...repos, mutations: [{}] }, dernier, 3000, true],
      ['accounts', { ...repos, comptes_maj: [] }, dernier, 3000, true],
      ['invitations', { ...repos, invitations_maj: [] }, dernier, 3000, true],
      ['a new revision', { ...repos, revision: 8 }, dernier, 3000, true],
      ['a device come', { ...repos, sessions: [session('a'), session('b')] }, dernier, 3000, true],
      ['a device gone', { ...repos, sessions: [] }, dernier, 3000, true],
      ['old activity times', repos, dernier, 1000 + ACTIVITE_MAX_MS, true],
    ];
    for (const [quoi, t, avant, maintenant, attendu] of cas)
      expect(tirageUtile(t, avant, maintenant), quoi).toBe(attendu);
  });
});
