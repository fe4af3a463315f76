// The collaborator's join and login screen: validate the invitation code, then log in with the
// identifier, password and PIN (and choose personal ones at the first access).
import { useEffect, useState } from 'preact/hooks';
import { ChampPin } from '../acces/ChampPin';
import type { Compte } from '../core/roles';
import { laisserAfficher } from '../acces/secret';
import { descripteurApplication } from '../core/catalogue';
import {
  connecterCollaborateur,
  descriptionAppareil,
  lireIdentifiantRetenu,
  lireSel,
  rejoindreEquipe,
  retenirIdentifiant,
} from './client';
import { garderChiffresCode } from './invitations';
import './collaboration.css';

interface Props {
  structureNom?: string;
  inviteParam: string;
  messageInitial: string;
  onConnecte: (jeton: string, compte: Compte, structure: unknown) => void;
}

interface Connu {
  identifiant: string;
  nomComplet: string;
  sel: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
}

const texte = (v: unknown) => (typeof v === 'string' ? v : '');

export function EcranRejoindre({ structureNom, inviteParam, messageInitial, onConnecte }: Props) {
  // A phone that logged in before goes straight to the login with its identifier: after an idle close
  // or a logout (the page still holds the invitation it was opened with), or opened without one. A
  // freshly opened invitation link starts with the invitation.
  const [retenu, setRetenu] = useState(() =>
    garderChiffresCode(inviteParam) && messageInitial === '' ? '' : lireIdentifiantRetenu(),
  );
  const [onglet, setOnglet] = useState<'invitation' | 'connexion'>(retenu ? 'connexion' : 'invitation');
  const [code, setCode] = useState(() => garderChiffresCode(inviteParam));
  const [codeValide, setCodeValide] = useState('');
  const [connu, setConnu] = useState<Connu | null>(null);
  const [identifiant, setIdentifiant] = useState(retenu);
  const [aMotDePasse, setAMotDePasse] = useState(true);
  const [premierAcces, setPremierAcces] = useState(false);
  const [motDePasse, setMotDePasse] = useState('');
  const [pin, setPin] = useState('');
  const [nouveau, setNouveau] = useState({ mdp: '', mdp2: '', pin: '', pin2: '' });
  const [info, setInfo] = useState('');
  const [erreur, setErreur] = useState(messageInitial);
  const [enCours, setEnCours] = useState(false);

  // What the remembered account needs: a password or not (the salt route says it).
  useEffect(() => {
    if (!retenu) return;
    let actuel = true;
    void lireSel(retenu)
      .then((s) => {
        if (!actuel || s.ok !== true || !texte(s.sel_hex)) return;
        setConnu({
          identifiant: retenu,
          nomComplet: retenu,
          sel: texte(s.sel_hex),
          aMotDePasse: s.a_mot_de_passe === true,
          premierAcces: s.premier_acces === true,
        });
        setAMotDePasse(s.a_mot_de_passe === true);
        setPremierAcces(s.premier_acces === true);
      })
      .catch(() => undefined);
    return () => {
      actuel = false;
    };
  }, [retenu]);

  function changerIdentifiant() {
    retenirIdentifiant('');
    setRetenu('');
    setIdentifiant('');
    setConnu(null);
    setAMotDePasse(true);
    setPremierAcces(false);
  }

  function changerOnglet(cible: 'invitation' | 'connexion') {
    setOnglet(cible);
    setErreur('');
    if (cible === 'connexion') {
      setCodeValide('');
      setConnu(null);
      setAMotDePasse(true);
      setPremierAcces(false);
    }
  }

  async function validerCode(e: Event) {
    e.preventDefault();
    setInfo('');
    setErreur('');
    if (!/^\d{6}$/.test(code)) {
      setErreur("Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.");
      return;
    }
    setEnCours(true);
    try {
      const r = await rejoindreEquipe(code, descriptionAppareil());
      if (r.ok !== true || !texte(r.identifiant) || !texte(r.sel_hex)) {
        setErreur(texte(r.erreur) || "Code d'invitation refusé par l'appareil maître.");
        return;
      }
      const trouve: Connu = {
        identifiant: texte(r.identifiant),
        nomComplet: texte(r.nom_complet) || texte(r.identifiant),
        sel: texte(r.sel_hex),
        aMotDePasse: r.a_mot_de_passe === true,
        premierAcces: r.premier_acces === true,
      };
      setConnu(trouve);
      setIdentifiant(trouve.identifiant);
      setAMotDePasse(trouve.aMotDePasse);
      setPremierAcces(trouve.premierAcces);
      setCodeValide(code);
      setInfo(
        trouve.premierAcces
          ? `Invitation validée pour ${trouve.nomComplet}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
          : `Invitation validée pour ${trouve.nomComplet}. Saisissez vos identifiants.`,
      );
      setOnglet('connexion');
    } catch {
      setErreur("Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.");
    } finally {
      setEnCours(false);
    }
  }

  async function connecter(e: Event) {
    e.preventDefault();
    if (enCours) return;
    setErreur('');
    const id = identifiant.trim().toLowerCase();
    if (id === '') return setErreur('Saisissez votre identifiant collaborateur.');
    if (!/^\d{6}$/.test(pin)) return setErreur('Saisissez votre code PIN à 6 chiffres.');
    setEnCours(true);
    await laisserAfficher();
    try {
      let compte = connu;
      if (!compte) {
        const s = await lireSel(id);
        if (s.ok !== true || !texte(s.sel_hex)) {
          setErreur(texte(s.erreur) || "Compte collaborateur introuvable sur l'appareil maître.");
          return;
        }
        compte = {
          identifiant: id,
          nomComplet: id,
          sel: texte(s.sel_hex),
          aMotDePasse: s.a_mot_de_passe === true,
          premierAcces: s.premier_acces === true,
        };
        setConnu(compte);
        setAMotDePasse(compte.aMotDePasse);
        setPremierAcces(compte.premierAcces);
        if (compte.premierAcces && (nouveau.mdp === '' || nouveau.pin === '')) {
          setErreur(
            'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
          );
          return;
        }
      }
      if (compte.aMotDePasse && motDePasse === '') return setErreur('Saisissez votre mot de passe.');
      if (compte.premierAcces) {
        if (nouveau.mdp.length < 6)
          return setErreur('Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.');
        if (nouveau.mdp2 !== nouveau.mdp)
          return setErreur('La confirmation du nouveau mot de passe ne correspond pas.');
        if (compte.aMotDePasse && nouveau.mdp === motDePasse)
          return setErreur('Choisissez un mot de passe différent du mot de passe initial.');
        if (!/^\d{6}$/.test(nouveau.pin))
          return setErreur('Votre nouveau PIN personnel doit comporter exactement 6 chiffres.');
        if (nouveau.pin2 !== nouveau.pin)
          return setErreur('La confirmation du nouveau PIN ne correspond pas.');
        if (nouveau.pin === pin) return setErreur('Choisissez un PIN personnel différent du PIN initial.');
      }
      const r = await connecterCollaborateur({
        identifiant: id,
        sel: compte.sel,
        pin,
        ...(compte.aMotDePasse ? { motDePasse } : {}),
        ...(codeValide ? { code: codeValide } : {}),
        ...(compte.premierAcces ? { nouveauPin: nouveau.pin, nouveauMotDePasse: nouveau.mdp } : {}),
      });
      if (r.ok !== true || typeof r.token !== 'string' || typeof r.compte !== 'object' || r.compte === null) {
        setErreur(texte(r.erreur) || "Connexion refusée par l'appareil maître.");
        return;
      }
      retenirIdentifiant(id);
      onConnecte(r.token, r.compte as Compte, r.structure);
    } catch {
      setErreur("Erreur de communication avec l'appareil maître sur le Wi-Fi local.");
    } finally {
      setEnCours(false);
    }
  }

  const pinChange = (cle: 'pin' | 'pin2') => (valeur: string) => setNouveau((n) => ({ ...n, [cle]: valeur }));

  return (
    <main class="kalumo-porte" data-testid="ecran-rejoindre">
      <div class="kalumo-carte">
        <div class="kalumo-porte-titre">
          <img src="./favicon.svg" alt="" width={56} height={56} />
          <h2>{onglet === 'invitation' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h2>
          <p class="kalumo-discret">{`${descripteurApplication.nom} · ${structureNom || "Réseau Wi-Fi local de l'équipe"}`}</p>
        </div>
        <div class="kalumo-onglets" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={onglet === 'invitation'}
            onClick={() => changerOnglet('invitation')}
          >
            Code d'invitation (15 min)
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={onglet === 'connexion'}
            onClick={() => changerOnglet('connexion')}
          >
            Connexion directe
          </button>
        </div>
        {info && (
          <p class="kalumo-info" role="status" data-testid="info-rejoindre">
            {info}
          </p>
        )}
        {erreur && (
          <p class="kalumo-erreur-boite" role="alert" data-testid="erreur-rejoindre">
            {erreur}
          </p>
        )}
        {onglet === 'invitation' ? (
          <form onSubmit={validerCode} aria-busy={enCours}>
            <p class="kalumo-discret">
              Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire
              de l'appareil maître.
            </p>
            <label class="kalumo-champ">
              <span>Code d'invitation à 6 chiffres *</span>
              <input
                type="text"
                inputMode="numeric"
                autoComplete="one-time-code"
                placeholder="000000"
                value={code}
                onInput={(e) => {
                  const champ = e.currentTarget;
                  champ.value = garderChiffresCode(champ.value);
                  setCode(champ.value);
                }}
              />
            </label>
            <button type="submit" class="kalumo-primaire" disabled={enCours} style={{ width: '100%' }}>
              {enCours ? 'Vérification en cours...' : "Valider le code d'invitation"}
            </button>
          </form>
        ) : (
          <form onSubmit={connecter} aria-busy={enCours}>
            {retenu ? (
              <p class="kalumo-identifiant-retenu" data-testid="identifiant-retenu">
                <span>
                  Identifiant : <strong>{retenu}</strong>
                </span>
                <button type="button" onClick={changerIdentifiant}>
                  Changer d'identifiant
                </button>
              </p>
            ) : (
              connu && <p class="kalumo-discret">{`Collaborateur : ${connu.nomComplet}`}</p>
            )}
            {retenu === '' && (
              <label class="kalumo-champ">
                <span>Identifiant collaborateur *</span>
                <input
                  type="text"
                  autoComplete="username"
                  autoCapitalize="none"
                  readOnly={codeValide !== ''}
                  value={identifiant}
                  onInput={(e) => {
                    setIdentifiant(e.currentTarget.value);
                    setConnu(null);
                  }}
                />
              </label>
            )}
            {aMotDePasse && (
              <label class="kalumo-champ">
                <span>
                  {premierAcces
                    ? 'Mot de passe initial (remis par le Propriétaire) *'
                    : 'Mot de passe personnel *'}
                </span>
                <input
                  type="password"
                  autoComplete="current-password"
                  value={motDePasse}
                  onInput={(e) => setMotDePasse(e.currentTarget.value)}
                />
              </label>
            )}
            <ChampPin
              libelle={premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'}
              autoComplete="current-password"
              placeholder="••••••"
              valeur={pin}
              onChange={setPin}
            />
            {premierAcces && (
              <fieldset class="kalumo-premier-acces">
                <legend>Premier accès — Personnalisation obligatoire</legend>
                <label class="kalumo-champ">
                  <span>Nouveau mot de passe personnel (6+ car.) *</span>
                  <input
                    type="password"
                    autoComplete="new-password"
                    value={nouveau.mdp}
                    onInput={(e) => setNouveau((n) => ({ ...n, mdp: e.currentTarget.value }))}
                  />
                </label>
                <label class="kalumo-champ">
                  <span>Confirmer le nouveau mot de passe *</span>
                  <input
                    type="password"
                    autoComplete="new-password"
                    value={nouveau.mdp2}
                    onInput={(e) => setNouveau((n) => ({ ...n, mdp2: e.currentTarget.value }))}
                  />
                </label>
                <ChampPin
                  libelle="Nouveau PIN (6 chiffres) *"
                  autoComplete="new-password"
                  valeur={nouveau.pin}
                  onChange={pinChange('pin')}
                />
                <ChampPin
                  libelle="Confirmer le nouveau PIN *"
                  autoComplete="new-password"
                  valeur={nouveau.pin2}
                  onChange={pinChange('pin2')}
                />
              </fieldset>
            )}
            <button type="submit" class="kalumo-primaire" disabled={enCours} style={{ width: '100%' }}>
              {enCours
                ? 'Authentification sécurisée...'
                : premierAcces
                  ? "Enregistrer mes accès et ouvrir l'application"
                  : "Se connecter à l'équipe"}
            </button>
          </form>
        )}
      </div>
    </main>
  );
}
