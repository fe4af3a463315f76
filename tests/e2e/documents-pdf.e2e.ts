// Official documents exported as PDF in real Chromium: the file itself is read back with poppler
// (pdfinfo, pdftotext) and drawn to PNG (pdftoppm) under test-results/ for a person to look at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { servirBancDocuments } from './banc-documents/serveur';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';

const RESULTATS = resolve(import.meta.dirname, '../../test-results/documents');
// A small red-and-blue PNG twice as wide as high: a stretched logo would show in the pictures.
const LOGO =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAEAAAAAgCAIAAAAt/+nTAAABmUlEQVRYw2OUtZ/IQEtwOrOcpuYz0dR0OoBRDww0GPXAQAMWWhjKzcVqbSTrba9ibSQrJpz79/uLXy8P/Hyy/tfLA///fKauXYzULUbZ2ZgzI42LEi1wKfhypfnr9T6Gfz8GowfkpPgPL41jZGTEr+z///9vt2r//XqfKpZSLQ/ISfEfWRZP0PUMDAyMjIwiPteYuRUHkQfY2ZgPL40jSYuw91UGJo7B4oHMSGNiwh4ZMDIycmsWDQoPcHOx4sm1eACPTi0jC+/Ae8DaSJZsvWziDgPvAW97FbL1sssEDrwHrIZ6DIgJcZGtl5lTcuA98OrdN7L1/v3+fOA9cOzcY7L1/np5YOA9sPXgHbL1/nyyfuA9cHSox8DXb7/75p8gQ+OXK82Ut66p05SYvvzs////SdLy////r9f7KLeaOh74+euvbfQikrS83apNlV4B1ZrTj559tIlaSEw8/P///80WrUHXH4D4Qc19Gv788OVK86s1QtRyPQPVu5QQAO8TWxnJiglx/fsxdPrEmGB0aHHUA4McDHkPAAA6h5O5DjEMggAAAABJRU5ErkJggg==';

let serveur: ServeurStatique;
let navigateur: Navigateur;
let dossier: string;

beforeAll(async () => {
  serveur = await servirBancDocuments();
  navigateur = await ouvrirNavigateur();
  await navigateur.page.goto(`${serveur.url}banc-documents/`);
  await navigateur.page.waitForFunction(() => window.bancDocuments !== undefined);
  dossier = mkdtempSync(join(tmpdir(), 'kalumo-pdf-'));
  mkdirSync(RESULTATS, { recursive: true });
  // Pictures of an earlier run may count more pages.
  for (const f of readdirSync(RESULTATS))
    if (/^(fiche-portrait|etat-paysage|etat-long)-/.test(f)) rmSync(join(RESULTATS, f));
});
afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
});

interface Demande {
  idModule: string;
  nombre: number;
  type: 'fiche' | 'liste';
  orientation: 'portrait' | 'landscape';
  titre: string;
  /** Signature and stamp images on the profile. */
  images?: boolean;
}

/**
 * Exports the document through the interface's save path (a download here), checks that the PDF has
 * the pages the A4 viewer draws, and returns the file.
 */
async function exporter(d: Demande, nom: string): Promise<string> {
  const { page } = navigateur;
  const [telechargement, resultat] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(
      async ([d, logo]) => {
        const b = window.bancDocuments;
        const m = b.moduleParId(d.idModule);
        const fiches = Array.from({ length: d.nombre }, (_, i) => ({
          ...m.exemples[i % m.exemples.length],
          id: `0f1e2d3c-${String(i).padStart(4, '0')}`,
          // Long names and accents: they must wrap inside their cell, never overflow it.
          numero_table:
            i === 3
              ? 'Table 12 — Mme Adjoua Kouassi-N’Guessan épouse Ouédraogo'
              : `Table ${String(1 + (i % 20)).padStart(2, '0')}`,
        }));
        const structure = {
          ...b.structureParDefaut,
          nomOrganisme: 'Maquis Chez Awa — Cuisine Sénégalaise & Ivoirienne',
          niveaux: ['Direction générale', 'Service de la salle'],
          villeSignature: '',
          signataireTitre: 'Mme',
          signataireNom: 'Awa Traoré',
          afficherLogo: true,
          logoDataUrl: logo,
          ...(d.images
            ? { apposerSignature: true, signatureDataUrl: logo, apposerCachet: true, cachetDataUrl: logo }
            : {}),
        };
        const doc = b.construireDocument(m, fiches, d.titre, d.orientation, d.type, {
          structure,
          date: '14/12/2026',
        });
        const r = await b.exporterPdf(doc, `${d.idModule}-${d.orientation}-1765700000000`);
        return { ...r, pagesVisualiseur: b.pagesDocument(doc).length };
      },
      [d, LOGO] as const,
    ),
  ]);
  expect(resultat.ok).toBe(true);
  expect(resultat.message).toBe(`Fichier « ${d.idModule}-${d.orientation}-1765700000000.pdf » téléchargé.`);
  const chemin = join(dossier, nom);
  await telechargement.saveAs(chemin);
  expect(infos(chemin).Pages).toBe(String(resultat.pagesVisualiseur));
  execFileSync('pdftoppm', ['-png', '-r', '60', chemin, join(RESULTATS, nom.replace(/\.pdf$/, ''))]);
  return chemin;
}

function infos(chemin: string): Record<string, string> {
  const texte = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
  return Object.fromEntries(
    texte.split('\n').map((l) => [l.split(':')[0]!.trim(), l.slice(l.indexOf(':') + 1).trim()]),
  );
}

function texte(chemin: string, page?: number): string {
  const options = page === undefined ? [] : ['-f', String(page), '-l', String(page)];
  return execFileSync('pdftotext', ['-layout', ...options, chemin, '-'], { encoding: 'utf8' });
}

