import { describe, expect, it } from 'vitest';
import { catalogueModules, evaluerCalcules, moduleParId, type ValeursFiche } from '../core/catalogue';
import {
  celluleCsv,
  decoderCsv,
  decouperLigneCsv,
  lireCsv,
  lireLignesCsv,
  nomFichierCsv,
  texteCsv,
  type LectureCsv,
  type LigneImport,
} from './csv';

const m1 = moduleParId('module1');
const plats = m1.exemples.map((e) => evaluerCalcules(m1, e));
const ENTETE =
  'Code plat;Plat traditionnel / Boisson;Catégorie;Service prévu;Coût revient;Prix carte;Portions / jour';

function lignes(lu: LectureCsv): LigneImport[] {
  if (!lu.ok) throw new Error(lu.message);
  return lu.lignes;
}

describe('export', () => {
  it('writes the BOM, the labels and CR LF lines', () => {
    const texte = texteCsv(m1, plats);
    const lignesTexte = texte.split('\r\n');
    expect(lignesTexte[0]).toBe(
      '\ufeffCode plat;Plat traditionnel / Boisson;Catégorie;Service prévu;Coût revient;Prix carte;Marge / plat;Portions / jour;Disponibilité;Recette & accompagnements',
    );
    expect(lignesTexte).toHaveLength(5);
    expect(
      lignesTexte[1]!.startsWith(
        'PLT-SBL-001;Thieboudienne Rouge Poisson Thiof & Légumes;Plats en sauce;Service Midi;1650;3500;1850;30;',
      ),
    ).toBe(true);
    expect(texte.endsWith('\r\n')).toBe(false);
    expect(nomFichierCsv(moduleParId('module3'), new Date(2026, 10, 29))).toBe('module3-29-11-2026.csv');
  });

  it.each([
    ['a;b', '"a;b"'],
    ['dit "oui"', '"dit ""oui"""'],
    ['a, b', 'a, b'],
    ['ligne 1\nligne 2', '"ligne 1\nligne 2"'],
    [12.5, '12.5'],
    [-300, "'-300"],
    [['=cmd', 'x'], "'=cmd,x"],
    [undefined, ''],
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['+221 77 000', "'+221 77 000"],
    ['-épicé', "'-épicé"],
    ['@SOMME', "'@SOMME"],
  ])('celluleCsv(%j) = %j', (valeur, attendu) => {
    expect(celluleCsv(valeur)).toBe(attendu);
  });
});

describe('reading the file', () => {
  it('decodes UTF-8, and Windows-1252 when the bytes are not UTF-8', () => {
    const utf8 = new TextEncoder().encode('\ufeffAlloco épicé');
    expect(decoderCsv(utf8)).toBe('Alloco épicé');
    const windows = Uint8Array.from([
      0x41, 0x6c, 0x6c, 0x6f, 0x63, 0x6f, 0x20, 0xe9, 0x70, 0x69, 0x63, 0xe9, 0x80, 0x92,
    ]);
    expect(decoderCsv(windows)).toBe('Alloco épicé€’');
  });

  it('keeps a stray quote as a character and ends an unclosed quoted cell at its line', () => {
    const texte = 'a;b\nPizza 12" large;1\n"non fermé;2\nAttiéké;3\n"multi\r\nligne";"dit ""oui""" \n;;\n';
    expect(lireLignesCsv(texte, ';')).toEqual([
      { numero: 1, cellules: ['a', 'b'] },
      { numero: 2, cellules: ['Pizza 12" large', '1'] },
      { numero: 3, cellules: ['non fermé;2'] },
      { numero: 4, cellules: ['Attiéké', '3'] },
      { numero: 5, cellules: ['multi\r\nligne', 'dit "oui"'] },
    ]);
    // A quote opening a cell whose closing quote is far down the file does not swallow the lines between.
    expect(lireLignesCsv('"Garba;1\nAlloco;"2"', ';').map((l) => l.cellules)).toEqual([
      ['Garba;1'],
      ['Alloco', '2'],
    ]);
    expect(decouperLigneCsv(' a ;"b;c";"d""e";', ';')).toEqual(['a', 'b;c', 'd"e', '']);
  });

  it.each([
    ['"Pizza" spéciale;1000;x', ['Pizza spéciale', '1000', 'x']],
    ['"Yassa ""maison""" poulet ;2', ['Yassa "maison" poulet', '2']],
    ['"Mafé;bœuf" extra;3', ['Mafé;bœuf extra', '3']],
  ])('adds the text after a closing quote to the cell and goes on: %s', (ligne, cellules) => {
    expect(lireLignesCsv(`${ligne}\nSuite;4`, ';').map((l) => l.cellules)).toEqual([
      cellules,
      ['Suite', '4'],
    ]);
  });
});

