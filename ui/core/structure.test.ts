import { describe, expect, it } from 'vitest';
import {
  choisirPays,
  completerStructure,
  erreursStructure,
  libellePays,
  listePays,
  paysParCode,
} from './structure';

const LOGO =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const PIEGE = `${LOGO}" onerror="fetch('/api')`;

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

  it('gives a record stored before the contact details empty ones, and empties one that is not a text', () => {
    expect(completerStructure({ nomOrganisme: 'Chez Awa' })).toMatchObject({
      adresse: '',
      telephone: '',
      numeroFiscal: '',
    });
    const recue = completerStructure({ adresse: { rue: 'x' }, telephone: 242, numeroFiscal: 'M2026' });
    expect([recue.adresse, recue.telephone, recue.numeroFiscal]).toEqual(['', '', 'M2026']);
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

  it('leaves out of the record in use an image that is not one, from a stored or received record', () => {
    const s = completerStructure({
      nomOrganisme: 'Chez Awa',
      logoDataUrl: PIEGE,
      signatureDataUrl: '<script>alert(1)</script>',
      cachetDataUrl: LOGO,
      afficherLogo: true,
    });
    expect(s).not.toHaveProperty('logoDataUrl');
    expect(s).not.toHaveProperty('signatureDataUrl');
    expect(s).toMatchObject({ nomOrganisme: 'Chez Awa', cachetDataUrl: LOGO, afficherLogo: true });
  });

  it('refuses the save of an image that is not one, naming it', () => {
    const s = {
      ...completerStructure({}),
      logoDataUrl: PIEGE,
      signatureDataUrl: 'data:text/plain;base64,QUJD',
    };
    expect(erreursStructure(s)).toEqual({
      logoDataUrl: "Logo refusé : ce fichier n'est pas une image PNG, JPEG ou WebP.",
      signatureDataUrl: "Signature refusée : ce fichier n'est pas une image PNG, JPEG ou WebP.",
    });
    expect(erreursStructure({ ...s, logoDataUrl: LOGO, signatureDataUrl: undefined })).toEqual({});
  });
});
