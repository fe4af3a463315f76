// Team screen: Wi-Fi sharing, create a collaborator and invite it, list the accounts, revoke or
// restore access, check an invitation code, exchange synchronisation packages.
import { useState } from 'preact/hooks';
import { executer, type Auteur } from '../core/operations';
import { CHOIX_ROLES, libelleRole, type Compte, type RoleCollaborateur } from '../core/roles';
import { paysParCode, type Structure } from '../core/structure';
import { BlocInvitation } from '../collaboration/BlocInvitation';
import { CartePartage } from '../collaboration/CartePartage';
import type { Conflit } from '../collaboration/fusion';
import { PaquetsSync } from '../collaboration/PaquetsSync';
import type { Partage } from '../collaboration/usePartage';
import { messageActivation, preparerCollaborateur } from '../acces/comptes';
import { garderChiffresPin } from '../acces/regles';
import { laisserAfficher } from '../acces/secret';
import '../acces/acces.css';

interface Props {
  comptes: readonly Compte[];
  /** The current account: the operations check its role and journal its identifier. */
  auteur: Auteur;
  structure: Structure;
  onComptesModifies: () => Promise<void>;
  partage: Partage;
  onConflits: (conflits: Conflit[]) => void;
  onDonneesModifiees: () => void;
}

const VIDE = { nomComplet: '', identifiant: '', motDePasse: '', pin: '', confirmationPin: '' };

