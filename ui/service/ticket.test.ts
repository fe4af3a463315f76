import { describe, expect, it } from 'vitest';
import { completerStructure } from '../core/structure';
import { modeleRecu, texteRecu } from './recu';
import { changerQuantite, nouvelleLigne, type Ligne } from './regles';
import { definitionPdfRecu, donneesRecu, pageImpressionRecu } from './ticket';

const commande = { commandeId: 'c', table: 'Table <5>', numero: 'COM-2026-0001' };
const midi = new Date(2026, 11, 14, 12, 30);
const plat = { code: 'P1', designation: 'Mafé <b>bœuf</b>', categorie: 'Plats', prix: 3000 };

describe('the ticket of an order', () => {
  it('lists the live lines with their notes and says what the order still owes', () => {
    const lignes: Ligne[] = [
      {
        ...changerQuantite(nouvelleLigne(commande, plat, 'a', 'awa', midi, ''), 2),
        observations: 'sans piment',
      },
      {
        ...nouvelleLigne(
          commande,
          { ...plat, code: 'P2', designation: 'Bissap', prix: 500 },
          'b',
          'awa',
          midi,
          '',
        ),
        statut: 'Annulée',
      },
    ];
    const d = donneesRecu({
      sorte: 'addition',
      structure: { ...completerStructure({}), nomOrganisme: 'Chez Awa', devise: 'FCFA' },
      carte: [],
      table: commande.table,
      numero: commande.numero,
      serveur: 'awa',
      lignes,
      commande: lignes,
      date: midi,
    });
    expect(d.articles).toEqual([
      { designation: 'Mafé <b>bœuf</b>', quantite: 2, prixUnitaire: 3000, total: 6000, note: 'sans piment' },
    ]);
    expect([d.total, d.reste, d.date]).toEqual([6000, 6000, '14/12/2026 12:30']);
  });

  it("heads the ticket with the restaurant's address, phone and tax number from the settings", () => {
    const source = {
      sorte: 'recu' as const,
      carte: [],
      table: 'Table 5',
      numero: 'COM-2026-0001',
      serveur: 'awa',
      lignes: [],
      commande: [],
      date: midi,
    };
    const structure = {
      ...completerStructure({ nomOrganisme: 'Chez Awa' }),
      adresse: 'Avenue de la Paix, Poto-Poto',
      telephone: ' +242 06 123 45 67 ',
      numeroFiscal: 'M2026000123',
    };
    expect(donneesRecu({ ...source, structure }).entete).toEqual([
      'Avenue de la Paix, Poto-Poto',
      'Tél. +242 06 123 45 67',
      'N° fiscal M2026000123',
    ]);
    const texte = texteRecu(modeleRecu(donneesRecu({ ...source, structure })), 32).join('\n');
    expect(texte).toContain('Tél. +242 06 123 45 67');
    expect(
      donneesRecu({ ...source, structure: { ...structure, telephone: '', adresse: ' ' } }).entete,
    ).toEqual(['N° fiscal M2026000123']);
  });

  it('prints on a receipt-width page with every stored text escaped', () => {
    const page = pageImpressionRecu(['Table <5>', 'Mafé <b>bœuf</b> & co'], 'Addition');
    expect(page).toContain('size: 80mm');
    expect(page).toContain('Table &lt;5&gt;');
    expect(page).toContain('Mafé &lt;b&gt;bœuf&lt;/b&gt; &amp; co');
    expect(page).not.toContain('<b>');
  });

  it('makes a PDF page 80 mm wide and as long as the ticket', () => {
    const rangs = modeleRecu({
      sorte: 'recu',
      nom: 'Chez Awa',
      entete: [],
      numero: 'N',
      date: 'D',
      table: 'T',
      serveur: 'S',
      couverts: 0,
      articles: [],
      total: 0,
      devise: 'FCFA',
      reste: 0,
    });
    const def = definitionPdfRecu(rangs, 'Reçu N');
    expect(def.pageSize).toEqual({ width: expect.closeTo(226.77, 1), height: 'auto' });
    expect((def.content as unknown[]).length).toBe(rangs.length);
    expect(texteRecu(rangs, 48).every((l) => l.length <= 48)).toBe(true);
  });
});
