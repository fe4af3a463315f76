// First-run wizard: the owner's identifier and PIN, the country, then optionally the company details.
// Everything but the PIN is kept as a draft in local storage after every change.
import { useState } from 'preact/hooks';
import { descripteurApplication } from '../core/catalogue';
import type { Resultat } from '../core/resultat';
import { libellePays, listePays, type Structure } from '../core/structure';
import { ChampPin } from './ChampPin';
import { lireBrouillonAssistant, terminerAssistant, type ChampsAssistant } from './regles';
import { laisserAfficher } from './secret';
import './acces.css';

export const CLE_BROUILLON = 'kalumo-assistant-draft-v1';

function lireBrouillon(): ChampsAssistant {
  try {
    return lireBrouillonAssistant(localStorage.getItem(CLE_BROUILLON));
  } catch {
    return lireBrouillonAssistant(null);
  }
}

function ecrireBrouillon(champs: ChampsAssistant | null): void {
  try {
    if (champs) localStorage.setItem(CLE_BROUILLON, JSON.stringify(champs));
    else localStorage.removeItem(CLE_BROUILLON);
  } catch {
    // The draft is a convenience: losing it loses nothing stored.
  }
}

interface Props {
  /** Creates the owner; a refusal (an owner already exists, storage failure) comes back as a message. */
  onTerminer: (identifiant: string, pin: string, structure: Structure) => Promise<Resultat<unknown>>;
}

export function AssistantInitialisation({ onTerminer }: Props) {
  const [champs, setChamps] = useState<ChampsAssistant>(lireBrouillon);
  const [pin, setPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [erreur, setErreur] = useState('');
  const [enCours, setEnCours] = useState(false);

  // The draft is written at once, so that closing or reloading right after typing keeps it.
  function modifier(changement: Partial<ChampsAssistant>) {
    const suivant = { ...champs, ...changement };
    setChamps(suivant);
    ecrireBrouillon(suivant);
  }

  const changer = (cle: keyof ChampsAssistant) => (e: Event) =>
    modifier({ [cle]: (e.currentTarget as HTMLInputElement).value });

  async function creer() {
    if (enCours) return;
    const r = terminerAssistant(champs, pin, confirmation);
    if (!r.ok) {
      setErreur(r.message);
      return;
    }
    setErreur('');
    setEnCours(true);
    await laisserAfficher();
    const cree = await onTerminer(r.valeur.identifiant, pin, r.valeur.structure);
    if (cree.ok) {
      ecrireBrouillon(null);
      return;
    }
    setErreur(cree.message);
    setEnCours(false);
  }

  const texteCreer = enCours ? 'Création sécurisée du compte…' : 'Créer le compte et démarrer';

  return (
    <main class="kalumo-porte">
      <form
        class="kalumo-carte"
        aria-busy={enCours}
        onSubmit={(e) => {
          e.preventDefault();
          void creer();
        }}
      >
        <div class="kalumo-porte-titre">
          <img src="./favicon.svg" alt="" width={56} height={56} />
          <h2>{descripteurApplication.nom}</h2>
          <p class="kalumo-discret">Initialisation de l'appareil maître</p>
        </div>
        {/* Each step has its own inputs: reusing the PIN input for a text field would keep its limits. */}
        {champs.etape === 1 ? (
          <div key="etape-1">
            <label class="kalumo-champ">
              <span>Identifiant du Propriétaire *</span>
              <input type="text" value={champs.identifiant} onInput={changer('identifiant')} />
            </label>
            <ChampPin
              libelle="Code PIN personnel (6 chiffres) *"
              autoComplete="new-password"
              valeur={pin}
              onChange={setPin}
            />
            <ChampPin
              libelle="Confirmer le code PIN *"
              autoComplete="new-password"
              valeur={confirmation}
              onChange={setConfirmation}
            />
            <label class="kalumo-champ">
              <span>Pays et devise (CFA / RDC hors ligne) *</span>
              <select value={champs.paysCode} onChange={changer('paysCode')}>
                {listePays.map((p) => (
                  <option key={p.code} value={p.code}>
                    {libellePays(p)}
                  </option>
                ))}
              </select>
            </label>
          </div>
        ) : (
          <div key="etape-2">
            <label class="kalumo-champ">
              <span>Nom de votre structure</span>
              <input type="text" value={champs.nomOrganisme} onInput={changer('nomOrganisme')} />
            </label>
            <label class="kalumo-champ">
              <span>Ville de signature</span>
              <input type="text" value={champs.villeSignature} onInput={changer('villeSignature')} />
            </label>
            <label class="kalumo-champ">
              <span>Nom complet du signataire</span>
              <input type="text" value={champs.signataireNom} onInput={changer('signataireNom')} />
            </label>
            <label class="kalumo-champ">
              <span>Fonction du signataire</span>
              <input type="text" value={champs.signataireFonction} onInput={changer('signataireFonction')} />
            </label>
          </div>
        )}
        {erreur && (
          <p role="alert" class="kalumo-erreur">
            {erreur}
          </p>
        )}
        <div class="kalumo-porte-actions">
          <button
            type="button"
            disabled={enCours}
            onClick={() => modifier({ etape: champs.etape === 1 ? 2 : 1 })}
          >
            {champs.etape === 1 ? 'Configurer ma structure' : 'Précédent'}
          </button>
          <button type="submit" class="kalumo-primaire" disabled={enCours}>
            {texteCreer}
          </button>
        </div>
      </form>
    </main>
  );
}
