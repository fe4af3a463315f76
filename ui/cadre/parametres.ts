// The settings screen's texts and its image reading. The record is read through `core/lectures.ts`
// and stored by the operation "structure.enregistrer".

export const MESSAGE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';
export const MESSAGE_CHAMPS_A_CORRIGER = 'Paramètres non enregistrés : corrigez les champs signalés.';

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
