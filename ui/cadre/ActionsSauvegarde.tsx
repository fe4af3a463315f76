// The backup and sample buttons of the settings screen. The backup dialog itself is the root's.
import { useState } from 'preact/hooks';
import { executer, type Auteur } from '../core/operations';

/** What the settings screen receives from the root for its backup and sample buttons. */
export interface ProprietesSauvegarde {
  auteur: Auteur;
  /** A message the root has for the settings screen (end of an export or a restore). */
  annonce: { texte: string; numero: number } | null;
  onExporter: () => void;
  onRestaurer: (fichier: File) => void;
  onDonneesModifiees: () => void;
}

export function ActionsSauvegarde({
  p,
  onMessage,
}: {
  p: ProprietesSauvegarde;
  onMessage: (texte: string) => void;
}) {
  const [occupe, setOccupe] = useState(false);

  async function exemples(generer: boolean) {
    setOccupe(true);
    const r = generer
      ? await executer({ type: 'exemples.generer' }, p.auteur)
      : await executer({ type: 'exemples.effacer' }, p.auteur);
    setOccupe(false);
    if (!r.ok) {
      onMessage(r.message);
      return;
    }
    onMessage(
      generer
        ? `${r.valeur} exemples créés.`
        : `${r.valeur} exemples supprimés (vos fiches réelles sont préservées).`,
    );
    p.onDonneesModifiees();
  }

  return (
    <div class="kalumo-actions-sauvegarde">
      <button type="button" class="kalumo-primaire" onClick={p.onExporter}>
        Exporter sauvegarde AES-256-GCM
      </button>
      <label class="kalumo-bouton">
        Restaurer sauvegarde
        <input
          type="file"
          accept="application/json,.json"
          hidden
          data-testid="fichier-sauvegarde"
          onChange={(e) => {
            const fichier = e.currentTarget.files?.[0];
            e.currentTarget.value = '';
            if (fichier) p.onRestaurer(fichier);
          }}
        />
      </label>
      <button type="button" disabled={occupe} onClick={() => void exemples(true)}>
        Générer des exemples
      </button>
      <button type="button" disabled={occupe} onClick={() => void exemples(false)}>
        Effacer les exemples
      </button>
    </div>
  );
}
