import { describe, expect, it } from 'vitest';
import { calculerZ, ecartsZ, type Z } from '../core/cloture';
import { texteRecu } from '../service/recu';
import { lignesEcarts, modeleTicketZ, nomFichierZ, texteWhatsAppZ } from './documentsZ';

const calcul = calculerZ({
  service: 'Service Soir',
  lignes: [
    { id: 'a', montant_verse: 14000, reste_a_payer: 0, mode_paiement: 'Espèces', statut: 'Servi & Encaissé' },
    { id: 'b', montant_verse: 7000, reste_a_payer: 0, mode_paiement: 'Wave', statut: 'Servi & Encaissé' },
  ],
  reportees: [],
  dejaComptees: {},
  achats: [],
  caisse: [],
  dejaVus: new Set(),
  fond: 5000,
});
const compte = { especes: 18500, operateurs: { Wave: 7000, 'Orange Money': 1000 } };
const z: Z = {
  id: 'z1',
  numero: 'Z-0012',
  rang: 12,
  date: '14/12/2026',
  service: 'Service Soir',
  cree_le: '2026-12-14T22:10:00.000Z',
  auteur: 'awa',
  attendu: calcul.attendu,
  compte,
  ecarts: ecartsZ(calcul.attendu, compte),
  remarque: 'Un billet de 500 manque, un client a payé Orange Money par erreur',
  signataire: 'Awa Ndiaye',
  pieces: [],
  comptees: calcul.comptees,
  dus: {},
  achats: [],
  caisse: [],
};

describe('the Z’s documents', () => {
  it('name the PDF after the number and the day', () => {
    expect(nomFichierZ(z)).toBe('Z-0012-14-12-2026.pdf');
  });

  it('show cash, and each operator with something expected or counted', () => {
    expect(lignesEcarts(z).map((l) => [l.mode, l.attendu, l.compte, l.ecart])).toEqual([
      ['Espèces', 19000, 18500, -500],
      ['Orange Money', 0, 1000, 1000],
      ['Wave', 7000, 7000, 0],
    ]);
  });

  it('lay the receipt out within a narrow printer’s width, signed differences included', () => {
    for (const largeur of [32, 48]) {
      const lignes = texteRecu(modeleTicketZ(z, 'Chez Awa', 'FCFA'), largeur);
      expect(lignes.every((l) => l.length <= largeur)).toBe(true);
      expect(lignes.join('\n')).toMatch(/Écart +-500/);
      expect(lignes.join('\n')).toMatch(/Écart +\+1 000/);
    }
  });

  it('sum the WhatsApp summary up with the differences and the remark', () => {
    const texte = texteWhatsAppZ(z, 'Chez Awa', 'FCFA').replace(/\u00a0/g, ' ');
    expect(texte.split('\n')[0]).toBe('*Chez Awa — Z-0012*');
    expect(texte).toContain('- Espèces : attendu 19 000 FCFA, compté 18 500 FCFA, écart -500 FCFA');
    expect(texte).toContain('Recettes du service : 21 000 FCFA');
    expect(texte).toContain('Remarque : Un billet de 500 manque');
  });
});