describe('import', () => {
  it('reads back its own export: quotes, semicolons, formula-like texts and a line break in a remark', async () => {
    const fiches: ValeursFiche[] = [
      {
        ...plats[0]!,
        designation: '=Mafé; "maison"',
        observations: 'Riz à part\r\nPiment servi séparément',
      },
      plats[1]!,
    ];
    const lu = lignes(await lireCsv(m1, texteCsv(m1, fiches)));
    expect(lu.map((l) => l.ok)).toEqual([true, true]);
    expect(lu[0]!.fiche).toMatchObject({
      designation: '=Mafé; "maison"',
      observations: 'Riz à part\r\nPiment servi séparément',
      prix_unitaire: 3500,
      marge_unitaire: 1850,
      est_exemple: false,
    });
    expect(lu[1]!.fiche).toMatchObject({ ...plats[1], est_exemple: false });
  });

  it('checks every row with the form rules and says why a row is refused', async () => {
    const texte = [
      ENTETE,
      ';Yassa;plats en sauce;Service Midi;-100;3000;10',
      ';;Plats en sauce;Service Midi;100;3000;10',
      ';Pizza;Desserts;Service Midi;100;3000;10',
      ';Alloco;Plats en sauce;Service Midi;100;abc;10',
      ';Garba;Plats en sauce;Service Midi;100;2,5;10',
      ';Attiéké;Plats en sauce;Service Midi;1 500;2\u202f500;10',
    ].join('\r\n');
    const lu = lignes(await lireCsv(m1, texte));
    expect(lu.map((l) => [l.numero, l.ok ? 'ok' : l.raisons])).toEqual([
      [2, ['« -100 » dans « Coût revient » : nombre positif uniquement.']],
      [3, ['Le champ « Plat traditionnel / Boisson » est obligatoire.']],
      [4, ["« Desserts » n'est pas un choix du champ « Catégorie »."]],
      [5, ['« abc » dans « Prix carte » : nombre entier uniquement.']],
      [6, ['« 2,5 » dans « Prix carte » : nombre entier uniquement.']],
      [7, 'ok'],
    ]);
    expect(lu[6 - 2 + 1]!.fiche).toMatchObject({
      cout_revient: 1500,
      prix_unitaire: 2500,
      marge_unitaire: 1000,
    });
  });

  it('gives each row its own automatic number, keeping the numbers the file gives', async () => {
    const texte = [
      ENTETE,
      ...Array.from({ length: 30 }, (_, i) => `;Plat ${i};Plats en sauce;Service Midi;1;2;5`),
    ];
    texte.push('CAR-2026-0001;Donné;Plats en sauce;Service Midi;1;2;5');
    const lu = lignes(await lireCsv(m1, texte.join('\n')));
    const codes = lu.map((l) => String(l.fiche.code_plat));
    expect(new Set(codes).size).toBe(31);
    expect(codes.slice(0, 30).every((c) => /^CAR-\d{4}-\d{4}$/.test(c))).toBe(true);
    expect(codes[30]).toBe('CAR-2026-0001');
  });

  it('reads again with no row refused what it exported: every module and a quick-created dish', async () => {
    const platRapide: ValeursFiche = {
      code_plat: 'CAR-2026-0420',
      designation: 'Alloco rapide',
      categorie: 'Accompagnements',
      creneau_carte: 'Service Midi',
      cout_revient: 900,
      prix_unitaire: 700,
      portions_jour: '',
      statut: 'À la carte',
    };
    for (const m of catalogueModules) {
      const fiches = m.exemples.map((e) => evaluerCalcules(m, e));
      if (m.id === 'module1') fiches.push(evaluerCalcules(m, platRapide));
      const lu = lignes(await lireCsv(m, texteCsv(m, fiches)));
      expect(lu.flatMap((l) => (l.ok ? [] : [[m.id, l.raisons]]))).toEqual([]);
      if (m.id === 'module1') expect(lu[4]!.fiche).toMatchObject({ portions_jour: 0 });
    }
  });

  it('numbers 12 000 rows without a code, each with its own number, reporting its progress', async () => {
    const texte = [
      ENTETE,
      ...Array.from({ length: 12_000 }, (_, i) => `;P${i};Grillades & Poissons;Service Soir;1;2;3`),
    ];
    const fractions: number[] = [];
    const lu = lignes(await lireCsv(m1, texte.join('\n'), (f) => fractions.push(f)));
    expect(lu.every((l) => l.ok)).toBe(true);
    expect(new Set(lu.map((l) => l.fiche.code_plat)).size).toBe(12_000);
    expect(fractions.length).toBeGreaterThan(0);
    expect(fractions.every((f, i) => f > 0 && f < 1 && f >= (fractions[i - 1] ?? 0))).toBe(true);
  });

  it('reads comma-separated files with mixed headers and ignores unknown columns', async () => {
    const lu = await lireCsv(
      m1,
      'code_plat,DESIGNATION,prix carte,Remarques,Marge / plat\n,Yassa,"12 500",x,9',
    );
    expect(lu).toMatchObject({
      ok: true,
      colonnes: ['Code plat', 'Plat traditionnel / Boisson', 'Prix carte'],
    });
    if (!lu.ok) return;
    expect(lu.ignorees).toEqual(['Remarques', 'Marge / plat']);
    expect(lu.lignes[0]!.fiche).toMatchObject({
      designation: 'Yassa',
      prix_unitaire: 12500,
      marge_unitaire: 12500,
    });
    expect(lu.lignes[0]!.fiche).not.toHaveProperty('Remarques');
  });

  it.each([
    ['a file of unrelated columns', 'nom,age\nAwa,30', 'Aucune colonne de ce fichier ne correspond'],
    [
      'a header and blank lines',
      '\ufeffCode plat;Catégorie\r\n\r\n   \r\n;;\r\n',
      'Le fichier CSV ne contient aucune donnée',
    ],
  ])('refuses %s', async (_cas, texte, message) => {
    const lu = await lireCsv(m1, texte);
    expect(lu.ok).toBe(false);
    expect(!lu.ok && lu.message).toContain(message);
  });

  it('stores a choice with its known spelling, turns an ISO date into JJ/MM/AAAA, fills absent columns', async () => {
    const lu = lignes(await lireCsv(moduleParId('module2'), 'statut;date_service\nen cuisine;2026-11-20'));
    expect(lu[0]!.fiche).toMatchObject({
      statut: 'En cuisine',
      date_service: '20/11/2026',
      creneau_service: 'Service Midi',
    });
  });
});
