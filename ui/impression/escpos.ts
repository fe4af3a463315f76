// A ticket model (rows of text: the receipt, a kitchen slip, the day's Z) to the printer's ESC/POS
// bytes at its width and with its character table: each row laid out as the screen lays it, bold where
// the row asks, then an optional QR code, the feed, the cut and the cash drawer's pulse. The encoder
// library is passed in, so that its script loads only with the first print (`chargerEncodeur`).
import type ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';
import { texteRecu, type RangRecu } from '../service/recu';
import { NUMEROS_PAGE_CODE, textePourPage, type PageCode } from './pagesCode';

export type Encodeur = typeof ReceiptPrinterEncoder;

export interface ReglagesTicket {
  largeur: number;
  pageCode: PageCode;
  coupe: boolean;
  tiroir: boolean;
}

/** Blank lines before the cut, so that the last printed line clears the cutter. */
const AVANCE_AVANT_COUPE = 4;

/** The encoder library, loaded on the first print only. */
export async function chargerEncodeur(): Promise<Encodeur> {
  return (await import('@point-of-sale/receipt-printer-encoder')).default;
}

function rangPourPage(r: RangRecu, page: PageCode): RangRecu {
  switch (r.sorte) {
    case 'trait':
      return r;
    case 'paire':
      return { ...r, gauche: textePourPage(r.gauche, page), droite: textePourPage(r.droite, page) };
    default:
      return { ...r, texte: textePourPage(r.texte, page) };
  }
}

/** The ticket's rows as printed lines, every character one the printer's table holds. */
export function lignesTicket(
  rangs: readonly RangRecu[],
  reglages: Pick<ReglagesTicket, 'largeur' | 'pageCode'>,
) {
  return rangs.map((r) => {
    const rang = rangPourPage(r, reglages.pageCode);
    return { gras: 'gras' in rang && rang.gras === true, lignes: texteRecu([rang], reglages.largeur) };
  });
}

export function octetsTicket(
  Encodeur: Encodeur,
  rangs: readonly RangRecu[],
  reglages: ReglagesTicket,
  qr?: string,
): Uint8Array {
  const e = new Encodeur({
    language: 'esc-pos',
    columns: reglages.largeur,
    codepageMapping: { ...NUMEROS_PAGE_CODE },
    feedBeforeCut: AVANCE_AVANT_COUPE,
    errors: 'relaxed',
    newline: '\n',
  });
  e.initialize().codepage(reglages.pageCode);
  for (const bloc of lignesTicket(rangs, reglages)) {
    if (bloc.gras) e.bold(true);
    for (const ligne of bloc.lignes) e.line(ligne);
    if (bloc.gras) e.bold(false);
  }
  if (qr) e.align('center').qrcode(qr, { model: 2, size: 6, errorlevel: 'm' }).align('left');
  if (reglages.coupe) e.cut('partial');
  else e.newline(AVANCE_AVANT_COUPE);
  if (reglages.tiroir) e.pulse();
  return e.encode();
}