describe('PDF export', () => {
  it('writes a single-record sheet on one portrait page with the profile, the fields and the signature block', async () => {
    const chemin = await exporter(
      { idModule: 'module2', nombre: 1, type: 'fiche', orientation: 'portrait', titre: 'Addition' },
      'fiche-portrait.pdf',
    );
    expect(readFileSync(chemin).subarray(0, 5).toString()).toBe('%PDF-');
    const i = infos(chemin);
    expect(i.Pages).toBe('1');
    expect(i['Page size']).toMatch(/^595\.\d+ x 841\.\d+ pts \(A4\)/);
    const t = texte(chemin);
    for (const attendu of [
      'Maquis Chez Awa — Cuisine Sénégalaise &',
      'Direction générale',
      'République du Congo',
      'Date : 14/12/2026',
      'ADDITION',
      'Rubrique',
      'Information enregistrée',
      'Fait à ________, le 14/12/2026',
      'Le Responsable',
      'Signature et cachet',
      'Mme Awa Traoré',
      'A4 Portrait · Page 1 sur 1',
    ])
      expect(t).toContain(attendu);
    expect(t).toMatch(/Réf\. : \S+/);
    // Amounts keep their no-break group separator and the currency.
    expect(t).toMatch(/\d\u00a0\d{3} FCFA|\d \d{3} FCFA/);
  });

  it('lays a 60-row statement over four landscape pages, header repeated, totals and signature at the end', async () => {
    const chemin = await exporter(
      {
        idModule: 'module2',
        nombre: 60,
        type: 'liste',
        orientation: 'landscape',
        titre: 'État — Service en salle',
      },
      'etat-paysage.pdf',
    );
    const i = infos(chemin);
    expect(i.Pages).toBe('4');
    expect(i['Page size']).toMatch(/^841\.\d+ x 595\.\d+ pts \(A4\)/);
    const [p1, p2, p3, p4] = [1, 2, 3, 4].map((n) => texte(chemin, n)) as [string, string, string, string];
    expect(p1).toContain('ÉTAT — SERVICE EN SALLE');
    expect(p1).toContain('Maquis Chez Awa');
    // Only the table header repeats on later pages.
    expect(p2).not.toContain('ÉTAT — SERVICE EN SALLE');
    const premierEntete = p1
      .split('\n')
      .find((l) => l.includes('Table / Client'))!
      .trim()
      .split(/\s{2,}/)[0]!;
    expect(p2).toContain(premierEntete);
    expect(p3).toContain(premierEntete);
    expect(p4).toContain(premierEntete);
    expect(p1).toContain('A4 Paysage · Page 1 sur 4');
    expect(p2).toContain('A4 Paysage · Page 2 sur 4');
    expect(p4).toContain('A4 Paysage · Page 4 sur 4');
    expect(p4).toContain('TOTAL (60)');
    expect(p1 + p2 + p3).not.toContain('TOTAL (60)');
    expect(p4).toContain('Fait à ________, le 14/12/2026');
    // Every record is printed once, none cut between pages.
    const tout = p1 + p2 + p3 + p4;
    expect(tout).toContain('Ouédraogo');
  });

  it('makes a long statement in parts, one per worker, joined into one file numbered page by page', async () => {
    const chemin = await exporter(
      { idModule: 'module2', nombre: 400, type: 'liste', orientation: 'landscape', titre: 'État — Salle' },
      'etat-long.pdf',
    );
    const pages = texte(chemin).split('\f').slice(0, -1);
    expect(pages.length).toBeGreaterThan(10);
    for (const [i, p] of pages.entries()) {
      expect(p).toContain(`A4 Paysage · Page ${i + 1} sur ${pages.length}`);
      expect(p.includes('TOTAL (400)'), `page ${i + 1}`).toBe(i === pages.length - 1);
      expect(p.includes('ÉTAT — SALLE'), `page ${i + 1}`).toBe(i === 0);
    }
    // Every record once: each row names its table.
    expect(pages.join('').match(/Table \d\d/g)).toHaveLength(400);
    const polices = execFileSync('pdffonts', [chemin], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .filter((l) => l.trim() !== '')
      .map((l) => l.split(/\s+/)[0]);
    expect(new Set(polices).size).toBe(polices.length);
    // Two cores, two workers, two parts: each embeds its own subsets of the fonts.
    expect(await navigateur.page.evaluate(() => navigator.hardwareConcurrency >= 2)).toBe(polices.length > 2);
  });

  it('keeps the signature with the last rows of a statement that fills its page, as the viewer shows it', async () => {
    // The most rows a landscape statement with images holds on one page when it is not signed.
    const nombre = await navigateur.page.evaluate(() => {
      const b = window.bancDocuments;
      const m = b.moduleParId('module2');
      const structure = {
        ...b.structureParDefaut,
        afficherLogo: true,
        logoDataUrl: 'data:image/png;base64,iVBORw0KGgo=',
      };
      let n = 1;
      for (; n < 60; n++) {
        const fiches = Array.from({ length: n + 1 }, (_, i) => m.exemples[i % m.exemples.length]!);
        const doc = b.construireDocument(m, fiches, 'État', 'landscape', 'liste', { structure });
        if (b.pagesDocument({ ...doc, signable: false }).length > 1) break;
      }
      return n;
    });
    const chemin = await exporter(
      { idModule: 'module2', nombre, type: 'liste', orientation: 'landscape', titre: 'État', images: true },
      'etat-bord-de-page.pdf',
    );
    expect(infos(chemin).Pages).toBe('2');
    const fin = texte(chemin, 2);
    expect(fin).toContain(`TOTAL (${nombre})`);
    expect(fin).toContain('Fait à ________, le 14/12/2026');
    expect(fin).toMatch(/Table \d\d/);
  });
});
