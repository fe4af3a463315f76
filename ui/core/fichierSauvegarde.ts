// The encrypted backup file: the backup content as compact JSON, sealed with AES-256-GCM under a key
// derived from the passphrase with PBKDF2-SHA-256, all through Web Crypto.
//
// Version 1 files give the sealed bytes as a list of numbers, one per line: about nine characters a
// byte, over 500 MB of text for three years of records, more than the page can even hold as one text.
// Version 2 (written now) gives them as Base64 text, every other key unchanged; both are read. Its
// content is also compressed with gzip before sealing, as the key "compression" says: three years of
// records still make 90 MB of JSON, whose Base64, wrapped once more in Base64 for the host's file
// command, would exceed what the host accepts in one message.
import { STORE_CLOTURES } from './schemaCloture';
import { catalogueModules } from './catalogue';
import { ouvrirCompresseur } from './compression';
import {
  ecrireJsonParTranches,
  lireObjetJsonParTranches,
  type Cedeur,
  type MembreJson,
} from './jsonParTranches';
import { creerCedeur, type Progression } from './tranches';

export const ITERATIONS_SAUVEGARDE = 600_000;
/** A file asking for more would keep the derivation busy for minutes: it is refused. */
export const ITERATIONS_MAX = 10_000_000;
export const LONGUEUR_MIN_PHRASE = 6;
export const VERSION_FICHIER = 2;

export const MESSAGE_PHRASE_COURTE = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';
export const MESSAGE_FICHIER_INVALIDE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';

/** The backup content: application, export instant, settings, then one list per module store. */
export interface ContenuSauvegarde {
  application: string;
  exporte_le: string;
  structure: unknown;
  [table: string]: unknown;
}

export interface FichierSauvegarde {
  version: number;
  algorithme: 'AES-256-GCM';
  kdf: 'PBKDF2-SHA-256';
  iterations: number;
  sel: number[];
  iv: number[];
  /** "gzip" when the content was compressed before sealing; absent otherwise. */
  compression?: 'gzip';
  /** Base64 text (version 2) or one number per byte (version 1). */
  donnees: string | number[];
}

/** A list of records given batch by batch (the export reads the stores this way). */
export interface ListeParLots {
  nombre: number;
  lots: () => AsyncIterable<readonly unknown[]>;
}

/** The content to seal, its module lists possibly given by batches. */
export interface SourceSauvegarde {
  application: string;
  exporte_le: string;
  structure: unknown;
  tables: ReadonlyMap<string, ListeParLots>;
}

export interface OptionsTravail {
  progression?: Progression;
  cede?: Cedeur;
}

const LOT_LISTE = 2000;

function listeEnLots(liste: readonly unknown[]): ListeParLots {
  return {
    nombre: liste.length,
    async *lots() {
      for (let i = 0; i < liste.length; i += LOT_LISTE) yield liste.slice(i, i + LOT_LISTE);
    },
  };
}

/** The source of a content held whole in memory: the module lists in catalogue order. */
export function sourceDepuisContenu(contenu: ContenuSauvegarde): SourceSauvegarde {
  const tables = new Map<string, ListeParLots>();
  for (const m of catalogueModules) {
    const liste = contenu[m.table];
    if (Array.isArray(liste)) tables.set(m.table, listeEnLots(liste));
  }
  const clotures = contenu[STORE_CLOTURES];
  if (Array.isArray(clotures)) tables.set(STORE_CLOTURES, listeEnLots(clotures));
  return {
    application: contenu.application,
    exporte_le: contenu.exporte_le,
    structure: contenu.structure,
    tables,
  };
}

const encodeur = new TextEncoder();

async function deriverCle(phrase: string, sel: Uint8Array<ArrayBuffer>, iterations: number, usage: KeyUsage) {
  const base = await crypto.subtle.importKey('raw', encodeur.encode(phrase), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', salt: sel, iterations, hash: 'SHA-256' },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    [usage],
  );
}

const TRANCHE_BASE64 = 3 * 256 * 1024;

