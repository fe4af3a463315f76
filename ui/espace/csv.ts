// CSV exchange of a module: the file a French spreadsheet reads (UTF-8 with BOM, ";" separated, CR LF),
// and the reading of such files, or of comma-separated ones with headers given as labels or keys.
// Quoted cells may span several lines, so a remark holding a line break comes back whole.
import { type DefinitionModule, type ValeursFiche } from '../core/catalogue';
import { dateDuJour } from '../core/temps';

export const TYPE_CSV = 'text/csv;charset=utf-8';
const BOM = '\ufeff';

/** One exported cell: quoted (inner quotes doubled) when it holds ";", a double quote, CR or LF. */
export function celluleCsv(valeur: unknown): string {
  const t = valeur === undefined || valeur === null ? '' : String(valeur);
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

/** Splits one line into trimmed cells; a doubled quote inside quotes is one quote. */
export function decouperLigneCsv(ligne: string, separateur: string): string[] {
  const cellules: string[] = [];
  let cellule = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i++) {
    const c = ligne[i]!;
    if (entreGuillemets) {
      if (c === '"' && ligne[i + 1] === '"') {
        cellule += '"';
        i++;
      } else if (c === '"') entreGuillemets = false;
      else cellule += c;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      cellules.push(cellule.trim());
      cellule = '';
    } else cellule += c;
  }
  cellules.push(cellule.trim());
  return cellules;
}

/**
 * Cuts the text into logical lines at LF or CR LF, except inside a quoted cell: a quote opens or
 * closes a quoted part wherever it stands, and a doubled quote inside it changes nothing.
 * Lines empty or made of white space only are dropped.
 */
export function decouperLignesCsv(texte: string): string[] {
  const sansBom = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const lignes: string[] = [];
  let debut = 0;
  let entreGuillemets = false;
  for (let i = 0; i < sansBom.length; i++) {
    const c = sansBom.charCodeAt(i);
    if (c === 34) entreGuillemets = !entreGuillemets;
    else if (c === 10 && !entreGuillemets) {
      lignes.push(sansBom.slice(debut, i > debut && sansBom.charCodeAt(i - 1) === 13 ? i - 1 : i));
      debut = i + 1;
    }
  }
  lignes.push(sansBom.slice(debut));
  return lignes.filter((l) => l.trim() !== '');
}

export type LectureCsv = { ok: true; fiches: ValeursFiche[] } | { ok: false; message: string };

export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';

function nombreCsv(cellule: string): number {
  const n = Number(cellule.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.'));
  return cellule.trim() !== '' && Number.isFinite(n) ? n : 0;
}

/**
 * The records of an import file, ready to save: numbers read, computed fields evaluated, automatic
 * values given to empty cells. Nothing else is checked.
 */
export function lireCsv(module: DefinitionModule, texte: string): LectureCsv {
  const lignes = decouperLignesCsv(texte);
  if (lignes.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  const entete = lignes[0]!;
  const separateur = entete.includes(';') ? ';' : ',';
  const colonnes = decouperLigneCsv(entete, separateur).map((cellule) => {
    const nom = cellule.trim().toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === nom || c.libelle.toLowerCase() === nom);
  });
  const fiches = lignes.slice(1).map((ligne) => {
    const cellules = decouperLigneCsv(ligne, separateur);
    const fiche: ValeursFiche = { est_exemple: false };
    colonnes.forEach((champ, i) => {
      const cellule = cellules[i];
      if (!champ || cellule === undefined) return;
      fiche[champ.cle] =
        champ.type === 'entier' || champ.type === 'decimal' || champ.type === 'montant'
          ? nombreCsv(cellule)
          : cellule;
    });
    for (const champ of module.champs) {
      const v = fiche[champ.cle];
      if (champ.type === 'calcule' && champ.calcule) fiche[champ.cle] = champ.calcule(fiche);
      else if (champ.auto && (v === undefined || v === '')) fiche[champ.cle] = champ.auto();
    }
    return fiche;
  });
  return { ok: true, fiches };
}
