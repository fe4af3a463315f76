// The conflict dialog: one record changed on two devices, both versions side by side, the user keeps one.
import { useRef, useState } from 'preact/hooks';
import { usePiegeFocus } from '../commun/usePiegeFocus';
import { moduleParTable } from '../core/catalogue';
import { CHAMPS_ENVELOPPE } from '../core/controleFiche';
import { versionDe, type ChoixConflit, type Conflit } from './fusion';
import './collaboration.css';

const CHAMPS_CACHES: ReadonlySet<string> = new Set(CHAMPS_ENVELOPPE);

function enTexte(valeur: unknown): string {
  if (valeur === undefined || valeur === null || valeur === '') return '—';
  return typeof valeur === 'object' ? JSON.stringify(valeur) : String(valeur);
}

interface Props {
  conflits: readonly Conflit[];
  onResoudre: (conflit: Conflit, choix: ChoixConflit) => Promise<void>;
  onFermer: () => void;
}

export function DialogueConflits({ conflits, onResoudre, onFermer }: Props) {
  const [enCours, setEnCours] = useState(false);
  // Shown from its first render on (the frame mounts it once conflicts are there): Escape and a back
  // postpone, like "Reporter", and never reach the screen behind.
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, onFermer);
  const conflit = conflits[0];
  if (!conflit) return null;
  const module = moduleParTable(conflit.table);
  const libelles = new Map(module?.champs.map((c) => [c.cle, c.libelle]) ?? []);
  const cles = [...new Set([...Object.keys(conflit.local), ...Object.keys(conflit.distant)])].filter(
    (c) => !CHAMPS_CACHES.has(c),
  );
  const n = conflits.length;

  async function resoudre(choix: ChoixConflit) {
    setEnCours(true);
    try {
      await onResoudre(conflit!, choix);
    } finally {
      setEnCours(false);
    }
  }

  return (
    <div class="kalumo-voile">
      <div
        ref={boite}
        class="kalumo-carte kalumo-dialogue kalumo-conflit"
        role="dialog"
        aria-modal="true"
        aria-label="Résolution de conflit de synchronisation"
        data-testid="dialogue-conflits"
      >
        <h3>{`Conflit de synchronisation (${n} restant${n > 1 ? 's' : ''})`}</h3>
        <p class="kalumo-conflit-ligne">
          {`Module : ${module?.nom ?? conflit.table} · Fiche ${conflit.id.slice(0, 12)} ·`}{' '}
          <span
            class={`kalumo-badge ${conflit.source === 'wifi' ? 'kalumo-badge-orange' : 'kalumo-badge-gris'}`}
          >
            {conflit.source === 'wifi' ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)'}
          </span>
          <button type="button" class="kalumo-conflit-reporter" onClick={onFermer}>
            Reporter
          </button>
        </p>
        <p>
          Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et
          choisissez la version à conserver : aucune donnée n'est écrasée silencieusement.
        </p>
        <div class="kalumo-defilement kalumo-conflit-table">
          <table class="kalumo-table">
            <thead>
              <tr>
                <th>Champ</th>
                <th>{`Ma version locale (v${versionDe(conflit.local)})`}</th>
                <th>{`Version distante / Maître (v${versionDe(conflit.distant)})`}</th>
              </tr>
            </thead>
            <tbody>
              {cles.map((cle) => {
                const local = enTexte(conflit.local[cle]);
                const distant = enTexte(conflit.distant[cle]);
                return (
                  <tr key={cle} class={local !== distant ? 'kalumo-conflit-diff' : undefined}>
                    <td>{libelles.get(cle) ?? cle}</td>
                    <td>{local}</td>
                    <td>{distant}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <div class="kalumo-dialogue-actions">
          <button type="button" disabled={enCours} onClick={() => void resoudre('distant')}>
            Prendre la version distante
          </button>
          <button
            type="button"
            class="kalumo-primaire"
            disabled={enCours}
            onClick={() => void resoudre('local')}
          >
            Garder ma version locale
          </button>
        </div>
      </div>
    </div>
  );
}
