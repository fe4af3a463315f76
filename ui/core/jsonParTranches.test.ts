import { describe, expect, it } from 'vitest';
import { ecrireJsonParTranches, lireObjetJsonParTranches, type MembreJson } from './jsonParTranches';

const sansPause = () => undefined;
const lire = (texte: string) => lireObjetJsonParTranches(texte, sansPause);

describe('objects read in slices', () => {
  // Whatever JSON.parse makes of a text whose top level is an object, the sliced reader makes too;
  // whatever it refuses, the reader refuses.
  const textes = [
    '{}',
    ' { } ',
    '{"a":[]}',
    '{"a":[1,2,3],"b":"x","c":{"d":[{"e":"]}\\"["}]}}',
    '{"liste":[{"t":"guillemet \\" barre \\\\","u":"\\\\"},{"v":"é😀\\u00e9"},null,true,-1.5e3,"s",[[]]]}',
    '{"__proto__":{"pollue":true},"a":1}',
    '{ "a" : [ 1 , { "b" : [ ] } ] , "c" : null }',
    '{"a":1}x',
    '{"a":[1,]}',
    '{"a":[1 2]}',
    '{"a":1,}',
    '{"a":[{"b":1}',
    '{"a":"non terminé}',
    '{"a":{"b":1]}',
    '{"a":tru}',
    '{"a"1}',
    '[1,2]',
    '"texte"',
    '',
    '{',
    '{"a":[1],"a":[2]}',
  ];
  it.each(textes)('reads %j as JSON.parse does', async (texte) => {
    let attendu: unknown;
    try {
      attendu = JSON.parse(texte);
    } catch {
      attendu = 'refus';
    }
    if (typeof attendu !== 'object' || attendu === null || Array.isArray(attendu)) attendu = 'refus';
    const lu = await lire(texte).catch(() => 'refus');
    expect(lu).toStrictEqual(attendu);
  });

  it('pauses between entries of long lists', async () => {
    let pauses = 0;
    const texte = JSON.stringify({ a: Array.from({ length: 5000 }, (_, i) => ({ i })) });
    const lu = await lireObjetJsonParTranches(texte, () => {
      pauses++;
      return undefined;
    });
    expect((lu.a as unknown[]).length).toBe(5000);
    expect(pauses).toBeGreaterThanOrEqual(10);
  });
});

describe('objects written in slices', () => {
  it('writes the compact JSON text of the members, lists given by batches', async () => {
    const lots = (batches: unknown[][]) =>
      async function* () {
        yield* batches;
      };
    const membres: MembreJson[] = [
      { cle: 'application', valeur: 'com.kalumo.sobalo' },
      { cle: 'structure', valeur: { nom: 'Chez « Awa »', logo: undefined } },
      { cle: 'vide', lots: lots([[], []]), nombre: 0 },
      { cle: 'fiches', lots: lots([[{ id: 'a' }], [], [{ id: 'b', n: 1.5 }, { id: 'c' }]]), nombre: 3 },
    ];
    let texte = '';
    await ecrireJsonParTranches(membres, (morceau) => void (texte += morceau), sansPause);
    expect(texte).toBe(
      JSON.stringify({
        application: 'com.kalumo.sobalo',
        structure: { nom: 'Chez « Awa »' },
        vide: [],
        fiches: [{ id: 'a' }, { id: 'b', n: 1.5 }, { id: 'c' }],
      }),
    );
  });
});
