// Team screen, sharing card: start or stop sharing, the connected devices, and the received changes
// that could not be applied.
import { useEffect, useState } from 'preact/hooks';
import { libelleRole } from '../core/roles';
import type { MutationRetenue } from './mutationsTirees';
import { PERIODE_CYCLE_MS, type Partage } from './usePartage';
import './collaboration.css';

// Windows asks once, at the first start of sharing, whether the program may accept connections.
const SOUS_WINDOWS = typeof navigator !== 'undefined' && navigator.userAgent.includes('Windows');

const heure = (ms: number) =>
  new Date(ms).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit' });

function descriptionMutation(m: MutationRetenue): string {
  const mutation = (m.mutation ?? {}) as {
    type?: string;
    table?: string;
    utilisateur?: string;
    id?: string;
    record?: { id?: string };
  };
  return `${mutation.type ?? '?'} ${mutation.table ?? '?'}:${mutation.record?.id ?? mutation.id ?? '?'} (${mutation.utilisateur ?? '?'})`;
}

interface Props {
  partage: Partage;
  onMessage: (message: string) => void;
}

export function CartePartage({ partage, onMessage }: Props) {
  const { etat } = partage;
  // The devices' activity times are read again every cycle while the card is shown.
  const [, setTic] = useState(0);
  useEffect(() => {
    if (!etat.actif) return;
    const minuterie = setInterval(() => setTic((n) => n + 1), PERIODE_CYCLE_MS);
    return () => clearInterval(minuterie);
  }, [etat.actif]);
  return (
    <div class="kalumo-carte" data-testid="carte-partage">
      <h3>Partage Wi-Fi local multi-appareils</h3>
      <p class="kalumo-discret">
        Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent
        via leur navigateur ou QR Code sur le même réseau Wi-Fi.
      </p>
      {SOUS_WINDOWS && (
        <p class="kalumo-discret" data-testid="aide-pare-feu">
          Au premier partage, Windows demande si KALUMO Sobalo peut communiquer sur le réseau : cochez «
          Réseaux privés », puis cliquez sur « Autoriser l'accès ». Sans cela, les téléphones de l'équipe ne
          peuvent pas se connecter.
        </p>
      )}
      <div class="kalumo-partage-etat">
        {etat.actif ? (
          <span
            class="kalumo-badge kalumo-badge-vert"
            data-testid="badge-partage"
          >{`Actif · ${etat.url_base}`}</span>
        ) : (
          <span class="kalumo-badge kalumo-badge-gris" data-testid="badge-partage">
            Serveur Wi-Fi arrêté
          </span>
        )}
        <button
          type="button"
          class={etat.actif ? 'kalumo-destructif' : 'kalumo-primaire'}
          data-testid="basculer-partage"
          onClick={async () => onMessage(await partage.basculer())}
        >
          {etat.actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
        </button>
      </div>
      {etat.actif && (
        <div class="kalumo-appareils">
          <h4>{`Appareils secondaires connectés (${etat.sessions.length})`}</h4>
          {etat.sessions.length === 0 ? (
            <p class="kalumo-discret">
              Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui
              son QR Code ou son lien d'invitation (15 min).
            </p>
          ) : (
            <div class="kalumo-defilement">
              <table class="kalumo-table" data-testid="table-appareils">
                <thead>
                  <tr>
                    <th>Collaborateur</th>
                    <th>Rôle</th>
                    <th>Appareil</th>
                    <th>Dernière activité</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {etat.sessions.map((s) => (
                    <tr key={s.token}>
                      <td>{`${s.nom_complet} (${s.identifiant})`}</td>
                      <td>{libelleRole(s.role)}</td>
                      <td>{s.device_label}</td>
                      <td>{heure(partage.derniereActivite(s.token) ?? s.derniere_activite_ms)}</td>
                      <td>
                        <button
                          type="button"
                          class="kalumo-destructif"
                          onClick={async () => onMessage(await partage.revoquer(s))}
                        >
                          Révoquer cet appareil
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
      {partage.abandons.length > 0 && (
        <div class="kalumo-alerte" role="alert" data-testid="mutations-abandonnees">
          <strong>{`Modifications reçues non appliquées (${partage.abandons.length})`}</strong>
          <ul>
            {partage.abandons.map((m, i) => (
              <li key={i}>{`${descriptionMutation(m)} : ${m.erreur ?? ''}`}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
