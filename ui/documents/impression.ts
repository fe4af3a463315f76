// Printing through a hidden frame: the document's print page is written into it and the frame's print
// dialog opens. Long statements are turned into HTML in slices so that the page never freezes.
import type { DocumentA4 } from './modele';
import { cadreImpression, lignesHtml } from './pageImpression';

export interface ResultatImpression {
  ok: true;
  message: string;
}

const STYLE_CADRE = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';
const DELAI_IMPRESSION_MS = 180;
const DUREE_CADRE_MS = 3000;
/** Rows turned into HTML between two yields to the page. */
const TRANCHE_LIGNES = 1500;

const FENETRE_OUVERTE: ResultatImpression = { ok: true, message: "Fenêtre d'impression ouverte." };

function imprimerFenetre() {
  try {
    window.print();
  } catch {
    // Nothing more can be done: printing never reports a failure.
  }
}

export function imprimerPage(html: string): ResultatImpression {
  try {
    const cadre = document.createElement('iframe');
    cadre.setAttribute('style', STYLE_CADRE);
    cadre.setAttribute('aria-hidden', 'true');
    document.body.appendChild(cadre);
    const doc = cadre.contentWindow?.document;
    if (!doc) {
      cadre.remove();
      imprimerFenetre();
      return FENETRE_OUVERTE;
    }
    doc.open();
    doc.write(html);
    doc.close();
    setTimeout(() => {
      try {
        cadre.contentWindow?.focus();
        cadre.contentWindow?.print();
      } catch {
        imprimerFenetre();
      }
      setTimeout(() => cadre.remove(), DUREE_CADRE_MS);
    }, DELAI_IMPRESSION_MS);
    return { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch {
    imprimerFenetre();
    return FENETRE_OUVERTE;
  }
}

const ceder = () => new Promise<void>((r) => setTimeout(r, 0));

/** Builds the print page slice by slice, then prints it. */
export async function imprimerDocument(doc: DocumentA4): Promise<ResultatImpression> {
  const complet = { ...doc, orientation: doc.orientation ?? 'portrait' };
  const { avant, apres } = cadreImpression(complet);
  const morceaux = [avant];
  for (let debut = 0; debut < complet.lignes.length; debut += TRANCHE_LIGNES) {
    if (debut > 0) await ceder();
    morceaux.push(lignesHtml(complet, debut, debut + TRANCHE_LIGNES));
  }
  morceaux.push(apres);
  return imprimerPage(morceaux.join(''));
}
