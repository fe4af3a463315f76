// Gives browser tests and benchmarks direct access to the record core, inside the real browser.
import * as base from '../../../ui/core/base';
import * as fiches from '../../../ui/core/fiches';
import * as fichierSauvegarde from '../../../ui/core/fichierSauvegarde';
import * as journal from '../../../ui/core/journal';
import { ecrireCopie, lireStoreComplet } from '../../../ui/core/listes/lectureListe';
import * as operations from '../../../ui/core/operations';
import * as sauvegarde from '../../../ui/core/sauvegarde';
import * as secret from '../../../ui/acces/secret';
import * as tranches from '../../../ui/core/tranches';

const sonde = {
  ...base,
  ...fiches,
  ...journal,
  ...secret,
  ...fichierSauvegarde,
  ...sauvegarde,
  ...tranches,
  executerLocalement: operations.executerLocalement,
  ecrireCopie,
  lireStoreComplet,
};
export type Sonde = typeof sonde;

declare global {
  interface Window {
    sonde: Sonde;
    sondePrete: Promise<void>;
  }
}

window.sonde = sonde;
window.sondePrete = base.ouvrirBaseLocale().then(() => undefined);
