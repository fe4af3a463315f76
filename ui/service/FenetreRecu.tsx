// The ticket on screen, 32 characters wide as on a receipt printer, with its print page at receipt
// width, its PDF on an 80 mm page and its text sent through WhatsApp (between triple backquotes, which
// WhatsApp shows in a fixed-width font, so the columns stay aligned).
import { useState } from 'preact/hooks';
import type { Resultat } from '../core/resultat';
import { enregistrerFichierLocal } from '../documents/fichiers';
import { imprimerPage } from '../documents/impression';
import { ouvrirWhatsApp } from '../documents/partage';
import { rendrePdfBase64 } from '../documents/rendu';
import { BoutonImprimerRecu } from '../impression/BoutonImprimerRecu';
import { modeleRecu, texteRecu, type DonneesRecu } from './recu';
import { definitionPdfRecu, pageImpressionRecu } from './ticket';

/** Characters per line on screen and in the shared text: what a 58 mm printer prints. */
const LARGEUR_ECRAN = 32;

interface Proprietes {
  donnees: DonneesRecu;
  /** On a phone: asks the main device to print this receipt. */
  parMaitre?: () => Promise<Resultat<string>>;
  onFermer: () => void;
}

export function FenetreRecu(p: Proprietes) {
  const [message, setMessage] = useState('');
  const [occupe, setOccupe] = useState(false);
  const rangs = modeleRecu(p.donnees);
  const lignes = texteRecu(rangs, LARGEUR_ECRAN);
  const titre = `${p.donnees.sorte === 'addition' ? 'Addition' : 'Reçu'} ${p.donnees.numero}`;
  const nomFichier = `${p.donnees.sorte === 'addition' ? 'addition' : 'recu'}-${p.donnees.numero}.pdf`;

  async function pdf() {
    setOccupe(true);
    try {
      const base64 = await rendrePdfBase64(definitionPdfRecu(rangs, titre));
      setMessage((await enregistrerFichierLocal(nomFichier, 'application/pdf', base64, false)).message);
    } catch (e) {
      setMessage(`PDF impossible : ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setOccupe(false);
    }
  }

  return (
    <section class="kalumo-service kalumo-recu" data-testid="fenetre-recu">
      <h2>{p.donnees.sorte === 'addition' ? 'Addition' : 'Reçu'}</h2>
      <pre class="kalumo-recu-ticket" data-testid="recu-texte">
        {lignes.join('\n')}
      </pre>
      {message && (
        <p class="kalumo-service-message" role="status" data-testid="message-recu">
          {message}
        </p>
      )}
      <div class="kalumo-recu-actions">
        <BoutonImprimerRecu
          libelle={p.donnees.sorte === 'addition' ? "Imprimer l'addition" : 'Imprimer le reçu'}
          rangs={rangs}
          {...(p.donnees.paiement?.reference ? { reference: p.donnees.paiement.reference } : {})}
          {...(p.parMaitre && p.donnees.sorte === 'recu' ? { parMaitre: p.parMaitre } : {})}
          onMessage={setMessage}
          onDialogue={() => {
            imprimerPage(pageImpressionRecu(lignes, titre));
            setMessage("Ticket envoyé à l'impression (page de 80 mm de large).");
          }}
        />
        <button type="button" disabled={occupe} data-testid="recu-pdf" onClick={() => void pdf()}>
          PDF
        </button>
        <button type="button" onClick={() => ouvrirWhatsApp(`\`\`\`\n${lignes.join('\n')}\n\`\`\``, null)}>
          WhatsApp
        </button>
        <button type="button" class="kalumo-primaire" onClick={p.onFermer}>
          Fermer
        </button>
      </div>
    </section>
  );
}
