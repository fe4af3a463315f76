// CSV exchange of a module: the file a French spreadsheet reads (UTF-8 with BOM, ";" separated, CR LF),
// and the reading of such files, or of comma-separated ones with headers given as labels or keys.
// An import is read whole and checked row by row with the form's own rules before anything is saved:
// the caller shows what will be imported and what is refused, then saves the accepted rows at once.
import {
  evaluerCalcules,
  valeursInitiales,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { dateDuJour } from '../core/temps';
import { creerCedeur } from '../core/tranches';
import { dateIsoVersFr, estTypeNombre, lireSaisieNombre, validerChamps } from './valeurs';

export const TYPE_CSV = 'text/csv;charset=utf-8';
const BOM = '\ufeff';

/** Larger files are not a restaurant's list: refused before being read. */
export const TAILLE_MAX_CSV = 10 * 1024 * 1024;

export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_TROP_GRAND = 'Fichier CSV trop volumineux (plus de 10 Mo) : import refusé.';

// A spreadsheet runs a cell beginning with one of these as a formula.
const DEBUT_FORMULE = /^[=+\-@]/;

/**
 * One exported cell: any value whose text begins like a formula (a text, a list, a negative number
 * alike) gets a leading apostrophe, so that a spreadsheet shows it instead of running it; quoted
 * (inner quotes doubled) when it holds ";", a double quote, CR or LF.
 */
export function celluleCsv(valeur: unknown): string {
  let t = valeur === undefined || valeur === null ? '' : String(valeur);
  if (DEBUT_FORMULE.test(t)) t = `'${t}`;
  return /[;"\r\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
}

/** The exported text: BOM, header of labels, one line per record in the given order, CR LF between. */
export function texteCsv(module: DefinitionModule, fiches: readonly ValeursFiche[]): string {
  const lignes = [module.champs.map((c) => celluleCsv(c.libelle)).join(';')];
  for (const f of fiches) lignes.push(module.champs.map((c) => celluleCsv(f[c.cle])).join(';'));
  return BOM + lignes.join('\r\n');
}

/** "module3-29-11-2026.csv" */
export function nomFichierCsv(module: DefinitionModule, date: Date = new Date()): string {
  return `${module.id}-${dateDuJour(date).replace(/\//g, '-')}.csv`;
}

// Windows-1252 is Latin-1 except for these 32 bytes (euro sign, typographic quotes, Œ…); the five
// bytes it leaves undefined keep their Latin-1 control character.
const WINDOWS_1252_80_9F = [...'€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ'];

/**
 * The text of a file's bytes: UTF-8 when they are valid UTF-8 (a leading BOM dropped), else
 * Windows-1252, what a spreadsheet on Windows writes by default.
 */
export function decoderCsv(octets: Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(octets);
  } catch {
    let texte = '';
    for (const o of octets)
      texte += o >= 0x80 && o < 0xa0 ? WINDOWS_1252_80_9F[o - 0x80]! : String.fromCharCode(o);
    return texte;
  }
}

/** One row of the file: its cells (trimmed) and the number of the file line it starts on. */
export interface LigneCsv {
  numero: number;
  cellules: string[];
}

/** Index of the quote closing a quoted cell opened just before `debut`, or -1 when it never closes. */
function finGuillemets(texte: string, debut: number, separateur: string): number {
  for (let i = texte.indexOf('"', debut); i !== -1; i = texte.indexOf('"', i + 1)) {
    if (texte[i + 1] === '"') {
      i++;
      continue;
    }
    let j = i + 1;
    while (texte[j] === ' ' || texte[j] === '\t') j++;
    const suivant = texte[j];
    if (suivant === undefined || suivant === separateur || suivant === '\r' || suivant === '\n') return i;
    // Text after the closing quote ("Pizza" spéciale) goes on the same cell, on the same line. A quote
    // found on a later line was not this cell's: a stray quote further down the file must not
    // swallow the lines between.
    return /[\r\n]/.test(texte.slice(debut, i)) ? -1 : i;
  }
  return -1;
}

/**
 * Cuts a file's text into rows of trimmed cells. A cell that begins with a double quote (after spaces)
 * is quoted: it may hold the separator and line breaks, and a doubled quote inside it is one quote;
 * text after its closing quote on the same line is added to it. A quote anywhere else is a plain
 * character (Pizza 12" large). A quoted cell that is never properly closed ends with its line and
 * keeps the rest of that line. Rows whose cells are all empty are dropped.
 */
export function lireLignesCsv(texte: string, separateur: string): LigneCsv[] {
  const t = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const lignes: LigneCsv[] = [];
  let cellules: string[] = [];
  let cellule = '';
  let numero = 1;
  let debutLigne = 1;
  let debutCellule = true;
  const finirLigne = () => {
    cellules.push(cellule.trim());
    if (cellules.some((c) => c !== '')) lignes.push({ numero: debutLigne, cellules });
    cellules = [];
    cellule = '';
    debutCellule = true;
  };
  for (let i = 0; i < t.length; i++) {
    const c = t[i]!;
    if (debutCellule && c === '"' && cellule.trim() === '') {
      const fin = finGuillemets(t, i + 1, separateur);
      let finContenu = fin;
      if (fin === -1) {
        finContenu = t.indexOf('\n', i + 1);
        if (finContenu === -1) finContenu = t.length;
        else if (t[finContenu - 1] === '\r') finContenu--;
      }
      const contenu = t.slice(i + 1, finContenu);
      cellule = contenu.replace(/""/g, '"');
      for (const ch of contenu) if (ch === '\n') numero++;
      i = fin === -1 ? finContenu - 1 : fin;
      debutCellule = false;
    } else if (c === separateur) {
      cellules.push(cellule.trim());
      cellule = '';
      debutCellule = true;
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && t[i + 1] === '\n') i++;
      finirLigne();
      numero++;
      debutLigne = numero;
    } else {
      cellule += c;
      if (c !== ' ' && c !== '\t') debutCellule = false;
    }
  }
  finirLigne();
  return lignes;
}

