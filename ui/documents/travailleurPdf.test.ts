// The PDF engine run in Node on real documents, made whole and in parts, the files read back and drawn
// by poppler (pdfinfo, pdftotext, pdffonts, pdftoppm).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { structureParDefaut } from '../core/structure';
import { lirePdf } from './assemblagePdf';
import { paddingPdf, taillePoliceTableau } from './definitionPdf';
import type { DocumentA4 } from './modele';
import { largeursTexteColonnes, pagesDocument, tientSurUneLigne } from './pagination';
import { ERREUR_DECOUPAGE, joindreParties, rendreEntree, rendrePartie } from './travailleurPdf';

let dossier: string;

beforeAll(() => {
  const require = createRequire(import.meta.url);
  Object.assign(globalThis, {
    pdfMake: require('pdfmake/build/pdfmake.js'),
    vfs: require('pdfmake/build/vfs_fonts.js'),
  });
  dossier = mkdtempSync(join(tmpdir(), 'kalumo-parties-'));
});
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

function etat(nombre: number, modif: Partial<DocumentA4> = {}): DocumentA4 {
  return {
    titre: 'État — Service en salle',
    dateDocument: '14/12/2026',
    structure: { ...structureParDefaut, niveaux: [] },
    entetes: ['N° addition', 'Table / Client', 'Plat', 'Quantité', 'Montant'],
    lignes: Array.from({ length: nombre }, (_, i) => [
      `ADD-2026-${String(i).padStart(5, '0')}`,
      i === 7 ? 'Table 12 — Mme Adjoua Kouassi-N’Guessan épouse Ouédraogo' : `Table ${i % 24}`,
      'Yassa poulet',
      String(1 + (i % 5)),
      '7\u00a0000 FCFA',
    ]),
    ligneTotaux: [`TOTAL (${nombre})`, '', '', '', '70\u00a0000 FCFA'],
    alignements: ['left', 'left', 'left', 'right', 'right'],
    signable: true,
    orientation: 'landscape',
    ...modif,
  };
}

/** Runs a poppler tool: its output, and no complaint about the file. */
function poppler(outil: string, ...args: string[]): string {
  const r = spawnSync(outil, args, { encoding: 'utf8' });
  expect(r.status, r.stderr).toBe(0);
  expect(r.stderr).toBe('');
  return r.stdout;
}

function ecrire(nom: string, octets: Uint8Array): string {
  const chemin = join(dossier, nom);
  writeFileSync(chemin, octets);
  return chemin;
}

async function enParties(doc: DocumentA4, nombre: number): Promise<Uint8Array> {
  const parties: Uint8Array[] = [];
  for (let indice = 0; indice < nombre; indice++) {
    const partie = await rendrePartie([], { document: doc, indice, nombre });
    if (partie) parties.push(partie);
  }
  return joindreParties(parties);
}

