// Login screen of the main device: pick the account, type its 6-digit PIN, unlock.
import { useState } from 'preact/hooks';
import { descripteurApplication } from '../core/catalogue';
import { ChampPin } from './ChampPin';
import { MESSAGE_PIN_INCORRECT, preparerConnexion, statutPin } from './regles';
import type { Compte } from '../core/roles';
import { hacherSecret, laisserAfficher } from './secret';
import './acces.css';

interface Props {
  comptes: readonly Compte[];
  raisonVerrouillage: string;
  onConnecte: (compte: Compte) => void;
}

export function EcranConnexion({ comptes, raisonVerrouillage, onConnecte }: Props) {
  const actifs = comptes.filter((c) => c.actif);
  const [identifiant, setIdentifiant] = useState(() => (actifs[0] ?? comptes[0])?.identifiant ?? '');
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [verification, setVerification] = useState(false);

  async function deverrouiller(e: Event) {
    e.preventDefault();
    if (verification) return;
    const prepare = preparerConnexion(identifiant, pin, comptes);
    if (!prepare.ok) {
      setErreur(prepare.message);
      return;
    }
    setVerification(true);
    await laisserAfficher();
    let empreinte: string;
    try {
      empreinte = await hacherSecret(pin, prepare.valeur.sel_hex);
    } catch (err) {
      setErreur(`Vérification du PIN impossible : ${String(err)}`);
      return;
    } finally {
      setVerification(false);
    }
    if (empreinte !== prepare.valeur.pin_hash_hex) {
      setErreur(MESSAGE_PIN_INCORRECT);
      setPin('');
      return;
    }
    setErreur('');
    onConnecte(prepare.valeur);
  }

  return (
    <main class="kalumo-porte">
      <form class="kalumo-carte" onSubmit={deverrouiller} aria-busy={verification}>
        <div class="kalumo-porte-titre">
          <img src="./favicon.svg" alt="" width={56} height={56} />
          <h2>{descripteurApplication.nom}</h2>
          <p class="kalumo-discret" data-testid="raison-verrouillage">
            {raisonVerrouillage || 'Session verrouillée — Déverrouillage local par PIN'}
          </p>
        </div>
        <label class="kalumo-champ">
          <span>Compte *</span>
          {actifs.length > 1 ? (
            <select
              value={identifiant}
              onChange={(e) => {
                setIdentifiant(e.currentTarget.value);
                setErreur('');
              }}
            >
              {actifs.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {`${c.nom_complet} (${c.identifiant})`}
                </option>
              ))}
            </select>
          ) : (
            <input
              type="text"
              autoComplete="username"
              value={identifiant}
              onInput={(e) => {
                setIdentifiant(e.currentTarget.value);
                setErreur('');
              }}
            />
          )}
        </label>
        <ChampPin
          libelle="Code PIN (6 chiffres) *"
          autoComplete="current-password"
          placeholder="••••••"
          valeur={pin}
          onChange={(garde) => {
            setPin(garde);
            setErreur('');
          }}
        />
        <div class="kalumo-points-pin" aria-hidden="true">
          {Array.from({ length: 6 }, (_, i) => (
            <span key={i} class={i < pin.length ? 'kalumo-point plein' : 'kalumo-point'} />
          ))}
          <span class="kalumo-statut-pin" data-testid="statut-pin">
            {statutPin(pin.length, verification)}
          </span>
        </div>
        {erreur && (
          <p role="alert" class="kalumo-erreur">
            {erreur}
          </p>
        )}
        <button type="submit" class="kalumo-primaire" disabled={verification} style={{ width: '100%' }}>
          {verification ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </main>
  );
}
