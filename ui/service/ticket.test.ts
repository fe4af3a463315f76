import { describe, expect, it } from 'vitest';
import { completerStructure } from '../core/structure';
import { modeleRecu, texteRecu } from './recu';
import {
  changerQuantite,
  encaisser,
  envoyerEnCuisine,
  nouvelleLigne,
  type DemandeEncaissement,
  type Ligne,
} from './regles';
import { definitionPdfRecu, donneesRecu, pageImpressionRecu, recuDuPaiement } from './ticket';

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

  describe('rebuilt from the stored lines of a payment (a receipt a phone asks the main device for)', () => {
    const structure = { ...completerStructure({ nomOrganisme: 'Chez Awa' }), devise: 'FCFA' };
    const servies = envoyerEnCuisine(
      [
        { ...changerQuantite(nouvelleLigne(commande, plat, 'a', 'awa', midi, ''), 2), nb_couverts: 2 },
        nouvelleLigne(
          commande,
          { ...plat, code: 'P2', designation: 'Bissap', prix: 500 },
          'b',
          'awa',
          midi,
          '',
        ),
        nouvelleLigne(
          commande,
          { ...plat, code: 'P3', designation: 'Alloco', prix: 1000 },
          'c',
          'awa',
          midi,
          '',
        ),
      ],
      0,
      midi.toISOString(),
    );
    const payees = ['a', 'b'];
    it.each<[string, Partial<DemandeEncaissement>]>([
      ['cash with change', { mode: 'Espèces', recu: 10000 }],
      ['mobile money', { mode: 'MTN Mobile Money', reference: 'MP261214.B45678', telephone: '+242 06 612' }],
      ['on account', { mode: 'Espèces', noteEnCompte: true }],
    ])('%s: the same receipt as the one shown after the payment', (_cas, d) => {
      const demande = { ids: payees, mode: 'Espèces', paiementId: 'pay-1', caissier: 'awa', ...d };
      const calcul = encaisser(servies, { ...demande, maintenant: midi.toISOString() });
      if (!calcul.ok) throw new Error(calcul.message);
      const stockees = servies.map((l) => calcul.valeur.lignes.find((m) => m.id === l.id) ?? l);
      // Another order's payment with the same id is not part of it.
      const ailleurs = { ...calcul.valeur.lignes[0]!, id: 'x', commande_id: 'autre' };
      const attendu = donneesRecu({
        sorte: 'recu',
        structure,
        carte: [],
        table: commande.table,
        numero: commande.numero,
        serveur: 'awa',
        lignes: calcul.valeur.lignes,
        commande: stockees,
        paiement: {
          mode: demande.mode,
          montant: calcul.valeur.du,
          ...(d.noteEnCompte ? { enCompte: true } : {}),
          ...(d.recu !== undefined ? { recu: d.recu, monnaie: calcul.valeur.monnaie } : {}),
          ...(d.reference ? { reference: d.reference, telephone: d.telephone! } : {}),
        },
        date: midi,
      });
      expect(recuDuPaiement([...stockees, ailleurs], [], structure, 'c', 'pay-1')).toEqual(attendu);
      expect(attendu.reste).toBe(d.noteEnCompte ? 7500 : 1000);
    });

    it('is nothing while the payment has not arrived', () => {
      expect(recuDuPaiement(servies, [], structure, 'c', 'pay-1')).toBeNull();
      expect(recuDuPaiement([], [], structure, 'c', 'pay-1')).toBeNull();
    });
  });
});
