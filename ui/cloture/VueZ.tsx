// A closed Z: its figures, its A4 PDF, its receipt model on screen (as a receipt printer prints it)
// and its summary through WhatsApp; a correction starts from here.
import { useState } from 'preact/hooks';
import type { Z } from '../core/cloture';
import { formaterMontant } from '../core/montants';
import type { Structure } from '../core/structure';
import { dateDuJour } from '../core/temps';
import { enregistrerFichierLocal } from '../documents/fichiers';
import { ouvrirWhatsApp } from '../documents/partage';
import { rendrePdfBase64 } from '../documents/rendu';
import { BoutonImprimerRecu } from '../impression/BoutonImprimerRecu';
import { texteRecu } from '../service/recu';
import {
  definitionPdfZ,
  detailsZ,
  lignesEcarts,
  modeleTicketZ,
  nomFichierZ,
  texteWhatsAppZ,
  titreZ,
} from './documentsZ';
import { TableEcarts } from './TableEcarts';

const LARGEUR_TICKET = 32;

export function VueZ(p: {
  z: Z;
  structure: Structure;
  peutCorriger: boolean;
  onCorriger: () => void;
  onFermer: () => void;
}) {
  const { z, structure } = p;
  const [message, setMessage] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [ticket, setTicket] = useState(false);
  const m = (n: number) => formaterMontant(n, structure.devise);

  async function pdf() {
    setOccupe(true);
    setMessage('Préparation du PDF…');
    try {
      const base64 = await rendrePdfBase64(definitionPdfZ(z, structure, dateDuJour()), {
        onMessage: setMessage,
      });
      setMessage((await enregistrerFichierLocal(nomFichierZ(z), 'application/pdf', base64, false)).message);
    } catch (e) {
      setMessage(`PDF impossible : ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setOccupe(false);
    }
  }

  return (
    <section class="kalumo-carte kalumo-z" data-testid="vue-z" aria-labelledby="titre-z">
      <h3 id="titre-z" data-testid="z-numero">
        {z.numero} · {titreZ(z)}
      </h3>
      <TableEcarts lignes={lignesEcarts(z)} montant={m} />
      <dl class="kalumo-cloture-details">
        {detailsZ(z)
          .filter(([, n]) => n !== 0)
          .map(([libelle, n]) => (
            <div key={libelle}>
              <dt>{libelle}</dt>
              <dd>{m(n)}</dd>
            </div>
          ))}
      </dl>
      {z.remarque && <p>Remarque : {z.remarque}</p>}
      {z.pieces.length > 0 && <p class="kalumo-discret">Écritures de caisse : {z.pieces.join(', ')}</p>}
      {ticket && (
        <pre class="kalumo-recu-ticket" data-testid="z-ticket">
          {texteRecu(modeleTicketZ(z, structure.nomOrganisme, structure.devise), LARGEUR_TICKET).join('\n')}
        </pre>
      )}
      {message && (
        <p role="status" data-testid="message-z">
          {message}
        </p>
      )}
      <div class="kalumo-cloture-actions">
        <button
          type="button"
          class="kalumo-primaire"
          disabled={occupe}
          data-testid="z-pdf"
          onClick={() => void pdf()}
        >
          PDF A4
        </button>
        <button type="button" aria-pressed={ticket} onClick={() => setTicket(!ticket)}>
          Ticket
        </button>
        <BoutonImprimerRecu
          libelle="Imprimer le Z"
          usage="z"
          rangs={modeleTicketZ(z, structure.nomOrganisme, structure.devise)}
          onDialogue={() => {
            setTicket(true);
            setMessage("Aucune imprimante de tickets n'imprime le Z : le ticket est affiché ci-dessus.");
          }}
          onMessage={setMessage}
        />
        <button
          type="button"
          onClick={() => ouvrirWhatsApp(texteWhatsAppZ(z, structure.nomOrganisme, structure.devise), null)}
        >
          WhatsApp
        </button>
        {p.peutCorriger && (
          <button type="button" data-testid="z-corriger" onClick={p.onCorriger}>
            Corriger ce Z
          </button>
        )}
        <button type="button" onClick={p.onFermer}>
          Fermer
        </button>
      </div>
    </section>
  );
}
