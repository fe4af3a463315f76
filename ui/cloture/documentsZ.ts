// A Z in its three shapes: the A4 PDF with the signatory (a definition for the PDF engine, as data),
// the narrow receipt model that a thermal printer lays out at its own width (rows like the
// customer's ticket), and the summary sent through WhatsApp. Pure.
import { ESPECES, MODES_PAIEMENT, type ModePaiement, type Z } from '../core/cloture';
import { formaterMontant } from '../core/montants';
import type { Structure } from '../core/structure';
import { montantTexte, type RangRecu } from '../service/recu';

export type { RangRecu };

/** "Z-0001-14-12-2026.pdf": the number first, then the day it closes. */
export function nomFichierZ(z: Pick<Z, 'numero' | 'date'>): string {
  return `${z.numero}-${z.date.replaceAll('/', '-')}.pdf`;
}

export function titreZ(z: Pick<Z, 'numero' | 'service' | 'date' | 'corrige'>): string {
  const quoi = z.corrige ? `Correction de ${z.corrige}` : 'Clôture';
  return `${quoi} — ${z.service} du ${z.date}`;
}

export interface LigneEcart {
  mode: ModePaiement;
  attendu: number;
  compte: number;
  ecart: number;
}

/** Expected, counted and difference for cash and each operator with something to show. */
export function lignesEcarts(z: Pick<Z, 'attendu' | 'compte' | 'ecarts'>): LigneEcart[] {
  return MODES_PAIEMENT.filter(
    (m) => m === ESPECES || z.attendu.encaisse[m] !== 0 || (z.compte.operateurs[m] ?? 0) !== 0,
  ).map((mode) => ({
    mode,
    attendu: mode === ESPECES ? z.attendu.especes : z.attendu.encaisse[mode],
    compte: mode === ESPECES ? z.compte.especes : (z.compte.operateurs[mode] ?? 0),
    ecart: z.ecarts[mode],
  }));
}

function signe(n: number): string {
  return n > 0 ? `+${montantTexte(n)}` : montantTexte(n);
}

/** The other figures of the close, label and amount, in reading order. */
export function detailsZ(z: Pick<Z, 'attendu'>): [string, number][] {
  const a = z.attendu;
  return [
    ['Fond de caisse (ouverture)', a.fond],
    ...MODES_PAIEMENT.map((m): [string, number] => [`Encaissé ${m}`, a.encaisse[m]]),
    ['dont additions de jours déjà clôturés', a.reports],
    ['Achats marché payés comptant', a.achatsComptant],
    ['Charges & retraits en espèces', a.sortiesEspeces],
    ['Reste dû (notes en compte)', a.resteDu],
  ];
}

/** The Z for a receipt printer: rows of text, laid out at 32 or 48 characters by `texteRecu`. */
export function modeleTicketZ(z: Z, nomOrganisme: string, devise: string): RangRecu[] {
  const rangs: RangRecu[] = [
    { sorte: 'centre', texte: nomOrganisme, gras: true },
    { sorte: 'trait' },
    { sorte: 'centre', texte: `${z.corrige ? 'CORRECTION' : 'CLÔTURE'} ${z.numero}`, gras: true },
    { sorte: 'texte', texte: `${z.service} du ${z.date}` },
  ];
  if (z.corrige) rangs.push({ sorte: 'texte', texte: `Corrige ${z.corrige}` });
  rangs.push({ sorte: 'trait' });
  for (const [libelle, montant] of detailsZ(z))
    if (montant !== 0 || libelle.startsWith('Fond'))
      rangs.push({ sorte: 'paire', gauche: libelle, droite: montantTexte(montant) });
  rangs.push({ sorte: 'trait' });
  for (const l of lignesEcarts(z)) {
    rangs.push({ sorte: 'texte', texte: l.mode });
    rangs.push({ sorte: 'paire', gauche: '  Attendu', droite: montantTexte(l.attendu) });
    rangs.push({ sorte: 'paire', gauche: '  Compté', droite: montantTexte(l.compte) });
    rangs.push({ sorte: 'paire', gauche: '  Écart', droite: signe(l.ecart), gras: l.ecart !== 0 });
  }
  rangs.push({ sorte: 'trait' });
  if (z.remarque) rangs.push({ sorte: 'texte', texte: `Remarque : ${z.remarque}` });
  rangs.push(
    { sorte: 'texte', texte: `Montants en ${devise}` },
    { sorte: 'texte', texte: `Clôturé par ${z.signataire || z.auteur}` },
  );
  return rangs;
}

