import { describe, expect, it } from 'vitest';
import { textesTitre, type TitreOfficiel } from './titres';

const certificat: TitreOfficiel = {
  typeTitre: 'certificat',
  moduleNom: 'Stocks vivres frais, épices et boissons',
  note: 16,
  dateReussite: '09/11/2026',
  dateDelivrance: '09/11/2026',
  reference: 'CERT-SBL-MODULE3-4821',
  apprenant: 'Awa Diop',
};

describe('title texts', () => {
  it('state the mark of a certificate in its statements and its table row, and name the file by its reference', () => {
    expect(textesTitre(certificat)).toEqual({
      entete: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
      declarationPdf:
        "KALUMO certifie que Awa Diop a réussi avec succès le module « Stocks vivres frais, épices et boissons » de la formation officielle à l'utilisation de KALUMO Sobalo, avec la note vérifiée de 16/20 (seuil requis : 14/20).",
      declarationEcran:
        'KALUMO certifie que Awa Diop a réussi le module « Stocks vivres frais, épices et boissons » de KALUMO Sobalo avec la note vérifiée de 16/20.',
      deuxiemeLigne: ['Module validé', 'Stocks vivres frais, épices et boissons — Note\u00a016/20'],
      titreFenetre: 'Certificat de réussite KALUMO',
      nomFichier: 'Certificat-KALUMO-CERT-SBL-MODULE3-4821.pdf',
    });
  });

  it('read a missing module name as empty and a missing mark as 0', () => {
    const t = textesTitre({ ...certificat, moduleNom: undefined, note: undefined });
    expect(t.deuxiemeLigne).toEqual(['Module validé', ' — Note\u00a00/20']);
    expect(t.declarationPdf).toContain('le module «  » de la formation');
  });

  it('speak of the whole course for the diploma', () => {
    const t = textesTitre({ ...certificat, typeTitre: 'diplome', reference: 'DIPL-SBL-0042' });
    expect(t.entete).toBe('DIPLÔME OFFICIEL KALUMO DE FIN DE FORMATION');
    expect(t.declarationPdf).toBe(
      "KALUMO certifie que Awa Diop a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier KALUMO Sobalo (v1.0.1).",
    );
    expect(t.declarationEcran).toBe(
      "KALUMO certifie que Awa Diop a réussi l'intégralité des 5 modules de formation à l'utilisation de KALUMO Sobalo.",
    );
    expect(t.deuxiemeLigne).toEqual(['Parcours validé', 'Intégralité des 5 modules métier']);
    expect(t.titreFenetre).toBe('Diplôme officiel KALUMO');
    expect(t.nomFichier).toBe('Diplome-KALUMO-DIPL-SBL-0042.pdf');
  });
});
