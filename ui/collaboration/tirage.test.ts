import { describe, expect, it } from 'vitest';
import {
  ACTIVITE_MAX_MS,
  lireApercu,
  lireTirage,
  tirageUtile,
  type ApercuTirage,
  type ResultatTirage,
} from './tirage';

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

describe('the pulls and the checks that tell the page to pull', () => {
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

  it("reads the host's state as a preview of the next pull", () => {
    expect(lireApercu('{"a_tirer":true,"revision":3,"sessions":"non","actif":true}')).toEqual({
      a_tirer: true,
      sessions: [],
      revision: 3,
    });
    expect(lireApercu(null)).toEqual({ a_tirer: false, sessions: [], revision: 0 });
  });

  it('tells the page to pull when something waits, and when idle only once the activity times are old', () => {
    const calme: ApercuTirage = { a_tirer: false, sessions: [session('a')], revision: 7 };
    const dernier = { apercu: calme, instant: 1000 };
    const cas: [string, ApercuTirage, typeof dernier | null, number, boolean][] = [
      ['the first one', calme, null, 1000, true],
      ['nothing new', { ...calme, sessions: [session('a', 99)] }, dernier, 3000, false],
      ['changes, accounts or invitations waiting', { ...calme, a_tirer: true }, dernier, 3000, true],
      ['a new revision', { ...calme, revision: 8 }, dernier, 3000, true],
      ['a device come', { ...calme, sessions: [session('a'), session('b')] }, dernier, 3000, true],
      ['a device gone', { ...calme, sessions: [] }, dernier, 3000, true],
      ['old activity times', calme, dernier, 1000 + ACTIVITE_MAX_MS, true],
    ];
    for (const [quoi, a, avant, maintenant, attendu] of cas)
      expect(tirageUtile(a, avant, maintenant), quoi).toBe(attendu);
  });
});
