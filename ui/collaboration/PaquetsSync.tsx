// Team screen, last part: exchanging records without a network through synchronisation packages.
import type { Auteur } from '../core/operations';
import { exporterPaquet, importerPaquet } from './paquets';
import type { Conflit } from './fusion';

interface Props {
  auteur: Auteur;
  onMessage: (message: string) => void;
  onConflits: (conflits: Conflit[]) => void;
  onDonneesModifiees: () => void;
}

export function PaquetsSync({ auteur, onMessage, onConflits, onDonneesModifiees }: Props) {
  async function importer(e: Event) {
    const champ = e.currentTarget as HTMLInputElement;
    const fichier = champ.files?.[0];
    champ.value = '';
    if (!fichier) return;
    const r = await importerPaquet(fichier, auteur);
    onDonneesModifiees();
    if (r.conflits.length > 0) onConflits(r.conflits);
    onMessage(r.message);
  }

  return (
    <div class="kalumo-carte kalumo-porte-actions">
      <button
        type="button"
        data-testid="exporter-paquet"
        onClick={async () => onMessage(await exporterPaquet())}
      >
        Exporter paquet sync (.json)
      </button>
      <label class="kalumo-bouton-fichier">
        Importer paquet sync (.json)
        <input
          type="file"
          accept="application/json,.json"
          data-testid="importer-paquet"
          onChange={(e) => void importer(e)}
        />
      </label>
    </div>
  );
}
