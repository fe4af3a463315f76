// "Imprimer le reçu": on the receipt printer set up for receipts (with the QR code of a mobile-money
// reference and the cash drawer's pulse), else through the browser's print dialog on a narrow page.
import { useState } from 'preact/hooks';
import type { RangRecu } from '../service/recu';
import { impressionDisponible, imprimantesEnregistrees, imprimerSur } from './appareil';
import { imprimantePour } from './imprimantes';

interface Proprietes {
  libelle: string;
  rangs: readonly RangRecu[];
  /** The mobile-money reference, printed as a QR code too. */
  reference?: string;
  /** No receipt printer here: the browser's print dialog. */
  onDialogue: () => void;
  onMessage: (m: string) => void;
}

export function BoutonImprimerRecu(p: Proprietes) {
  const [occupe, setOccupe] = useState(false);
  async function imprimer() {
    const imprimante = impressionDisponible()
      ? imprimantePour(imprimantesEnregistrees(), 'recus')
      : undefined;
    if (!imprimante) return p.onDialogue();
    setOccupe(true);
    p.onMessage(`Impression sur « ${imprimante.nom} »…`);
    const r = await imprimerSur(imprimante, p.rangs, {
      tiroir: true,
      ...(p.reference ? { qr: p.reference } : {}),
    });
    setOccupe(false);
    p.onMessage(r.ok ? `Imprimé sur « ${imprimante.nom} ».` : r.message);
  }
  return (
    <button type="button" class="kalumo-primaire" disabled={occupe} onClick={() => void imprimer()}>
      {p.libelle}
    </button>
  );
}