describe('a statement made in parts', () => {
  it('reads and looks as the statement made whole: same pages, same text, same pictures', async () => {
    const doc = etat(130);
    const pages = pagesDocument(doc).length;
    expect(pages).toBeGreaterThanOrEqual(5);
    const entier = ecrire('entier.pdf', await rendreEntree([], { document: doc }));
    const octets = await enParties(doc, 3);
    const joint = ecrire('joint.pdf', octets);
    // Its table points at every object exactly, and its page tree counts every page.
    const relu = lirePdf(octets);
    expect(relu.objets.slice(1).every((o) => o !== undefined)).toBe(true);
    expect(relu.objets.some((o) => o?.texte.includes(`/Type /Pages\n/Count ${pages}\n`))).toBe(true);
    expect(poppler('pdfinfo', joint)).toMatch(new RegExp(`Pages:\\s+${pages}\\n`));
    for (let page = 1; page <= pages; page++) {
      const texte = poppler('pdftotext', '-layout', '-f', String(page), '-l', String(page), joint, '-');
      expect(texte).toContain(`A4 Paysage · Page ${page} sur ${pages}`);
      expect(texte.includes('ÉTAT — SERVICE EN SALLE'), `page ${page}`).toBe(page === 1);
      expect(texte.includes('TOTAL (130)'), `page ${page}`).toBe(page === pages);
      expect(texte.includes('Signature et cachet'), `page ${page}`).toBe(page === pages);
    }
    const mots = (chemin: string) => poppler('pdftotext', chemin, '-').split(/\s+/);
    expect(mots(joint)).toEqual(mots(entier));
    // Each part embeds its own subsets of the fonts: no two may share a name.
    const polices = poppler('pdffonts', joint)
      .split('\n')
      .slice(2)
      .filter((l) => l.trim() !== '')
      .map((l) => l.split(/\s+/)[0]);
    expect(polices.length).toBeGreaterThan(2);
    expect(new Set(polices).size).toBe(polices.length);
    // The first, a middle and the last page, drawn: pixel for pixel the same.
    for (const page of [1, Math.ceil(pages / 2), pages]) {
      const dessin = (chemin: string, nom: string) => {
        poppler('pdftoppm', '-r', '50', '-f', String(page), '-l', String(page), chemin, join(dossier, nom));
        return readFileSync(
          join(
            dossier,
            readdirSync(dossier).find((f) => f.startsWith(`${nom}-`))!,
          ),
        );
      };
      expect(dessin(joint, `j${page}`).equals(dessin(entier, `e${page}`)), `page ${page}`).toBe(true);
    }
  });

  it('compresses every stream of a part, and gives no file for a part without pages', async () => {
    const doc = etat(3);
    expect(pagesDocument(doc)).toHaveLength(1);
    expect(await rendrePartie([], { document: doc, indice: 0, nombre: 2 })).toBeNull();
    const partie = (await rendrePartie([], { document: doc, indice: 1, nombre: 2 }))!;
    const flux = lirePdf(partie).objets.filter((o) => o?.flux);
    expect(flux.length).toBeGreaterThan(3);
    for (const o of flux) expect(o!.texte).toContain('/Filter /FlateDecode');
    expect(poppler('pdftotext', ecrire('seule.pdf', joindreParties([partie])), '-')).toContain('TOTAL (3)');
  });

  it('refuses a part whose pages the engine had to break itself', async () => {
    // A row taller than a page: the viewer gives it a page, the engine needs two.
    const doc = etat(4, {
      lignes: etat(4).lignes.map((l, i) => (i === 2 ? [l[0]!, 'ligne\n'.repeat(80)] : l)),
    });
    await expect(rendrePartie([], { document: doc, indice: 0, nombre: 1 })).rejects.toThrow(ERREUR_DECOUPAGE);
  });

  it('refuses a file that is not one the engine wrote, in French', async () => {
    const partie = (await rendrePartie([], { document: etat(3), indice: 0, nombre: 1 }))!;
    const texte = new TextDecoder('latin1').decode(partie);
    const longueur = /\/Length (\d+)\n/.exec(texte)!;
    const faux = partie.slice();
    faux.set(
      new TextEncoder().encode(`/Length ${longueur[1]!.replace(/\d$/, (c) => String((+c + 1) % 10))}\n`),
      longueur.index,
    );
    for (const octets of [
      new TextEncoder().encode('%PDF-1.3\nrien\n'),
      partie.subarray(0, partie.length - 40),
      faux,
    ])
      expect(() => joindreParties([octets, partie])).toThrow(/^PDF en parties illisible : /);
  });
});

describe('cells written whole', () => {
  it('never cross their column, even at the limit, in the widest characters', async () => {
    const doc = etat(2);
    const taille = taillePoliceTableau(doc.entetes.length, true);
    const largeurs = largeursTexteColonnes(doc);
    // The longest run of "W" (Roboto's widest letter) and of "m" said to fit the first column.
    const auBord = (c: string) => {
      let t = c;
      while (tientSurUneLigne(t + c, largeurs[0]! - 1, taille)) t += c;
      return t;
    };
    const textes = [auBord('W'), auBord('m')];
    doc.lignes = textes.map((t) => [t, 'x', 'y', '1', '2']);
    const chemin = ecrire('bord.pdf', await rendreEntree([], { document: doc }));
    const boites = poppler('pdftotext', '-bbox', chemin, '-');
    const [ph] = paddingPdf(undefined, true);
    const bordColonne = 28 + (841.89 - 56) / 5 - ph;
    for (const t of textes) {
      const boite = new RegExp(`xMin="([\\d.]+)" yMin="[\\d.]+" xMax="([\\d.]+)" yMax="[\\d.]+">${t}<`).exec(
        boites,
      );
      expect(boite, t).not.toBeNull();
      expect(Number(boite![2])).toBeLessThanOrEqual(bordColonne);
      // The bound is tight enough to matter: the text fills most of its column.
      expect(Number(boite![2]) - Number(boite![1])).toBeGreaterThan(0.75 * largeurs[0]!);
    }
    expect([tientSurUneLigne('', 1, 9), tientSurUneLigne('a\nb', 500, 9)]).toEqual([true, false]);
  });
});