export function EcranEquipe({
  comptes,
  auteur,
  structure,
  onComptesModifies,
  partage,
  onConflits,
  onDonneesModifiees,
}: Props) {
  const [saisie, setSaisie] = useState(VIDE);
  const [role, setRole] = useState<RoleCollaborateur>('operateur');
  const [telephone, setTelephone] = useState(() => `${paysParCode(structure.paysCode).indicatif} `);
  const [nomWifi, setNomWifi] = useState('Wi-Fi Équipe');
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);

  const changer = (cle: keyof typeof VIDE) => (e: Event) => {
    const champ = e.currentTarget as HTMLInputElement;
    const pin = cle === 'pin' || cle === 'confirmationPin';
    const valeur = pin ? garderChiffresPin(champ.value) : champ.value;
    if (pin) champ.value = valeur;
    setSaisie((s) => ({ ...s, [cle]: valeur }));
  };

  async function creer(e: Event) {
    e.preventDefault();
    if (enCours) return;
    setEnCours(true);
    setMessage('Création sécurisée du compte…');
    await laisserAfficher();
    const prepare = await preparerCollaborateur({ ...saisie, role, telephone }, comptes);
    const r = prepare.ok ? await executer(prepare.valeur, auteur) : prepare;
    if (!r.ok) {
      setEnCours(false);
      setMessage(r.message);
      return;
    }
    setSaisie(VIDE);
    await onComptesModifies();
    const invitation = await partage.inviter(r.valeur);
    setMessage(
      invitation.ok
        ? `Collaborateur créé (premier accès protégé). Invitation ${invitation.valeur.code} valable 15 minutes prête.`
        : `Collaborateur créé, mais l'invitation n'a pas pu être préparée : ${invitation.message}`,
    );
    setEnCours(false);
  }

  async function basculer(compte: Compte) {
    const r = await executer({ type: 'compte.activer', id: compte.id, actif: !compte.actif }, auteur);
    if (!r.ok) {
      setMessage(r.message);
      return;
    }
    await onComptesModifies();
    setMessage(messageActivation(r.valeur));
    await partage.synchroniser(true);
  }

  async function inviter(compte: Compte) {
    const invitation = await partage.inviter(compte);
    setMessage(
      invitation.ok
        ? `Nouvelle invitation 15 minutes générée pour ${compte.nom_complet} : code ${invitation.valeur.code}.`
        : `Impossible de créer l'invitation : ${invitation.message}`,
    );
  }

  return (
    <section class="kalumo-ecran" aria-labelledby="titre-equipe">
      <h2 id="titre-equipe">Équipe & Wi-Fi local</h2>
      {message && (
        <div class="kalumo-message" role="status" data-testid="message-equipe">
          <span>{message}</span>
          <button type="button" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
      <CartePartage partage={partage} onMessage={setMessage} />
      <form class="kalumo-carte" onSubmit={creer} aria-busy={enCours}>
        <h3>Créer un collaborateur & générer son invitation (15 min)</h3>
        <div class="kalumo-formulaire-equipe">
          <label class="kalumo-champ">
            <span>Nom complet *</span>
            <input type="text" value={saisie.nomComplet} onInput={changer('nomComplet')} />
          </label>
          <label class="kalumo-champ">
            <span>Identifiant *</span>
            <input
              type="text"
              autoComplete="off"
              value={saisie.identifiant}
              onInput={changer('identifiant')}
            />
          </label>
          <label class="kalumo-champ">
            <span>Mot de passe *</span>
            <input
              type="password"
              autoComplete="new-password"
              placeholder="6 caractères min."
              value={saisie.motDePasse}
              onInput={changer('motDePasse')}
            />
          </label>
          <label class="kalumo-champ">
            <span>PIN (6 chiffres) *</span>
            <input
              type="password"
              inputMode="numeric"
              autoComplete="new-password"
              maxLength={6}
              value={saisie.pin}
              onInput={changer('pin')}
            />
          </label>
          <label class="kalumo-champ">
            <span>Confirmer le PIN *</span>
            <input
              type="password"
              inputMode="numeric"
              autoComplete="new-password"
              maxLength={6}
              value={saisie.confirmationPin}
              onInput={changer('confirmationPin')}
            />
          </label>
          <label class="kalumo-champ">
            <span>Rôle</span>
            <select value={role} onChange={(e) => setRole(e.currentTarget.value as RoleCollaborateur)}>
              {CHOIX_ROLES.map((r) => (
                <option key={r.valeur} value={r.valeur}>
                  {r.libelle}
                </option>
              ))}
            </select>
          </label>
          <label class="kalumo-champ">
            <span>N° WhatsApp</span>
            <input type="tel" value={telephone} onInput={(e) => setTelephone(e.currentTarget.value)} />
          </label>
          <label class="kalumo-champ">
            <span>Nom Wi-Fi</span>
            <input type="text" value={nomWifi} onInput={(e) => setNomWifi(e.currentTarget.value)} />
          </label>
        </div>
        <button type="submit" class="kalumo-primaire" disabled={enCours}>
          {enCours ? 'Création sécurisée…' : 'Créer collaborateur & invitation 15 min'}
        </button>
      </form>
      <div class="kalumo-carte kalumo-defilement">
        <table class="kalumo-table" data-testid="table-comptes">
          <thead>
            <tr>
              <th>Identifiant</th>
              <th>Nom</th>
              <th>Rôle</th>
              <th>Premier accès</th>
              <th>Statut</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {comptes.map((c) => {
              const maitre = c.role === 'proprietaire';
              return (
                <tr key={c.id}>
                  <td>{c.identifiant}</td>
                  <td>{c.nom_complet}</td>
                  <td>{libelleRole(c.role)}</td>
                  <td>
                    {maitre ? (
                      '—'
                    ) : c.premier_acces ? (
                      <span class="kalumo-badge kalumo-badge-orange">À personnaliser</span>
                    ) : (
                      <span class="kalumo-badge kalumo-badge-vert">Personnalisé</span>
                    )}
                  </td>
                  <td>
                    {c.actif ? (
                      <span class="kalumo-badge kalumo-badge-vert">Actif</span>
                    ) : (
                      <span class="kalumo-badge kalumo-badge-rouge">Révoqué</span>
                    )}
                  </td>
                  <td>
                    {maitre ? (
                      'Maître'
                    ) : c.actif ? (
                      <span class="kalumo-actions-compte">
                        <button type="button" onClick={() => void inviter(c)}>
                          Inviter (15 min)
                        </button>
                        <button type="button" class="kalumo-destructif" onClick={() => void basculer(c)}>
                          Révoquer
                        </button>
                      </span>
                    ) : (
                      <button type="button" onClick={() => void basculer(c)}>
                        Réactiver
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <BlocInvitation
        invitation={partage.invitation}
        nomReseau={nomWifi}
        nomProprietaire={
          comptes.find((c) => c.identifiant === auteur.identifiant)?.nom_complet ?? auteur.identifiant
        }
        onVerifier={partage.verifierCode}
        onMessage={setMessage}
      />
      <PaquetsSync
        auteur={auteur}
        onMessage={setMessage}
        onConflits={onConflits}
        onDonneesModifiees={onDonneesModifiees}
      />
    </section>
  );
}
