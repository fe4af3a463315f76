// The A4 sheet of a count: each item's expected and counted quantities and the gap in quantity and in
// money, the total gap, and the signatures. A definition for the PDF engine, as plain data. Pure.
import { formaterMontant } from '../core/montants';
import type { LigneInventaire } from '../core/stocks/regles';

export interface LigneDocumentInventaire extends LigneInventaire {
  designation: string;
  unite: string;
}

const nombre = (n: number) =>
  Number.isInteger(n) ? String(n) : n.toFixed(3).replace(/0+$/, '').replace('.', ',');

export function definitionInventaire(e: {
  restaurant: string;
  date: string;
  lignes: readonly LigneDocumentInventaire[];
  devise: string;
}): Record<string, unknown> {
  const comptees = e.lignes.filter((l) => l.compte !== null);
  const total = comptees.reduce((s, l) => s + l.ecartValeur, 0);
  const entete = ['Denrée', 'Unité', 'Attendu', 'Compté', 'Écart', `Écart (${e.devise})`].map((t) => ({
    text: t,
    bold: true,
    fillColor: '#eeeeee',
  }));
  const corps = e.lignes.map((l) => [
    l.designation,
    l.unite,
    { text: nombre(l.attendu), alignment: 'right' },
    { text: l.compte === null ? '—' : nombre(l.compte), alignment: 'right' },
    { text: l.compte === null ? '' : nombre(l.ecart), alignment: 'right' },
    { text: l.compte === null ? '' : formaterMontant(l.ecartValeur, e.devise), alignment: 'right' },
  ]);
  return {
    pageSize: 'A4',
    pageMargins: [36, 48, 36, 48],
    defaultStyle: { fontSize: 9 },
    content: [
      { text: e.restaurant, bold: true, fontSize: 12 },
      { text: 'Inventaire des stocks (comptage)', fontSize: 16, bold: true, margin: [0, 6, 0, 2] },
      { text: `Date du comptage : ${e.date}`, margin: [0, 0, 0, 10] },
      {
        table: {
          headerRows: 1,
          widths: ['*', 'auto', 'auto', 'auto', 'auto', 'auto'],
          body: [entete, ...corps],
        },
        layout: 'lightHorizontalLines',
      },
      {
        text: `Articles comptés : ${comptees.length} · Écart total : ${formaterMontant(total, e.devise)}`,
        bold: true,
        margin: [0, 10, 0, 24],
      },
      {
        columns: [
          { text: 'Compté par (nom et signature)', alignment: 'left' },
          { text: 'Validé par le gérant (signature)', alignment: 'right' },
        ],
      },
    ],
    footer: { text: 'Page {page} / {pages}', alignment: 'center', fontSize: 8, margin: [0, 16, 0, 0] },
  };
}