/** Splits one line into trimmed cells, with the same quote rules as a whole file. */
export function decouperLigneCsv(ligne: string, separateur: string): string[] {
  return lireLignesCsv(ligne.replace(/[\r\n]/g, ' '), separateur)[0]?.cellules ?? [''];
}

/** The file's value of a text cell: the apostrophe that protected a formula-like text taken off. */
function texteCellule(cellule: string): string {
  return cellule.startsWith("'") && DEBUT_FORMULE.test(cellule.slice(1)) ? cellule.slice(1) : cellule;
}

/** One data row of an import: the record it gives, or why it is refused. */
export type LigneImport =
  | { numero: number; ok: true; fiche: ValeursFiche }
  | { numero: number; ok: false; fiche: ValeursFiche; raisons: string[] };

export type LectureCsv =
  | { ok: true; colonnes: string[]; ignorees: string[]; lignes: LigneImport[] }
  | { ok: false; message: string };

/**
 * The automatic numbers of one field for the rows of an import. They end with four digits taken from
 * the clock, so rows made within the same millisecond would all get the same one: the first row takes
 * the clock's number and each next row the following free one (past 9999 the number grows by a
 * digit). The count only goes forward, so numbering N rows costs N steps plus the numbers skipped.
 */
function numeroteur(champAuto: () => string, pris: ReadonlySet<string>): () => string {
  let suite: { prefixe: string; suivant: number; largeur: number } | undefined;
  return () => {
    if (!suite) {
      const v = champAuto();
      const m = /^(.*?)(\d+)$/.exec(v);
      if (!m) return v;
      suite = { prefixe: m[1]!, suivant: Number(m[2]), largeur: m[2]!.length };
    }
    let v: string;
    do v = suite.prefixe + String(suite.suivant++).padStart(suite.largeur, '0');
    while (pris.has(v));
    return v;
  };
}

/**
 * Reads an import file for a module: maps the header to fields (key or label, any case), builds one
 * record per row (numbers read as the form reads them, dates given as AAAA-MM-JJ turned to JJ/MM/AAAA,
 * computed fields evaluated, automatic values given to empty cells) and checks each with the form's
 * own rules. Nothing is saved here. The rows are read in slices, with the fraction done reported
 * between two slices.
 */
