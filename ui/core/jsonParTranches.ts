// JSON text of big objects written and read in slices: the lists of records of a backup hold up to
// hundreds of thousands of entries, and one JSON.stringify or JSON.parse over all of them would hold
// the page for seconds. Only the outer object and its lists are cut here; every value inside is
// written and read by the platform's own JSON functions, which also check it.
import type { Progression } from './tranches';

/** Records written or read between two checkpoints. */
const ELEMENTS_PAR_PAS = 500;

export type Cedeur = () => Promise<void> | undefined;

/** One member of the outer object: a plain value, or a list given batch by batch. */
export type MembreJson =
  | { cle: string; valeur: unknown }
  | { cle: string; lots: () => AsyncIterable<readonly unknown[]>; nombre: number };

/**
 * Writes the compact JSON text of an object piece by piece, its lists batch by batch: each piece is
 * handed to `ecrire` (and awaited) as soon as it is made, so that the whole text is never held at
 * once. `progression` receives the share of list entries written.
 */
export async function ecrireJsonParTranches(
  membres: readonly MembreJson[],
  ajouter: (texte: string) => Promise<void> | void,
  cede: Cedeur,
  progression?: Progression,
): Promise<void> {
  const total = membres.reduce((n, m) => n + ('lots' in m ? m.nombre : 0), 0);
  let ecrits = 0;
  await ajouter('{');
  for (const [rang, membre] of membres.entries()) {
    await ajouter(`${rang === 0 ? '' : ','}${JSON.stringify(membre.cle)}:`);
    if (!('lots' in membre)) {
      await ajouter(JSON.stringify(membre.valeur) ?? 'null');
      continue;
    }
    await ajouter('[');
    let premier = true;
    for await (const lot of membre.lots()) {
      for (let debut = 0; debut < lot.length; debut += ELEMENTS_PAR_PAS) {
        const pas = lot.slice(debut, debut + ELEMENTS_PAR_PAS);
        if (pas.length === 0) continue;
        await ajouter((premier ? '' : ',') + JSON.stringify(pas).slice(1, -1));
        premier = false;
        ecrits += pas.length;
        progression?.('', total === 0 ? 1 : ecrits / total);
        await cede();
      }
    }
    await ajouter(']');
  }
  await ajouter('}');
}

/** The pieces one after the other in one array of `taille` bytes (their total length). */
export function joindreOctets(morceaux: readonly Uint8Array[], taille: number): Uint8Array<ArrayBuffer> {
  const resultat = new Uint8Array(taille);
  let position = 0;
  for (const m of morceaux) {
    resultat.set(m, position);
    position += m.length;
  }
  return resultat;
}

class JsonInvalide extends Error {}

const ESPACES = new Set([0x20, 0x09, 0x0a, 0x0d]);

function sauterEspaces(texte: string, i: number): number {
  while (i < texte.length && ESPACES.has(texte.charCodeAt(i))) i++;
  return i;
}

/** Position just after the closing quote of the string starting at `debut`. */
function finChaine(texte: string, debut: number): number {
  let i = debut + 1;
  for (;;) {
    const guillemet = texte.indexOf('"', i);
    if (guillemet < 0) throw new JsonInvalide('chaîne non terminée');
    let barres = 0;
    while (texte.charCodeAt(guillemet - 1 - barres) === 0x5c) barres++;
    if (barres % 2 === 0) return guillemet + 1;
    i = guillemet + 1;
  }
}

/**
 * Position just after the JSON value starting at `debut`. Only the extent is found here (strings,
 * nesting); JSON.parse then checks the value itself.
 */
function finValeur(texte: string, debut: number): number {
  const premier = texte.charCodeAt(debut);
  if (premier === 0x22) return finChaine(texte, debut);
  if (premier === 0x7b || premier === 0x5b) {
    let profondeur = 0;
    let i = debut;
    while (i < texte.length) {
      const c = texte.charCodeAt(i);
      if (c === 0x22) {
        i = finChaine(texte, i);
        continue;
      }
      if (c === 0x7b || c === 0x5b) profondeur++;
      else if (c === 0x7d || c === 0x5d) {
        profondeur--;
        if (profondeur === 0) return i + 1;
      }
      i++;
    }
    throw new JsonInvalide('valeur non terminée');
  }
  let i = debut;
  while (i < texte.length) {
    const c = texte.charCodeAt(i);
    if (c === 0x2c || c === 0x5d || c === 0x7d || ESPACES.has(c)) break;
    i++;
  }
  if (i === debut) throw new JsonInvalide('valeur attendue');
  return i;
}

function attendre(texte: string, i: number, caractere: string): number {
  if (texte[i] !== caractere) throw new JsonInvalide(`« ${caractere} » attendu en position ${i}`);
  return sauterEspaces(texte, i + 1);
}

/**
 * Reads JSON text whose top level is an object, its lists entry by entry with checkpoints between
 * them. Throws on any text that JSON.parse would refuse at the top level or inside a value.
 */
export async function lireObjetJsonParTranches(
  texte: string,
  cede: Cedeur,
  progression?: Progression,
): Promise<Record<string, unknown>> {
  const objet: Record<string, unknown> = {};
  let i = attendre(texte, sauterEspaces(texte, 0), '{');
  let fini = texte[i] === '}';
  if (fini) i = sauterEspaces(texte, i + 1);
  while (!fini) {
    if (texte[i] !== '"') throw new JsonInvalide(`clé attendue en position ${i}`);
    const finCle = finChaine(texte, i);
    const cle = JSON.parse(texte.slice(i, finCle)) as string;
    i = attendre(texte, sauterEspaces(texte, finCle), ':');
    let valeur: unknown;
    if (texte[i] === '[') {
      const liste: unknown[] = [];
      i = sauterEspaces(texte, i + 1);
      let finListe = texte[i] === ']';
      while (!finListe) {
        const fin = finValeur(texte, i);
        liste.push(JSON.parse(texte.slice(i, fin)));
        i = sauterEspaces(texte, fin);
        finListe = texte[i] === ']';
        if (!finListe) i = attendre(texte, i, ',');
        if (liste.length % ELEMENTS_PAR_PAS === 0) {
          progression?.('', i / texte.length);
          await cede();
        }
      }
      i = attendre(texte, i, ']');
      valeur = liste;
    } else {
      const fin = finValeur(texte, i);
      valeur = JSON.parse(texte.slice(i, fin));
      i = sauterEspaces(texte, fin);
    }
    // A key such as "__proto__" stays an own property, as JSON.parse makes it.
    Object.defineProperty(objet, cle, {
      value: valeur,
      enumerable: true,
      writable: true,
      configurable: true,
    });
    fini = texte[i] === '}';
    i = fini ? sauterEspaces(texte, i + 1) : attendre(texte, i, ',');
  }
  if (i !== texte.length) throw new JsonInvalide('texte après la fin de l’objet');
  return objet;
}
