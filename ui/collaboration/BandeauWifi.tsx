// The collaborator's status banner, above the header: online or offline, who is connected, the
// changes waiting to be sent, the first load's progress, and the two actions.
import { libelleRole } from '../core/roles';
import type { Collaborateur } from './useCollaborateur';
import './collaboration.css';

function progression(c: NonNullable<Collaborateur['chargement']>): string {
  const ko = Math.round(c.recus / 1024);
  return c.total > 0
    ? ` · Chargement des données ${Math.min(100, Math.round((100 * c.recus) / c.total))} %`
    : ` · Chargement des données (${ko} Ko)`;
}

interface Props {
  collaborateur: Collaborateur;
  onDeconnecter: () => void;
}

export function BandeauWifi({ collaborateur: c, onDeconnecter }: Props) {
  const etat = `${c.enLigne ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'}${
    c.compte ? ` · ${c.compte.nom_complet} (${libelleRole(c.compte.role)})` : ''
  }`;
  const suivi = c.enAttente > 0 || c.chargement !== null || c.alerte !== '';
  return (
    <div
      class={`kalumo-bandeau-wifi kalumo-no-print${c.enLigne ? '' : ' hors-ligne'}`}
      role="status"
      data-testid="bandeau-wifi"
    >
      {/* On a phone: the state on one line, then what is going on beside the two buttons. */}
      <span class="kalumo-bandeau-texte">
        <span class="kalumo-bandeau-etat" title={etat}>
          {etat}
        </span>
        {suivi && (
          <span class="kalumo-bandeau-suivi" title={c.alerte || undefined}>
            {c.enAttente > 0 && (
              <strong data-testid="file-attente">{` · ${c.enAttente} opération(s) en attente`}</strong>
            )}
            {c.chargement && progression(c.chargement)}
            {c.alerte && ` · ${c.alerte}`}
          </span>
        )}
      </span>
      <button type="button" onClick={() => void c.synchroniser()}>
        Synchroniser
      </button>
      <button type="button" onClick={onDeconnecter}>
        Déconnexion
      </button>
    </div>
  );
}