export async function lireCsv(
  module: DefinitionModule,
  texte: string,
  progression?: (fraction: number) => void,
): Promise<LectureCsv> {
  const sansBom = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const entete = sansBom.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  const separateur = entete.includes(';') ? ';' : ',';
  const lignes = lireLignesCsv(sansBom, separateur);
  if (lignes.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };

  const titres = lignes[0]!.cellules;
  const colonnes = titres.map((cellule) => {
    const nom = cellule.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === nom || c.libelle.toLowerCase() === nom);
  });
  const reconnues = colonnes.filter((c) => c !== undefined && c.type !== 'calcule');
  if (reconnues.length === 0)
    return {
      ok: false,
      message: `Aucune colonne de ce fichier ne correspond aux champs de « ${module.nom} » : import refusé.`,
    };

  // A field the file has no column for starts as in a new form (first choice of a list, today's date);
  // automatic numbers are given below, one per row.
  const initiales = valeursInitiales(module);
  const absentes: ValeursFiche = {};
  for (const champ of module.champs)
    if (!colonnes.includes(champ) && !(champ.auto && champ.type !== 'date') && champ.cle in initiales)
      absentes[champ.cle] = initiales[champ.cle];

  const numerosPris = new Set<string>();
  const champsAuto = module.champs.filter((c) => c.auto && c.type !== 'date');
  const donnees = lignes.slice(1);
  const cede = creerCedeur();
  // Two passes over the rows (the numbers the file gives are known before any automatic one is
  // given), each counting for half of the progress; the page gets its turn between slices.
  const avancer = async (fait: number) => {
    const pause = cede();
    if (!pause) return;
    await pause;
    progression?.(fait / (2 * donnees.length));
  };

  const lues: { numero: number; fiche: ValeursFiche; raisons: string[] }[] = [];
  for (const { numero, cellules } of donnees) {
    const fiche: ValeursFiche = { ...absentes, est_exemple: false };
    const raisons: string[] = [];
    colonnes.forEach((champ, i) => {
      const cellule = cellules[i];
      if (!champ || champ.type === 'calcule' || cellule === undefined) return;
      if (estTypeNombre(champ.type)) {
        // An empty cell of a required number is 0, as the export writes a record saved without one
        // (a dish made from the quick creation has no portions yet); an optional one stays empty.
        const lu = lireSaisieNombre(texteCellule(cellule), champ.type);
        if (lu.ok) fiche[champ.cle] = lu.valeur === '' && champ.obligatoire ? 0 : lu.valeur;
        else raisons.push(`« ${cellule} » dans « ${champ.libelle} » : ${lu.message.toLowerCase()}.`);
      } else if (champ.type === 'date') fiche[champ.cle] = dateIsoVersFr(cellule);
      else if ((champ.type === 'select' || champ.type === 'statut') && champ.options) {
        const choix = champ.options.find((o) => o.toLowerCase() === cellule.toLowerCase());
        fiche[champ.cle] = choix ?? cellule;
      } else fiche[champ.cle] = texteCellule(cellule);
    });
    for (const champ of champsAuto) {
      const v = fiche[champ.cle];
      if (v !== undefined && v !== '') numerosPris.add(String(v));
    }
    lues.push({ numero, fiche, raisons });
    await avancer(lues.length);
  }

  const numeros = new Map(champsAuto.map((c) => [c.cle, numeroteur(c.auto!, numerosPris)]));
  const lignesImport: LigneImport[] = [];
  for (const { numero, fiche, raisons } of lues) {
    for (const champ of module.champs) {
      const v = fiche[champ.cle];
      if (!champ.auto || (v !== undefined && v !== '')) continue;
      fiche[champ.cle] = numeros.get(champ.cle)?.() ?? champ.auto();
    }
    const complete = evaluerCalcules(module, fiche);
    const erreurs = validerChamps(module, complete);
    const toutes = [
      ...raisons,
      ...Object.entries(erreurs)
        .filter(([cle]) => !raisonSurChamp(raisons, module, cle))
        .map(([, m]) => m),
    ];
    lignesImport.push(
      toutes.length === 0
        ? { numero, ok: true, fiche: complete }
        : { numero, ok: false, fiche: complete, raisons: toutes },
    );
    await avancer(lues.length + lignesImport.length);
  }

  return {
    ok: true,
    colonnes: colonnes.flatMap((c) => (c && c.type !== 'calcule' ? [c.libelle] : [])),
    ignorees: titres.filter((t, i) => t !== '' && (!colonnes[i] || colonnes[i]!.type === 'calcule')),
    lignes: lignesImport,
  };
}

/** Whether an unreadable cell already explains the field's check message (no second reason for it). */
function raisonSurChamp(raisons: readonly string[], module: DefinitionModule, cle: string): boolean {
  const libelle = module.champs.find((c) => c.cle === cle)?.libelle;
  return libelle !== undefined && raisons.some((r) => r.includes(`« ${libelle} »`));
}
