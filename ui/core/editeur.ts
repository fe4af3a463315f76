// The publisher behind the application: its brand, support line, signatory and drawn images. The
// certificates, the diploma, the help and about screens and the WhatsApp links read them from here
// and nowhere else. The support number and web address are placeholders until the publisher's own are
// known: a reserved ".example" domain, and zeros that make the number plainly fictitious.

export interface IdentiteEditeur {
  /** The brand word on every title and card. */
  readonly marque: string;
  /** One sentence under the brand. */
  readonly slogan: string;
  /** The support WhatsApp number as it is written for people, its groups never split across lines. */
  readonly numeroAssistanceAffiche: string;
  /** The same number in international form, digits only, as the WhatsApp link wants it. */
  readonly numeroAssistance: string;
  readonly adresseWeb: string;
  readonly signataireTitre: string;
  readonly signataireNom: string;
  /** City where titles are issued. */
  readonly villeDelivrance: string;
  /** Images drawn for the application (SVG files of the interface, relative to its entry page). */
  readonly logo: string;
  readonly signature: string;
  readonly cachet: string;
}

export const identiteEditeur: IdentiteEditeur = Object.freeze({
  marque: 'KALUMO',
  slogan: "La gestion simple et hors ligne des restaurants d'Afrique.",
  numeroAssistanceAffiche: '+242\u00a000\u00a0000\u00a000\u00a000',
  numeroAssistance: '242000000000',
  adresseWeb: 'https://www.kalumo.example',
  signataireTitre: 'Le Manager',
  signataireNom: 'Serge-Alain Mabika',
  villeDelivrance: 'Brazzaville',
  logo: './medias/logos/kalumo.svg',
  signature: './medias/editeur/signature-manager.svg',
  cachet: './medias/editeur/cachet-kalumo.svg',
});

/** The default WhatsApp recipient: digits only, country code first. */
export const numeroAssistance = identiteEditeur.numeroAssistance;
