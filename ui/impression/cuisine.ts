// The main device's printing of kitchen slips: each cycle reads the register, enters the slips the
// records call for, and prints those waiting, one after the other. One cycle at a time for the whole
// browser (a lock shared by its tabs), so two windows of the main device never print the same slip.
import type { ValeursFiche } from '../core/catalogue';
import { echec, reussite, type Resultat } from '../core/resultat';
import { bonsCuisine, modeleBon } from './bons';
import { imprimantesEnregistrees, imprimerSur } from './appareil';
import type { Imprimante } from './imprimantes';
import {
  enAttente,
  inscrire,
  lireRegistre,
  marquer,
  registreVide,
  reprendre,
  type Registre,
} from './registre';

export const CLE_REGISTRE = 'kalumo-impression-bons';
const VERROU = 'kalumo-impression-bons';
export const IMPRIMANTE_SUPPRIMEE =
  "L'imprimante de ce bon n'existe plus dans les paramètres : ajoutez-la ou choisissez-en une autre pour ses catégories.";

function lire(): Registre | null {
  try {
    return lireRegistre(localStorage.getItem(CLE_REGISTRE));
  } catch {
    return null;
  }
}

function ecrire(r: Registre): void {
  localStorage.setItem(CLE_REGISTRE, JSON.stringify(r));
}

async function sousVerrou<T>(travail: () => Promise<T>): Promise<T> {
  const verrous = (globalThis.navigator as Navigator | undefined)?.locks;
  return verrous ? verrous.request(VERROU, travail) : travail();
}

// A slip left "en cours" by an earlier page is never printed again on its own.
let repris = false;

async function imprimerEnAttente(r: Registre): Promise<Registre> {
  const imprimantes = imprimantesEnregistrees();
  for (const e of enAttente(r)) {
    const imprimante = imprimantes.find((i) => i.id === e.imprimanteId);
    if (!imprimante) {
      r = marquer(r, e.id, 'echec', IMPRIMANTE_SUPPRIMEE);
      ecrire(r);
      continue;
    }
    r = marquer(r, e.id, 'en_cours');
    ecrire(r);
    const fait = await imprimerSur(imprimante, e.rangs);
    r = fait.ok ? marquer(r, e.id, 'imprime') : marquer(r, e.id, 'echec', fait.message);
    ecrire(r);
  }
  return r;
}

const aDesPostes = (imprimantes: readonly Imprimante[]) =>
  imprimantes.some((i) => i.usages.includes('cuisine') || i.usages.includes('bar'));

/**
 * Opens the register the moment a kitchen or bar printer is saved, so that a send made right after
 * (before the next cycle) counts: the slips start from when the station was set up, not from when
 * a cycle first noticed it.
 */
export function ouvrirRegistre(imprimantes: readonly Imprimante[], maintenant = new Date()): void {
  if (aDesPostes(imprimantes) && !lire()) ecrire(registreVide(maintenant));
}

/**
 * One cycle: the slips the dining-room records call for entered, then printed. Nothing when no
 * station is set up.
 */
export function cycleBons(
  lireFiches: () => Promise<readonly [readonly ValeursFiche[], readonly ValeursFiche[]]>,
  maintenant = new Date(),
): Promise<Registre | null> {
  return sousVerrou(async () => {
    const imprimantes = imprimantesEnregistrees();
    let r = lire();
    if (r && !repris) r = reprendre(r, maintenant);
    repris = true;
    // The dining-room and menu records are read only where a station prints them.
    if (!aDesPostes(imprimantes)) return r;
    const [fiches, carte] = await lireFiches();
    r ??= registreVide(maintenant);
    r = inscrire(r, bonsCuisine(fiches, carte, imprimantes, r.depuis, maintenant), modeleBon, maintenant);
    ecrire(r);
    return imprimerEnAttente(r);
  });
}

/** "Réimprimer": the failed slip waits again and prints now. */
export function reimprimerBon(id: string): Promise<Resultat<Registre>> {
  return sousVerrou(async () => {
    const r = lire();
    if (!r?.entrees.some((e) => e.id === id)) return echec('Ce bon n’est plus dans la file.');
    const apres = marquer(r, id, 'attente');
    ecrire(apres);
    return reussite(await imprimerEnAttente(apres));
  });
}
