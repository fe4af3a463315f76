// The publisher's support contact. The number is a placeholder in international form until the
// publisher's own line exists: the zeros make it plainly fictitious.

/** Digits only, country code first: the default WhatsApp recipient. */
export const numeroAssistance = '242000000000';
/** The same number as people write it. */
export const numeroAssistanceEcrit = '+242 00 000 00 00';
