import { describe, expect, it } from 'vitest';
import { evaluerCalcules, moduleParId, type ValeursFiche } from '../core/catalogue';
import { celluleCsv, decouperLigneCsv, lireCsv, nomFichierCsv, texteCsv } from './csv';

const m1 = moduleParId('module1');
const plats = m1.exemples.map((e) => evaluerCalcules(m1, e));

describe('export', () => {
  it('writes the BOM, the labels and CR LF lines', () => {
    const texte = texteCsv(m1, plats);
    const lignes = texte.split('\r\n');
    expect(lignes[0]).toBe(
      '\ufeffCode plat;Plat traditionnel / Boisson;Catégorie;Service prévu;Coût revient;Prix carte;Marge / plat;Portions / jour;Disponibilité;Recette & accompagnements',
    );
    expect(lignes).toHaveLength(5);
    expect(
      lignes[1]!.startsWith(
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
    [undefined, ''],
  ])('celluleCsv(%j) = %j', (valeur, attendu) => {
    expect(celluleCsv(valeur)).toBe(attendu);
  });
});

describe('import', () => {
  it('reads back its own export: quotes, semicolons and a line break in a remark', () => {
    const fiches: ValeursFiche[] = [
      { ...plats[0]!, designation: 'Mafé; "maison"', observations: 'Riz à part\r\nPiment servi séparément' },
      plats[1]!,
    ];
    const lu = lireCsv(m1, texteCsv(m1, fiches));
    expect(lu.ok).toBe(true);
    if (!lu.ok) return;
    expect(lu.fiches).toHaveLength(2);
    expect(lu.fiches[0]).toMatchObject({
      designation: 'Mafé; "maison"',
      observations: 'Riz à part\r\nPiment servi séparément',
      prix_unitaire: 3500,
      marge_unitaire: 1850,
      est_exemple: false,
    });
    expect(lu.fiches[1]).toMatchObject({ ...plats[1], est_exemple: false });
  });

  it('reads comma-separated files with mixed headers, numbers with any space, and fills automatic values', () => {
    const texte =
      'code_plat,DESIGNATION,prix carte,Remarques,cout_revient\n,Yassa,"12 500",x,3500 FCFA\n\n  \nP2,Mafé,"12,5",,\u00a0';
    const lu = lireCsv(m1, texte);
    expect(lu.ok).toBe(true);
    if (!lu.ok) return;
    expect(lu.fiches).toHaveLength(2);
    expect(lu.fiches[0]).toMatchObject({
      designation: 'Yassa',
      prix_unitaire: 12500,
      cout_revient: 0,
      marge_unitaire: 12500,
    });
    expect(String(lu.fiches[0]!.code_plat)).toMatch(/^CAR-\d{4}-\d{4}$/);
    expect(lu.fiches[1]).toMatchObject({ code_plat: 'P2', prix_unitaire: 12.5, cout_revient: 0 });
    expect(lu.fiches[0]).not.toHaveProperty('Remarques');
    expect(lireCsv(m1, '12 5\u202f00').ok).toBe(false);
  });

  it('stores "Annulée" and other cells unchanged, and refuses a file without data', () => {
    const lu = lireCsv(moduleParId('module2'), 'statut;date_service\nAnnulée;hier');
    expect(lu.ok && lu.fiches[0]).toMatchObject({ statut: 'Annulée', date_service: 'hier' });
    expect(lireCsv(m1, '\ufeffCode plat;Catégorie\r\n\r\n   \r\n')).toEqual({
      ok: false,
      message: 'Le fichier CSV ne contient aucune donnée à importer.',
    });
  });

  it('splits a line like the spreadsheet writes it', () => {
    expect(decouperLigneCsv(' a ;"b;c";"d""e";', ';')).toEqual(['a', 'b;c', 'd"e', '']);
    expect(decouperLigneCsv('seul', ';')).toEqual(['seul']);
    expect(decouperLigneCsv('a;"non fermé;b', ';')).toEqual(['a', 'non fermé;b']);
  });
});
