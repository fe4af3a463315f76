// Team screen, invitation part: the invitation on show (code, link, QR code, WhatsApp text) and the
// check of a code by hand.
import { useEffect, useState } from 'preact/hooks';
import { descripteurApplication } from '../core/catalogue';
import { ouvrirWhatsApp } from '../documents/partage';
import { destinataireWhatsApp, garderChiffresCode, messageInvitation, type Invitation } from './invitations';
import './collaboration.css';

async function copier(texte: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(texte);
    return true;
  } catch {
    return false;
  }
}

interface Props {
  invitation: Invitation | null;
  nomReseau: string;
  nomProprietaire: string;
  onVerifier: (code: string) => Promise<{ ok: boolean; message: string }>;
  onMessage: (message: string) => void;
}

export function BlocInvitation({ invitation, nomReseau, nomProprietaire, onVerifier, onMessage }: Props) {
  const [code, setCode] = useState('');
  const [qr, setQr] = useState('');
  const lien = invitation?.lien_local ?? '';
  // The QR encoder is loaded only here, out of the first screen's script (phones never need it).
  useEffect(() => {
    if (lien === '') return;
    let actuel = true;
    void import('./qrcode').then(({ qrCodeSvg }) => actuel && setQr(qrCodeSvg(lien, 200)));
    return () => {
      actuel = false;
    };
  }, [lien]);
  const texte = invitation
    ? messageInvitation(descripteurApplication.nom, invitation, nomReseau, nomProprietaire)
    : '';

  async function verifier(e: Event) {
    e.preventDefault();
    const r = await onVerifier(code);
    if (r.ok) setCode('');
    onMessage(r.message);
  }

  return (
    <>
      {invitation && (
        <div class="kalumo-carte kalumo-invitation" data-testid="bloc-invitation">
          <div class="kalumo-invitation-texte">
            <p>
              {"Code d'invitation 15 minutes : "}
              <strong data-testid="code-invitation">{invitation.code}</strong>
            </p>
            <p class="kalumo-invitation-lien">
              {'Lien exact : '}
              <span data-testid="lien-invitation">{invitation.lien_local}</span>
            </p>
            <pre class="kalumo-invitation-message">{texte}</pre>
            <div class="kalumo-porte-actions">
              <button
                type="button"
                onClick={async () =>
                  onMessage(
                    (await copier(invitation.lien_local))
                      ? "Lien d'invitation exact copié dans le presse-papiers."
                      : 'Copie impossible : sélectionnez le lien et copiez-le à la main.',
                  )
                }
              >
                Copier le lien
              </button>
              <button
                type="button"
                onClick={async () =>
                  onMessage(
                    (await copier(texte))
                      ? "Message d'invitation copié dans le presse-papiers."
                      : 'Copie impossible : sélectionnez le message et copiez-le à la main.',
                  )
                }
              >
                Copier l'invitation
              </button>
              <button
                type="button"
                data-testid="envoyer-whatsapp"
                onClick={() => ouvrirWhatsApp(texte, destinataireWhatsApp(invitation.telephone_whatsapp))}
              >
                Envoyer sur WhatsApp
              </button>
            </div>
            {destinataireWhatsApp(invitation.telephone_whatsapp) === null && (
              <p class="kalumo-discret">
                Aucun numéro WhatsApp pour ce compte : WhatsApp vous demandera à qui envoyer l'invitation.
              </p>
            )}
          </div>
          <figure class="kalumo-qr">
            <img
              src={qr || undefined}
              width={176}
              height={176}
              alt={`QR Code invitation ${invitation.code}`}
              data-testid="qr-invitation"
            />
            <figcaption>Scanner pour rejoindre</figcaption>
          </figure>
        </div>
      )}
      <form class="kalumo-carte kalumo-verification-code" onSubmit={verifier}>
        <h3>Vérifier un code d'invitation (15 minutes)</h3>
        <div class="kalumo-porte-actions">
          <input
            type="text"
            inputMode="numeric"
            placeholder="Code à 6 chiffres"
            aria-label="Code à 6 chiffres"
            value={code}
            onInput={(e) => {
              const champ = e.currentTarget;
              champ.value = garderChiffresCode(champ.value);
              setCode(champ.value);
            }}
          />
          <button type="submit">Valider l'invitation</button>
        </div>
      </form>
    </>
  );
}
