// The printer's character table for French text. A receipt printer prints one byte per character from
// the table it is told to use; a letter outside that table would come out as "?" or as another sign.
// Before encoding, every character the table lacks is replaced by its closest letters: the accent
// dropped ("ŋ" → "n", "ẽ" → "e"), a typographic sign by its plain form ("’" → "'", "…" → "..."),
// anything else by "?". Pure.

export type PageCode = 'cp858' | 'cp850' | 'windows1252';

export const PAGES_CODE: readonly { valeur: PageCode; libelle: string }[] = [
  { valeur: 'cp858', libelle: 'CP858 (multilingue avec €, conseillé)' },
  { valeur: 'cp850', libelle: 'CP850 (multilingue)' },
  { valeur: 'windows1252', libelle: 'Windows-1252' },
];

/** The ESC t number of each table on ESC/POS printers. */
export const NUMEROS_PAGE_CODE: Readonly<Record<PageCode, number>> = {
  cp858: 19,
  cp850: 2,
  windows1252: 16,
};

// Every table here holds printable ASCII and all of Latin-1 (U+00A0–U+00FF: é è ê ë à â ç ô û ù ï î
// « » and their capitals); CP858 adds the euro, Windows-1252 the typographic signs.
const EN_PLUS: Readonly<Record<PageCode, string>> = {
  cp858: '€',
  cp850: '',
  windows1252: '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ',
};

const PROCHES: Readonly<Record<string, string>> = {
  '€': 'EUR',
  '‘': "'",
  '’': "'",
  '‚': ',',
  '‛': "'",
  '“': '"',
  '”': '"',
  '„': '"',
  '‹': '<',
  '›': '>',
  '–': '-',
  '—': '-',
  '‐': '-',
  '‑': '-',
  '−': '-',
  '…': '...',
  '•': '*',
  '·': '.',
  '\u202f': ' ',
  '\u2009': ' ',
  '\u2007': ' ',
  œ: 'oe',
  Œ: 'OE',
  æ: 'ae',
  Æ: 'AE',
  ß: 'ss',
  ŋ: 'n',
  Ŋ: 'N',
  ɛ: 'e',
  Ɛ: 'E',
  ɔ: 'o',
  Ɔ: 'O',
  ɲ: 'ny',
  Ɲ: 'NY',
  ƴ: 'y',
  Ƴ: 'Y',
  ɓ: 'b',
  Ɓ: 'B',
  ɗ: 'd',
  Ɗ: 'D',
  ƙ: 'k',
  Ƙ: 'K',
  ı: 'i',
  ł: 'l',
  Ł: 'L',
  đ: 'd',
  Đ: 'D',
  '™': 'TM',
  '№': 'No',
};

/** Whether the printer's table has this character. */
export function imprimable(c: string, page: PageCode): boolean {
  const code = c.codePointAt(0) ?? 0;
  if (c === '\n') return true;
  if (code >= 0x20 && code <= 0x7e) return true;
  if (code >= 0xa0 && code <= 0xff) return true;
  return EN_PLUS[page].includes(c);
}

function remplacer(c: string, page: PageCode): string {
  const proche = PROCHES[c];
  if (proche !== undefined) return [...proche].every((p) => imprimable(p, page)) ? proche : '?';
  // A letter with an accent the table lacks keeps its base letter (and any accent the table has).
  const decompose = c.normalize('NFD');
  const compose = decompose.replace(/[\u0300-\u036f]/g, '').normalize('NFC');
  if (compose !== c && compose !== '' && [...compose].every((p) => imprimable(p, page))) return compose;
  if (c === '\t') return ' ';
  return '?';
}

/**
 * The text with only characters of the printer's table: each missing one by its closest letters. A
 * letter followed by combining accents ("ɔ̃") is one character: kept whole when the table has it, else
 * its base letter stands for it.
 */
export function textePourPage(texte: string, page: PageCode): string {
  let sortie = '';
  for (const groupe of texte.normalize('NFC').match(/.[\u0300-\u036f]*/gsu) ?? []) {
    if ([...groupe].length === 1) sortie += imprimable(groupe, page) ? groupe : remplacer(groupe, page);
    else {
      const base = [...groupe][0]!;
      sortie += imprimable(base, page) ? base : remplacer(base, page);
    }
  }
  return sortie;
}
