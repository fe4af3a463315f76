import { describe, expect, it } from 'vitest';
import { choisirPays, completerStructure, libellePays, listePays, paysParCode } from './structure';

describe('company profile', () => {
  it('reads an older stored record with the defaults of its missing keys', () => {
    const s = completerStructure({ nomOrganisme: 'Chez Awa', villeSignature: 'Dakar' });
    expect(s).toMatchObject({
      nomOrganisme: 'Chez Awa',
      villeSignature: 'Dakar',
      signataireFonction: 'Le Responsable',
    });
    expect(completerStructure(null).mentionsDroite).toBe('République du Congo\nDevise : FCFA (XAF)');
    expect(completerStructure([1, 2]).nomOrganisme).toBe('Mon Entreprise');
  });

  it.each([
    ['CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
    ['SN', 'FCFA', 'Sénégal\nDevise : FCFA (XOF)'],
    ['XX', 'FCFA', 'République du Congo\nDevise : FCFA (XAF)'],
  ])('choosing country %s sets the currency %s and replaces the mentions', (code, devise, mentions) => {
    const s = choisirPays({ ...completerStructure({}), mentionsDroite: 'écrit à la main' }, code);
    expect(s.devise).toBe(devise);
    expect(s.mentionsDroite).toBe(mentions);
  });

  it('lists thirteen countries and falls back to the Republic of the Congo', () => {
    expect(listePays).toHaveLength(13);
    expect(paysParCode('ZZ').nom).toBe('République du Congo');
    expect(libellePays(paysParCode('CM'))).toBe('Cameroun (+237 — FCFA)');
  });
});
