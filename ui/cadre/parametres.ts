// Storing the company profile: the "parametres" entry "structure", then its journal entry.
import { ecrireValeur, lireValeur } from '../core/base';
import { ajouterJournal } from '../core/journal';
import { completerStructure, type Structure } from './structure';

export const CLE_STRUCTURE = 'structure';
export const MESSAGE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';

/** The record in use: the defaults overlaid with the stored record, when there is one. */
export async function lireStructure(): Promise<{ structure: Structure; stockee: boolean }> {
  const stockee = await lireValeur<unknown>('parametres', CLE_STRUCTURE);
  return { structure: completerStructure(stockee), stockee: stockee !== undefined };
}

export async function sauverStructure(structure: Structure, utilisateur: string): Promise<void> {
  await ecrireValeur('parametres', CLE_STRUCTURE, structure);
  await ajouterJournal(
    utilisateur || 'proprietaire',
    'MAJ_PARAMETRES',
    CLE_STRUCTURE,
    structure.nomOrganisme,
  );
}

/** Reads a chosen image file as a data URL. */
export function lireImage(fichier: Blob): Promise<string> {
  return new Promise((resoudre, rejeter) => {
    const lecteur = new FileReader();
    lecteur.onload = () =>
      typeof lecteur.result === 'string' ? resoudre(lecteur.result) : rejeter(new Error('illisible'));
    lecteur.onerror = () => rejeter(lecteur.error ?? new Error('illisible'));
    lecteur.readAsDataURL(fichier);
  });
}