/** The summary for WhatsApp: a bold first line, then the differences and the takings. */
export function texteWhatsAppZ(z: Z, nomOrganisme: string, devise: string): string {
  const m = (n: number) => formaterMontant(n, devise);
  const lignes = [`*${nomOrganisme} — ${z.numero}*`, titreZ(z)];
  for (const l of lignesEcarts(z))
    lignes.push(
      `- ${l.mode} : attendu ${m(l.attendu)}, compté ${m(l.compte)}, écart ${l.ecart > 0 ? '+' : ''}${m(l.ecart)}`,
    );
  const total = MODES_PAIEMENT.reduce((s, mode) => s + z.attendu.encaisse[mode], 0);
  lignes.push(`Recettes du service : ${m(total)}`);
  if (z.attendu.resteDu > 0) lignes.push(`Reste dû : ${m(z.attendu.resteDu)}`);
  if (z.remarque) lignes.push(`Remarque : ${z.remarque}`);
  return lignes.join('\n');
}

const GRIS = '#475569';

/** The A4 PDF of the Z: header, the figures, expected/counted/difference per mode, remark, signatory. */
export function definitionPdfZ(z: Z, s: Structure, dateDocument: string): Record<string, unknown> {
  const m = (n: number) => formaterMontant(n, s.devise);
  const cellule = (texte: string, extra: Record<string, unknown> = {}) => ({ text: texte, ...extra });
  const enTete = ['Mode', 'Attendu', 'Compté', 'Écart'].map((t, i) =>
    cellule(t, { bold: true, fillColor: '#E2E8F0', alignment: i === 0 ? 'left' : 'right' }),
  );
  const lignes = lignesEcarts(z).map((l) => [
    cellule(l.mode),
    cellule(m(l.attendu), { alignment: 'right' }),
    cellule(m(l.compte), { alignment: 'right' }),
    cellule(`${l.ecart > 0 ? '+' : ''}${m(l.ecart)}`, {
      alignment: 'right',
      bold: l.ecart !== 0,
      color: l.ecart < 0 ? '#B91C1C' : l.ecart > 0 ? '#047857' : undefined,
    }),
  ]);
  const signataire = [s.signataireTitre, s.signataireNom]
    .map((t) => t.trim())
    .filter(Boolean)
    .join(' ');
  return {
    info: { title: `${z.numero} — ${titreZ(z)}` },
    pageSize: 'A4',
    pageMargins: [48, 56, 48, 56],
    defaultStyle: { fontSize: 10 },
    footer: {
      text: `${z.numero} · page {page} / {pages}`,
      alignment: 'center',
      fontSize: 8,
      color: GRIS,
      margin: [0, 20, 0, 0],
    },
    content: [
      {
        columns: [
          { text: s.nomOrganisme, bold: true, fontSize: 14 },
          { text: `Date : ${dateDocument}`, alignment: 'right', color: GRIS },
        ],
      },
      { text: 'Journal de caisse midi/soir et clôture journalière', color: GRIS, margin: [0, 2, 0, 14] },
      { text: `${z.numero} — ${titreZ(z)}`, bold: true, fontSize: 16, margin: [0, 0, 0, 4] },
      {
        text: `Clôturé le ${z.cree_le.slice(0, 16).replace('T', ' à ')} (UTC) par ${z.auteur}`,
        color: GRIS,
        margin: [0, 0, 0, 12],
      },
      {
        table: { headerRows: 1, widths: ['*', 100, 100, 100], body: [enTete, ...lignes] },
        layout: 'lightHorizontalLines',
        margin: [0, 0, 0, 16],
      },
      {
        table: {
          widths: ['*', 120],
          body: detailsZ(z).map(([libelle, montant]) => [
            cellule(libelle),
            cellule(m(montant), { alignment: 'right' }),
          ]),
        },
        layout: 'noBorders',
        margin: [0, 0, 0, 12],
      },
      ...(z.attendu.recettes.length > 0 && !z.corrige
        ? [
            {
              text: 'Écritures de caisse enregistrées (statut « Validé »)',
              bold: true,
              margin: [0, 4, 0, 4],
            },
            {
              ul: z.attendu.recettes.map((r) => `${r.type} — ${r.mode} : ${m(r.montant)}`),
              margin: [0, 0, 0, 12],
            },
          ]
        : []),
      { text: `Remarque : ${z.remarque || '—'}`, margin: [0, 0, 0, 24] },
      {
        columns: [
          { text: '' },
          {
            width: 220,
            stack: [
              { text: `Fait à ${s.villeSignature.trim() || '________'}, le ${dateDocument}` },
              { text: s.signataireFonction.trim() || 'Le Responsable', bold: true, margin: [0, 6, 0, 40] },
              { text: z.signataire || signataire || z.auteur },
            ],
          },
        ],
      },
    ],
  };
}
