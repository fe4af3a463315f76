// From the records to the ticket: the receipt's data out of an order's lines and the settings, its
// print page at receipt width and its PDF definition on a narrow page. Pure.
import { valeurNumerique, type ValeursFiche } from '../core/catalogue';
import type { Structure } from '../core/structure';
import type { DonneesRecu, PaiementRecu, RangRecu } from './recu';
import {
  cleCommande,
  ETAT_COMPTE,
  estAnnulee,
  estReglee,
  MODE_ESPECES,
  ordreDePrise,
  resteCommande,
  totalCommande,
  verseCommande,
  type Ligne,
} from './regles';

/** Receipt paper: 80 mm wide, of which about 72 mm are printed. */
export const LARGEUR_PAPIER_MM = 80;
const POINTS_PAR_MM = 72 / 25.4;

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The name of a line's dish: as ordered, else as the menu names its code, else the code. */
export function designationLigne(l: ValeursFiche, carte: readonly ValeursFiche[]): string {
  const code = texte(l.code_plat);
  return texte(l.designation_plat) || texte(carte.find((p) => p.code_plat === code)?.designation) || code;
}

/** The address, phone and tax number lines of the settings, where they are filled in. */
function lignesEntete(s: Structure): string[] {
  const tel = texte(s.telephone).trim();
  const fiscal = texte(s.numeroFiscal).trim();
  return [texte(s.adresse), tel && `Tél. ${tel}`, fiscal && `N° fiscal ${fiscal}`].filter(
    (l) => l.trim() !== '',
  );
}

/** A local date and time as JJ/MM/AAAA HH:MM. */
export function dateHeure(d: Date): string {
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} ${deux(d.getHours())}:${deux(d.getMinutes())}`;
}

export interface SourceRecu {
  sorte: DonneesRecu['sorte'];
  structure: Structure;
  carte: readonly ValeursFiche[];
  table: string;
  numero: string;
  serveur: string;
  /** The lines the ticket lists (a payment's lines, or the whole order for a pre-bill). */
  lignes: readonly Ligne[];
  /** Every line of the order, to say what is still due afterwards. */
  commande: readonly Ligne[];
  paiement?: PaiementRecu;
  date: Date;
}

export function donneesRecu(s: SourceRecu): DonneesRecu {
  const vivantes = s.lignes.filter((l) => !estAnnulee(l));
  return {
    sorte: s.sorte,
    nom: s.structure.nomOrganisme,
    entete: lignesEntete(s.structure),
    numero: s.numero,
    date: dateHeure(s.date),
    table: s.table,
    serveur: s.serveur,
    couverts: s.commande
      .filter((l) => !estAnnulee(l))
      .reduce((t, l) => t + valeurNumerique(l.nb_couverts), 0),
    articles: vivantes.map((l) => ({
      designation: designationLigne(l, s.carte),
      quantite: valeurNumerique(l.quantite),
      prixUnitaire: valeurNumerique(l.prix_unitaire),
      total: valeurNumerique(l.montant_total),
      ...(texte(l.observations) ? { note: texte(l.observations) } : {}),
    })),
    total: totalCommande(vivantes),
    devise: s.structure.devise || 'FCFA',
    ...(s.paiement ? { paiement: s.paiement } : {}),
    reste: resteCommande(s.commande),
  };
}

/**
 * The receipt of one payment of an order, out of the stored lines alone (what the main device prints
 * when a phone asks): the lines the payment settled, the order's other lines for what is still due,
 * the payment's mode, amounts and reference as they were written. Nothing when the payment is not
 * among the lines (not arrived yet).
 */
export function recuDuPaiement(
  salle: readonly ValeursFiche[],
  carte: readonly ValeursFiche[],
  structure: Structure,
  commande: string,
  paiementId: string,
): DonneesRecu | null {
  const lignes = (
    salle.filter((f) => f.est_formation !== true && cleCommande(f) === commande) as Ligne[]
  ).sort(ordreDePrise);
  const payees = lignes.filter((l) => l.paiement_id === paiementId && estReglee(l));
  const premiere = lignes[0];
  const p = payees[0];
  if (!premiere || !p) return null;
  const enCompte = p.statut === ETAT_COMPTE;
  const mode = texte(p.mode_paiement);
  const paiement: PaiementRecu = {
    mode,
    montant: enCompte ? resteCommande(payees) : verseCommande(payees),
  };
  if (enCompte) paiement.enCompte = true;
  else if (mode === MODE_ESPECES) {
    const recu = valeurNumerique(p.paiement_recu);
    if (recu > 0) Object.assign(paiement, { recu, monnaie: valeurNumerique(p.paiement_monnaie) });
  } else {
    if (texte(p.paiement_reference)) paiement.reference = texte(p.paiement_reference);
    if (texte(p.paiement_telephone)) paiement.telephone = texte(p.paiement_telephone);
  }
  const le = new Date(texte(p.encaisse_le));
  return donneesRecu({
    sorte: 'recu',
    structure,
    carte,
    table: texte(premiere.numero_table),
    numero: texte(premiere.numero_addition),
    serveur: texte(premiere.serveur),
    lignes: payees,
    commande: lignes,
    paiement,
    date: Number.isNaN(le.getTime()) ? new Date() : le,
  });
}

const echapper = (t: string) =>
  t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** The print page: the ticket's text lines on a receipt-width page as long as the ticket. */
export function pageImpressionRecu(lignes: readonly string[], titre: string): string {
  const hauteur = Math.max(LARGEUR_PAPIER_MM, Math.ceil(lignes.length * 4.6 + 12));
  return `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>${echapper(titre)}</title><style>
@page { size: ${LARGEUR_PAPIER_MM}mm ${hauteur}mm; margin: 4mm; }
body { margin: 0; }
pre { font: 11px/1.5 'DejaVu Sans Mono', Consolas, monospace; margin: 0; white-space: pre; }
</style></head><body><pre>${lignes.map(echapper).join('\n')}</pre></body></html>`;
}

/** The PDF definition of the ticket: a page 80 mm wide and as long as its content. */
export function definitionPdfRecu(rangs: readonly RangRecu[], titre: string): Record<string, unknown> {
  const marge = 4 * POINTS_PAR_MM;
  const largeur = LARGEUR_PAPIER_MM * POINTS_PAR_MM;
  const utile = largeur - 2 * marge;
  return {
    info: { title: titre },
    pageSize: { width: largeur, height: 'auto' },
    pageMargins: [marge, marge, marge, marge],
    defaultStyle: { fontSize: 8.5, lineHeight: 1.15 },
    content: rangs.map((r) => {
      switch (r.sorte) {
        case 'trait':
          return {
            canvas: [{ type: 'line', x1: 0, y1: 0, x2: utile, y2: 0, lineWidth: 0.6, dash: { length: 2 } }],
            margin: [0, 3, 0, 3],
          };
        case 'centre':
          return { text: r.texte, alignment: 'center', bold: r.gras === true };
        case 'texte':
          return { text: r.texte };
        case 'paire':
          return {
            columns: [
              { text: r.gauche, width: '*' },
              { text: r.droite, width: 'auto', alignment: 'right' },
            ],
            columnGap: 4,
            bold: r.gras === true,
          };
      }
    }),
  };
}
