// Saving a text file produced by the workspace (CSV exports) through the one file output path.
import { base64DepuisTexte } from '../core/hote';
import { enregistrerFichierLocal, type ResultatEnregistrement } from '../documents/fichiers';

export function enregistrerFichier(
  nom: string,
  type: string,
  contenu: string,
): Promise<ResultatEnregistrement> {
  return enregistrerFichierLocal(nom, type, base64DepuisTexte(contenu));
}