// The platform's own Base64 conversions where it has them (recent Chromium and WebKit), slice by
// slice so that no single call holds the page; otherwise through binary strings.
type AvecBase64 = { toBase64?: () => string };
type FabriqueBase64 = { fromBase64?: (texte: string) => Uint8Array };
const versBase64Natif = typeof (Uint8Array.prototype as AvecBase64).toBase64 === 'function';
const depuisBase64Natif = typeof (Uint8Array as FabriqueBase64).fromBase64 === 'function';

function base64Tranche(tranche: Uint8Array): string {
  if (versBase64Natif) return (tranche as AvecBase64).toBase64!();
  let binaire = '';
  for (let i = 0; i < tranche.length; i += 8192) {
    binaire += String.fromCharCode(...tranche.subarray(i, i + 8192));
  }
  return btoa(binaire);
}

/** Standard Base64 of the bytes, slice by slice. */
export async function base64ParTranches(octets: Uint8Array, cede: Cedeur): Promise<string> {
  const morceaux: string[] = [];
  for (let debut = 0; debut < octets.length; debut += TRANCHE_BASE64) {
    morceaux.push(base64Tranche(octets.subarray(debut, debut + TRANCHE_BASE64)));
    await cede();
  }
  return morceaux.join('');
}

/**
 * Standard Base64 of the UTF-8 bytes of a text made of ASCII characters only (a backup file's
 * text), slice by slice, without encoding the whole text first.
 */
export async function base64DepuisTexteAscii(texte: string, cede: Cedeur): Promise<string> {
  const encodeur = new TextEncoder();
  const morceaux: string[] = [];
  for (let debut = 0; debut < texte.length; debut += TRANCHE_BASE64) {
    const tranche = texte.slice(debut, debut + TRANCHE_BASE64);
    const octets = encodeur.encode(tranche);
    if (octets.length !== tranche.length) throw new Error('Texte non ASCII.');
    morceaux.push(base64Tranche(octets));
    await cede();
  }
  return morceaux.join('');
}

/** The bytes of standard Base64 text, slice by slice; throws on anything else. */
export async function octetsDepuisBase64ParTranches(
  texte: string,
  cede: Cedeur,
): Promise<Uint8Array<ArrayBuffer>> {
  if (texte.length % 4 !== 0) throw new Error('Base64 invalide');
  const octets = new Uint8Array((texte.length / 4) * 3);
  let position = 0;
  const pas = (TRANCHE_BASE64 / 3) * 4;
  for (let debut = 0; debut < texte.length; debut += pas) {
    const morceau = texte.slice(debut, debut + pas);
    if (depuisBase64Natif) {
      const tranche = (Uint8Array as FabriqueBase64).fromBase64!(morceau);
      octets.set(tranche, position);
      position += tranche.length;
    } else {
      if (/[^A-Za-z0-9+/=]/.test(morceau)) throw new Error('Base64 invalide');
      const binaire = atob(morceau);
      for (let i = 0; i < binaire.length; i++) octets[position++] = binaire.charCodeAt(i);
    }
    await cede();
  }
  return octets.subarray(0, position);
}

const TRANCHE_TEXTE = 1 << 20;
/** A content larger than this once decompressed is refused: no page could read it as one text. */
export const TAILLE_MAX_CONTENU = 512 * 1024 * 1024;

/** The text of UTF-8 bytes, decoded slice by slice; throws on bytes that are not UTF-8. */
async function texteUtf8ParTranches(octets: Uint8Array, cede: Cedeur): Promise<string> {
  const decodeur = new TextDecoder('utf-8', { fatal: true });
  const morceaux: string[] = [];
  for (let debut = 0; debut < octets.length; debut += TRANCHE_TEXTE) {
    morceaux.push(decodeur.decode(octets.subarray(debut, debut + TRANCHE_TEXTE), { stream: true }));
    await cede();
  }
  morceaux.push(decodeur.decode());
  return morceaux.join('');
}

