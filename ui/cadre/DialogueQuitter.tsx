// The unsaved-changes guard's question.
import { useRef } from 'preact/hooks';
import { usePiegeFocus } from '../commun/usePiegeFocus';

interface Props {
  onContinuer: () => void;
  onQuitter: () => void;
}

export function DialogueQuitter({ onContinuer, onQuitter }: Props) {
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, onContinuer);
  return (
    <div class="kalumo-voile">
      <div
        ref={boite}
        class="kalumo-carte kalumo-dialogue"
        role="alertdialog"
        aria-modal="true"
        aria-label="Quitter le formulaire en cours"
      >
        <h3>Modifications non enregistrées</h3>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce
          formulaire ou quitter sans enregistrer ?
        </p>
        <div class="kalumo-dialogue-actions">
          <button type="button" class="kalumo-primaire" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" class="kalumo-destructif" onClick={onQuitter}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
