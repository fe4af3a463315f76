// The texts of a module certificate and of the diploma, shared by the on-screen title and its PDF.
// Pure.
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import { identiteEditeur } from '../core/editeur';
import { SEUIL_REUSSITE } from './quiz';

/** What the training screen asks the title window to show. */
export interface TitreOfficiel {
  typeTitre: 'certificat' | 'diplome';
  /** The module's name (certificate only). */
  moduleNom?: string;
  /** The learner's best mark out of 20 (certificate only). */
  note?: number;
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
  /** The learner's full name, added when the PDF is asked for. */
  apprenant?: string;
}

export interface TextesTitre {
  entete: string;
  declarationPdf: string;
  declarationEcran: string;
  deuxiemeLigne: readonly [string, string];
  titreFenetre: string;
  nomFichier: string;
}

export function textesTitre(titre: TitreOfficiel): TextesTitre {
  const marque = identiteEditeur.marque;
  const { nom, version } = descripteurApplication;
  const apprenant = titre.apprenant ?? '';
  const modules = catalogueModules.length;
  if (titre.typeTitre === 'diplome') {
    return {
      entete: `DIPLÔME OFFICIEL ${marque} DE FIN DE FORMATION`,
      declarationPdf: `${marque} certifie que ${apprenant} a complété et réussi avec succès l'ensemble des ${modules} modules de la formation officielle à l'utilisation de l'application métier ${nom} (v${version}).`,
      declarationEcran: `${marque} certifie que ${apprenant} a réussi l'intégralité des ${modules} modules de formation à l'utilisation de ${nom}.`,
      deuxiemeLigne: ['Parcours validé', `Intégralité des ${modules} modules métier`],
      titreFenetre: `Diplôme officiel ${marque}`,
      nomFichier: `Diplome-${marque}-${titre.reference}.pdf`,
    };
  }
  const moduleNom = titre.moduleNom ?? '';
  const note = titre.note ?? 0;
  return {
    entete: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
    declarationPdf: `${marque} certifie que ${apprenant} a réussi avec succès le module « ${moduleNom} » de la formation officielle à l'utilisation de ${nom}, avec la note vérifiée de ${note}/20 (seuil requis : ${SEUIL_REUSSITE}/20).`,
    declarationEcran: `${marque} certifie que ${apprenant} a réussi le module « ${moduleNom} » de ${nom} avec la note vérifiée de ${note}/20.`,
    // The mark never leaves its word at the end of a line.
    deuxiemeLigne: ['Module validé', `${moduleNom} — Note\u00a0${note}/20`],
    titreFenetre: `Certificat de réussite ${marque}`,
    nomFichier: `Certificat-${marque}-${titre.reference}.pdf`,
  };
}