/** Bytes handed to the decompressor at a time: each step of its work stays short. */
const TRANCHE_DECOMPRESSION = 256 * 1024;

/**
 * The UTF-8 text a stream of bytes gives, decoded piece by piece as it comes, so that the bytes are
 * never gathered into one block; refused past `max` bytes or on bytes that are not UTF-8.
 */
async function texteDuFlux(flux: ReadableStream<Uint8Array>, max: number): Promise<string> {
  const lecteur = flux.getReader();
  const decodeur = new TextDecoder('utf-8', { fatal: true });
  const morceaux: string[] = [];
  let taille = 0;
  try {
    for (;;) {
      const { done, value } = await lecteur.read();
      if (done) break;
      taille += value.length;
      if (taille > max) throw new Error('contenu trop volumineux');
      morceaux.push(decodeur.decode(value, { stream: true }));
    }
    morceaux.push(decodeur.decode());
  } catch (e) {
    await lecteur.cancel().catch(() => undefined);
    throw e;
  }
  return morceaux.join('');
}

/**
 * The text of gzip-compressed UTF-8 bytes. The bytes go to the platform's decompressor slice by slice:
 * given all at once, it would do the whole work in one step and hold the page meanwhile.
 */
async function texteDecompresse(octets: Uint8Array, cede: Cedeur, max: number): Promise<string> {
  const transformation = new DecompressionStream('gzip');
  const lecture = texteDuFlux(transformation.readable, max);
  const ecrivain = transformation.writable.getWriter();
  const ecriture = (async () => {
    for (let debut = 0; debut < octets.length; debut += TRANCHE_DECOMPRESSION) {
      await ecrivain.write(octets.slice(debut, debut + TRANCHE_DECOMPRESSION));
      await cede();
    }
    await ecrivain.close();
  })();
  // A refused text stops the decompressor: the writes left then fail, and that is no news.
  ecriture.catch(() => undefined);
  const [texte] = await Promise.all([lecture, ecriture]);
  return texte;
}

/** Seals the content given by `source`: the version 2 file object. */
export async function chiffrerSource(
  source: SourceSauvegarde,
  phrase: string,
  options: OptionsTravail = {},
): Promise<FichierSauvegarde> {
  if (phrase.length < LONGUEUR_MIN_PHRASE) throw new Error(MESSAGE_PHRASE_COURTE);
  const cede = options.cede ?? creerCedeur();
  const progression = options.progression;
  const membres: MembreJson[] = [
    { cle: 'application', valeur: source.application },
    { cle: 'exporte_le', valeur: source.exporte_le },
    { cle: 'structure', valeur: source.structure },
    ...[...source.tables].map(([cle, l]) => ({ cle, lots: l.lots, nombre: l.nombre })),
  ];
  const sel = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  // The key is derived (off the page's thread) while the content is written and compressed.
  const cle = deriverCle(phrase, sel, ITERATIONS_SAUVEGARDE, 'encrypt');
  // Each piece of JSON goes to the compressor as soon as it is made: the uncompressed text (90 MB
  // for three years of records) is never gathered, nor copied into one block in one long step. The
  // compressor (and its UTF-8 encoding) works in a worker where one starts, while the page writes the
  // next pieces.
  const compresseur = await ouvrirCompresseur();
  let compresse: Uint8Array<ArrayBuffer>;
  try {
    await ecrireJsonParTranches(
      membres,
      (texte) => compresseur.ecrire(texte),
      cede,
      (_, f) => progression?.('Préparation des fiches…', f),
    );
    compresse = await compresseur.terminer();
  } catch (e) {
    await compresseur.abandonner(e);
    throw e;
  }
  progression?.('Chiffrement AES-256-GCM…', 1);
  const scelle = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, await cle, compresse));
  progression?.('Encodage du fichier…', 0);
  return {
    version: VERSION_FICHIER,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations: ITERATIONS_SAUVEGARDE,
    sel: [...sel],
    iv: [...iv],
    compression: 'gzip',
    donnees: await base64ParTranches(scelle, cede),
  };
}

