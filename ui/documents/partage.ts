// Sharing: a produced file saved and pointed to, and prepared messages sent through WhatsApp's
// click-to-chat link, opened outside the application.
import {
  estChampMontant,
  evaluerCalcules,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { pontHote, type PorteeHote } from '../core/hote';
import { echec, reussite, type Resultat } from '../core/resultat';
import { formaterMontant } from '../core/montants';
import { numeroAssistance } from '../core/editeur';
import { enregistrerFichierLocal } from './fichiers';

/** Saves the file (not opened) and tells where it is. */
export async function partagerFichier(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  _titre: string,
): Promise<{ ok: boolean; message: string }> {
  const r = await enregistrerFichierLocal(nomFichier, typeMime, contenuBase64, false);
  if (!r.ok) return r;
  return { ok: true, message: `Fichier prêt à partager : ${r.chemin || nomFichier}` };
}

/**
 * The click-to-chat link: the recipient's digits (else the support number's) and the message; with
 * no recipient at all (null), WhatsApp asks whom to send it to.
 */
export function lienWhatsApp(message: string, numero: string | null = numeroAssistance): string {
  const chiffres = numero === null ? '' : numero.replace(/\D/g, '') || numeroAssistance.replace(/\D/g, '');
  return `https://wa.me/${chiffres}?text=${encodeURIComponent(message)}`;
}

/**
 * Opens WhatsApp on the message, through the host's command when there is a host, else (or when the
 * command fails) in a new browsing context. `apres` learns whether it opened: the host command's
 * answer; a plain browser cannot tell whether a window was blocked, so there it is taken as opened.
 */
export function ouvrirWhatsApp(
  message: string,
  numero: string | null = numeroAssistance,
  apres: (r: Resultat<void>) => void = () => undefined,
  portee: PorteeHote & Partial<Pick<Window, 'open'>> = globalThis as unknown as PorteeHote & Window,
): void {
  const lien = lienWhatsApp(message, numero);
  const dansLaPage = () => {
    try {
      portee.open?.(lien, '_blank', 'noopener,noreferrer');
    } catch {
      // A blocked window goes unnoticed.
    }
  };
  const pont = pontHote(portee);
  if (!pont) {
    dansLaPage();
    apres(reussite(undefined));
    return;
  }
  pont('ouvrir_url_externe', { url: lien }).then(
    () => apres(reussite(undefined)),
    (e: unknown) => {
      dansLaPage();
      apres(echec(`Ouverture de WhatsApp impossible : ${e instanceof Error ? e.message : String(e)}`));
    },
  );
}

/** The record summary: a bold first line, then each filled field as "- label : value". */
export function texteRecapitulatif(
  module: DefinitionModule,
  fiche: ValeursFiche,
  nomOrganisme: string,
  devise: string,
): string {
  const lignes = [`*${nomOrganisme} — ${module.objetCentral}*`];
  const valeurs = evaluerCalcules(module, fiche);
  for (const champ of module.champs) {
    const v = valeurs[champ.cle];
    if (v === undefined || v === null || String(v).trim() === '') continue;
    const texte = estChampMontant(champ.cle, champ.type) ? formaterMontant(Number(v), devise) : String(v);
    lignes.push(`- ${champ.libelle} : ${texte}`);
  }
  return lignes.join('\n');
}

export const MESSAGE_WHATSAPP_OUVERT = 'WhatsApp ouvert avec le récapitulatif de la fiche.';

/**
 * Opens WhatsApp with the record's summary, to no one in particular (WhatsApp asks whom to send it
 * to); resolves to the message to show, which says it opened only when it did.
 */
export function recapitulatifWhatsApp(
  module: DefinitionModule,
  fiche: ValeursFiche,
  nomOrganisme: string,
  devise: string,
): Promise<string> {
  return new Promise((resoudre) =>
    ouvrirWhatsApp(texteRecapitulatif(module, fiche, nomOrganisme, devise), null, (r) =>
      resoudre(r.ok ? MESSAGE_WHATSAPP_OUVERT : r.message),
    ),
  );
}
