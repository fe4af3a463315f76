// The restaurant's receipt printers as the main device knows them: how each is reached, its paper
// width in characters, its character table, its cutter and cash drawer, and what it prints (receipts,
// the kitchen's or the bar's slips for some menu categories, the day's Z). Pure.
import { echec, reussite, type Resultat } from '../core/resultat';
import type { PageCode } from './pagesCode';

export type Connexion =
  | { type: 'reseau'; adresse: string; port: number }
  | { type: 'systeme'; nom: string }
  | { type: 'peripherique'; chemin: string };

export type Usage = 'recus' | 'cuisine' | 'bar' | 'z';

export const USAGES: readonly { valeur: Usage; libelle: string }[] = [
  { valeur: 'recus', libelle: 'Reçus et additions' },
  { valeur: 'cuisine', libelle: 'Bons de cuisine' },
  { valeur: 'bar', libelle: 'Bons du bar' },
  { valeur: 'z', libelle: 'Z de fin de journée' },
];

export interface Imprimante {
  id: string;
  nom: string;
  connexion: Connexion;
  /** Characters per line: 32 on 58 mm paper, 48 on 80 mm. */
  largeur: number;
  pageCode: PageCode;
  coupe: boolean;
  tiroir: boolean;
  usages: Usage[];
  /** Kitchen or bar: the menu categories whose dishes it prints; none means every other one. */
  categories: string[];
}

export const PORT_RESEAU = 9100;
export const LARGEURS: readonly { mm: number; caracteres: number }[] = [
  { mm: 58, caracteres: 32 },
  { mm: 80, caracteres: 48 },
];
export const LARGEUR_MIN = 16;
export const LARGEUR_MAX = 80;

export function nouvelleImprimante(id: string): Imprimante {
  return {
    id,
    nom: '',
    connexion: { type: 'reseau', adresse: '', port: PORT_RESEAU },
    largeur: 48,
    pageCode: 'cp858',
    coupe: true,
    tiroir: false,
    usages: ['recus'],
    categories: [],
  };
}

const IPV4 = /^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$/;

/** The printer as saved, or what to correct, in French. */
export function verifierImprimante(i: Imprimante, autres: readonly Imprimante[]): Resultat<Imprimante> {
  const nom = i.nom.trim();
  if (nom === '') return echec("Donnez un nom à l'imprimante (par exemple « Caisse » ou « Cuisine »).");
  if (autres.some((a) => a.id !== i.id && a.nom.trim().toLowerCase() === nom.toLowerCase()))
    return echec(`Une autre imprimante s'appelle déjà « ${nom} ».`);
  if (!Number.isInteger(i.largeur) || i.largeur < LARGEUR_MIN || i.largeur > LARGEUR_MAX)
    return echec(
      `Largeur invalide : de ${LARGEUR_MIN} à ${LARGEUR_MAX} caractères (32 pour 58 mm, 48 pour 80 mm).`,
    );
  const c = i.connexion;
  let connexion: Connexion;
  if (c.type === 'reseau') {
    const adresse = c.adresse.trim();
    if (!IPV4.test(adresse))
      return echec(
        "Adresse IP de l'imprimante invalide : quatre nombres séparés par des points, comme 192.168.1.50.",
      );
    if (!Number.isInteger(c.port) || c.port < 1 || c.port > 65535)
      return echec(`Port invalide : un nombre de 1 à 65535 (${PORT_RESEAU} le plus souvent).`);
    connexion = { type: 'reseau', adresse, port: c.port };
  } else if (c.type === 'systeme') {
    if (c.nom.trim() === '') return echec("Choisissez l'imprimante installée dans la liste.");
    connexion = { type: 'systeme', nom: c.nom };
  } else {
    const chemin = c.chemin.trim();
    if (!chemin.startsWith('/dev/'))
      return echec('Le fichier de l’imprimante est sous /dev, comme /dev/usb/lp0.');
    connexion = { type: 'peripherique', chemin };
  }
  if (i.usages.length === 0) return echec("Cochez au moins ce que l'imprimante imprime.");
  return reussite({
    ...i,
    nom,
    connexion,
    categories: [...new Set(i.categories.map((c) => c.trim()).filter(Boolean))],
  });
}

/** The printer's connection as the host command takes it. */
export function connexionHote(i: Imprimante): string {
  return JSON.stringify(i.connexion);
}

/** What a person reads about where a printer is. */
export function decrireConnexion(c: Connexion): string {
  if (c.type === 'reseau') return `Réseau ${c.adresse}:${c.port}`;
  if (c.type === 'systeme') return `Imprimante installée « ${c.nom} »`;
  return `Fichier ${c.chemin}`;
}

/** The printer that prints this kind of ticket: the first one set for it. */
export function imprimantePour(imprimantes: readonly Imprimante[], usage: Usage): Imprimante | undefined {
  return imprimantes.find((i) => i.usages.includes(usage));
}

/**
 * The station (kitchen or bar printer) of a dish's category: the printer naming the category, else the
 * first kitchen printer naming none; none when no kitchen or bar printer is set up.
 */
export function posteDeCategorie(
  imprimantes: readonly Imprimante[],
  categorie: string,
): Imprimante | undefined {
  const postes = imprimantes.filter((i) => i.usages.includes('cuisine') || i.usages.includes('bar'));
  const cle = categorie.trim().toLowerCase();
  return (
    postes.find((i) => i.categories.some((c) => c.toLowerCase() === cle)) ??
    postes.find((i) => i.usages.includes('cuisine') && i.categories.length === 0) ??
    postes.find((i) => i.categories.length === 0)
  );
}

/** The printers read back from storage: anything malformed is left out, never trusted. */
export function lireImprimantes(texte: string | null): Imprimante[] {
  if (!texte) return [];
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return [];
  }
  if (!Array.isArray(brut)) return [];
  return brut.filter((i): i is Imprimante => {
    if (typeof i !== 'object' || i === null) return false;
    const o = i as Partial<Imprimante>;
    return (
      typeof o.id === 'string' &&
      typeof o.nom === 'string' &&
      typeof o.largeur === 'number' &&
      typeof o.connexion === 'object' &&
      o.connexion !== null &&
      Array.isArray(o.usages) &&
      Array.isArray(o.categories) &&
      (o.pageCode === 'cp858' || o.pageCode === 'cp850' || o.pageCode === 'windows1252')
    );
  });
}