/** Seals a backup content held in memory. */
export function chiffrerSauvegarde(
  contenu: ContenuSauvegarde,
  phrase: string,
  options: OptionsTravail = {},
): Promise<FichierSauvegarde> {
  return chiffrerSource(sourceDepuisContenu(contenu), phrase, options);
}

/** The file's text: JSON indented by two spaces, the Base64 data on one line. */
export function texteFichierSauvegarde(fichier: FichierSauvegarde): string {
  if (typeof fichier.donnees !== 'string') return JSON.stringify(fichier, null, 2);
  // The data is appended after the rest is written, so that the long text is not scanned again.
  const entete = JSON.stringify({ ...fichier, donnees: '' }, null, 2);
  const fin = '""\n}';
  return `${entete.slice(0, -fin.length)}"${fichier.donnees}"\n}`;
}

function estListeOctets(v: unknown): v is number[] {
  return Array.isArray(v) && v.every((o) => Number.isInteger(o) && o >= 0 && o <= 255);
}

/**
 * Opens a parsed backup file with the passphrase: the backup content. Throws with the one message
 * for every failure (damaged file, wrong passphrase, altered data, not a backup).
 */
export async function dechiffrerSauvegarde(
  fichier: unknown,
  phrase: string,
  options: OptionsTravail = {},
): Promise<ContenuSauvegarde> {
  const cede = options.cede ?? creerCedeur();
  const progression = options.progression;
  try {
    if (typeof fichier !== 'object' || fichier === null) throw new Error('pas un objet');
    const f = fichier as Partial<Record<keyof FichierSauvegarde, unknown>>;
    const iterations =
      f.iterations === undefined || f.iterations === 0 ? ITERATIONS_SAUVEGARDE : f.iterations;
    if (
      !Number.isInteger(iterations) ||
      (iterations as number) < 1 ||
      (iterations as number) > ITERATIONS_MAX
    ) {
      throw new Error('itérations hors limites');
    }
    if (!estListeOctets(f.sel) || !estListeOctets(f.iv)) throw new Error('sel ou iv invalide');
    if (f.compression !== undefined && f.compression !== 'gzip') throw new Error('compression inconnue');
    progression?.('Lecture du fichier…', 0);
    let scelle: Uint8Array<ArrayBuffer>;
    if (typeof f.donnees === 'string') scelle = await octetsDepuisBase64ParTranches(f.donnees, cede);
    else if (estListeOctets(f.donnees)) scelle = Uint8Array.from(f.donnees);
    else throw new Error('données invalides');
    progression?.('Déchiffrement…', 0);
    const cle = await deriverCle(phrase, Uint8Array.from(f.sel), iterations as number, 'decrypt');
    const ouvert = new Uint8Array(
      await crypto.subtle.decrypt({ name: 'AES-GCM', iv: Uint8Array.from(f.iv) }, cle, scelle),
    );
    const texte =
      f.compression === 'gzip'
        ? await texteDecompresse(ouvert, cede, TAILLE_MAX_CONTENU)
        : await texteUtf8ParTranches(ouvert, cede);
    const contenu = await lireObjetJsonParTranches(texte, cede, (_, fr) =>
      progression?.('Lecture des fiches…', fr),
    );
    return contenu as ContenuSauvegarde;
  } catch (e) {
    throw new Error(MESSAGE_FICHIER_INVALIDE, { cause: e });
  }
}

/** The file's text parsed; a text that is not JSON is refused with the one message. */
export function lireTexteFichier(texte: string): unknown {
  try {
    return JSON.parse(texte);
  } catch (e) {
    throw new Error(MESSAGE_FICHIER_INVALIDE, { cause: e });
  }
}

/** The file name: the application prefix in lower case, "-sauvegarde-", the epoch milliseconds. */
export function nomFichierSauvegarde(prefixe: string, instantMs: number): string {
  return `${prefixe.toLowerCase()}-sauvegarde-${instantMs}.kalumo.json`;
}
