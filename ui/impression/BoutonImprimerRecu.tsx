// "Imprimer le reçu": on the receipt printer set up for receipts (with the QR code of a mobile-money
// reference and the cash drawer's pulse), else through the browser's print dialog on a narrow page.
// The day's Z prints the same way on the printer set up for the Z, without opening the drawer. On a
// phone, a receipt is asked of the main device, which prints it on its own receipt printer.
import { useState } from 'preact/hooks';
import type { Resultat } from '../core/resultat';
import type { RangRecu } from '../service/recu';
import { impressionDisponible, imprimantesEnregistrees, imprimerSur } from './appareil';
import { imprimantePour, type Usage } from './imprimantes';

interface Proprietes {
  libelle: string;
  rangs: readonly RangRecu[];
  /** What the ticket is: a receipt (the default) or the day's Z. */
  usage?: Extract<Usage, 'recus' | 'z'>;
  /** The mobile-money reference, printed as a QR code too. */
  reference?: string;
  /** On a phone: asks the main device to print this receipt (the printer's name, or the reason). */
  parMaitre?: () => Promise<Resultat<string>>;
  /** No receipt printer here: the browser's print dialog. */
  onDialogue: () => void;
  onMessage: (m: string) => void;
}

export function BoutonImprimerRecu(p: Proprietes) {
  const [occupe, setOccupe] = useState(false);
  const usage = p.usage ?? 'recus';
  async function imprimer() {
    if (!impressionDisponible() && p.parMaitre) return demanderAuMaitre(p.parMaitre);
    const imprimante = impressionDisponible() ? imprimantePour(imprimantesEnregistrees(), usage) : undefined;
    if (!imprimante) return p.onDialogue();
    setOccupe(true);
    p.onMessage(`Impression sur « ${imprimante.nom} »…`);
    const r = await imprimerSur(imprimante, p.rangs, {
      tiroir: usage === 'recus',
      ...(p.reference ? { qr: p.reference } : {}),
    });
    setOccupe(false);
    p.onMessage(r.ok ? `Imprimé sur « ${imprimante.nom} ».` : r.message);
  }
  async function demanderAuMaitre(demander: () => Promise<Resultat<string>>) {
    setOccupe(true);
    p.onMessage("Reçu demandé à l'appareil maître…");
    const r = await demander();
    setOccupe(false);
    p.onMessage(r.ok ? `Imprimé sur « ${r.valeur} ».` : r.message);
  }
  return (
    <button type="button" class="kalumo-primaire" disabled={occupe} onClick={() => void imprimer()}>
      {p.libelle}
    </button>
  );
}
