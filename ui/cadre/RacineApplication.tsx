// The single top-level component: start-up, the gates, the state shared by the screens, navigation
// with permission checks and the unsaved-changes guard, and the back request. The appearance lives in
// `useApparence`, the automatic locks in `useVerrouillage`, the screens in `EcranCourant`.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { AssistantInitialisation } from '../acces/AssistantInitialisation';
import { preparerProprietaire } from '../acces/comptes';
import { EcranConnexion } from '../acces/EcranConnexion';
import { permissionsRole, type Compte } from '../core/roles';
import {
  fermerSession,
  lireSession,
  MESSAGES_DECONNEXION,
  ouvrirSession,
  RAISON_DECONNEXION_MANUELLE,
  RAISON_DEMARRAGE,
  RAISON_MANUELLE,
} from '../acces/session';
import { BandeauWifi } from '../collaboration/BandeauWifi';
import { detecterCollaboration, type InfoCollaboration } from '../collaboration/client';
import { DialogueConflits } from '../collaboration/DialogueConflits';
import { EcranRejoindre } from '../collaboration/EcranRejoindre';
import { useCollaborateur } from '../collaboration/useCollaborateur';
import { ajouterConflits, type ChoixConflit, type Conflit } from '../collaboration/fusion';
import { resoudreConflitLocal } from '../collaboration/paquets';
import { usePartage } from '../collaboration/usePartage';
import { compterFichesModules, lireComptes, lireStructure, ouvrirBaseLocale } from '../core/lectures';
import { executer, type Auteur } from '../core/operations';
import type { Resultat } from '../core/resultat';
import { traiterRetour } from '../core/retour';
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import { themeOppose } from './apparence';
import { DialogueQuitter } from './DialogueQuitter';
import { DialogueSauvegarde, type EtatDialogueSauvegarde } from './DialogueSauvegarde';
import { EcranCourant } from './EcranCourant';
import { ecranAutorise, type Ecran } from './ecrans';
import { EnTete } from './EnTete';
import { CoquilleNavigation } from './navigation/CoquilleNavigation';
import { routageInitial, router } from './routage';
import { completerStructure, type Structure } from '../core/structure';
import { useApparence } from './useApparence';
import { useVerrouillage } from './useVerrouillage';
import { FileImpression } from '../impression/FileImpression';

export function RacineApplication() {
  const [pret, setPret] = useState(false);
  const [erreurDemarrage, setErreurDemarrage] = useState('');
  const [infoCollaboration, setInfoCollaboration] = useState<InfoCollaboration>({ estSecondaire: false });
  const modeCollaborateur = infoCollaboration.estSecondaire;
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [compte, setCompte] = useState<Compte | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [raison, setRaison] = useState('');
  const [structure, setStructure] = useState<Structure>(() => completerStructure(undefined));
  const [routage, naviguer] = useReducer(router, catalogueModules[0]!.id, routageInitial);
  const { ecran, moduleId, visite } = routage;
  const [modeFormation, setModeFormation] = useState(false);
  const [comptesModules, setComptesModules] = useState<Record<string, number>>({});
  const [dialogueSauvegarde, setDialogueSauvegarde] = useState<EtatDialogueSauvegarde | null>(null);
  const sauvegardeOccupee = useRef(false);
  const [annonce, setAnnonce] = useState<{ texte: string; numero: number } | null>(null);
  const idCompte = compte?.id;
  const apparence = useApparence(idCompte);
  const permissions = permissionsRole(compte?.role);
  const [conflits, setConflits] = useState<Conflit[]>([]);
  const [arrivees, setArrivees] = useState(0);
  const [messageConflit, setMessageConflit] = useState('');
  const collaborateur = useCollaborateur({
    actif: modeCollaborateur,
    onConflits: (nouveaux) => setConflits((liste) => [...liste, ...nouveaux]),
  });
  const partage = usePartage({
    auteur: { identifiant: compte?.identifiant ?? '', role: compte?.role ?? '' },
    onFichesAppliquees: () => {
      setArrivees((n) => n + 1);
      void compterFiches();
    },
    onComptesModifies: rechargerComptes,
    onConflits: (nouveaux) => setConflits((liste) => ajouterConflits(liste, nouveaux)),
  });

  /** Makes an account current, with its own theme and form measures. */
  function adopterCompte(c: Compte | null) {
    setCompte(c);
    apparence.adopter(c?.id);
  }

  async function compterFiches() {
    if (modeCollaborateur) return;
    setComptesModules(await compterFichesModules());
  }

  // A collaborator's counts and account come from the main device's records and answers.
  useEffect(() => {
    if (!modeCollaborateur) return;
    setComptesModules(
      Object.fromEntries(
        catalogueModules.map((m) => [
          m.id,
          (collaborateur.tables[m.table] ?? []).filter((f) => f.est_formation !== true).length,
        ]),
      ),
    );
  }, [modeCollaborateur, collaborateur.tables]);
  useEffect(() => {
    if (!modeCollaborateur) return;
    adopterCompte(collaborateur.compte);
    if (collaborateur.structure) setStructure(completerStructure(collaborateur.structure));
  }, [modeCollaborateur, collaborateur.compte, collaborateur.structure]);

  async function rechargerComptes() {
    setComptes(await lireComptes());
  }

  /* Start-up ------------------------------------------------------------------------------------- */

  useEffect(() => {
    async function demarrer() {
      const info = await detecterCollaboration();
      if (info.estSecondaire) {
        setInfoCollaboration(info);
        setPret(true);
        return;
      }
      await ouvrirBaseLocale();
      const tous = await lireComptes();
      setComptes(tous);
      if (tous.length > 0) {
        const ouvert = tous.find((c) => c.id === lireSession() && c.actif);
        if (ouvert) {
          adopterCompte(ouvert);
        } else {
          adopterCompte(tous[0]!);
          setRaison(RAISON_DEMARRAGE);
          setVerrouille(true);
        }
      }
      setStructure((await lireStructure()).structure);
      await compterFiches();
      setPret(true);
    }
    demarrer().catch((e: unknown) => setErreurDemarrage(String(e)));
  }, []);

  /* Session and locks ---------------------------------------------------------------------------- */

  function verrouiller(raisonVerrouillage: string) {
    if (modeCollaborateur) {
      void collaborateur.deconnecter(MESSAGES_DECONNEXION[raisonVerrouillage] ?? RAISON_DECONNEXION_MANUELLE);
      naviguer({ type: 'ecran', ecran: 'accueil', reinitialiser: true });
      return;
    }
    fermerSession();
    setRaison(raisonVerrouillage);
    setVerrouille(true);
    naviguer({ type: 'continuer' });
  }

  function ouvrirSessionDe(c: Compte) {
    ouvrirSession(c.id);
    adopterCompte(c);
    setVerrouille(false);
    setRaison('');
    naviguer({ type: 'session' });
  }

  const sessionOuverte = pret && !modeCollaborateur && compte !== null && !verrouille;
  const sessionWifi =
    pret && modeCollaborateur && collaborateur.jeton !== '' && collaborateur.compte !== null;

  useVerrouillage(sessionOuverte || sessionWifi, verrouiller, sessionWifi);

  async function terminerAssistant(
    identifiant: string,
    pin: string,
    s: Structure,
  ): Promise<Resultat<Compte>> {
    const prepare = await preparerProprietaire(identifiant, pin, s);
    if (!prepare.ok) return prepare;
    const r = await executer(prepare.valeur, { identifiant, role: 'proprietaire' });
    if (!r.ok) return r;
    setComptes([r.valeur]);
    setStructure(completerStructure(s));
    ouvrirSessionDe(r.valeur);
    return r;
  }

  /* Navigation ----------------------------------------------------------------------------------- */

  function ouvrirModule(id: string) {
    naviguer({ type: 'module', moduleId: id });
  }

  function allerVers(cible: Ecran, reinitialiser = false) {
    if (!ecranAutorise(cible, permissions, modeCollaborateur)) return;
    naviguer({ type: 'ecran', ecran: cible, reinitialiser });
  }

  // Every change of screen starts at the top and reloads what that screen shows.
  useEffect(() => {
    if (visite === 0) return;
    window.scrollTo?.(0, 0);
    if (ecran === 'accueil') void compterFiches();
    if (ecran === 'equipe') void rechargerComptes();
  }, [visite]);

  // The back request, in order: the unsaved-changes dialog, the backup dialog, then whatever the
  // open screen registered (calendar, dialogs, record form…), then the previous location.
  function demanderRetour() {
    if (routage.enAttente) {
      naviguer({ type: 'continuer' });
      return;
    }
    if (dialogueSauvegarde) {
      if (!sauvegardeOccupee.current) setDialogueSauvegarde(null);
      return;
    }
    if (traiterRetour()) return;
    naviguer({ type: 'retour' });
  }

  const retour = useRef(demanderRetour);
  retour.current = demanderRetour;
  useEffect(() => {
    const surRetour = () => retour.current();
    window.addEventListener('kalumo-back', surRetour);
    // The browser's (and a phone's) back button is the back request. The first entry of the
    // application is kept under one of ours, so that a back never leaves for the page before.
    history.replaceState({ kalumo: 'base' }, '');
    history.pushState({ kalumo: 'ecran' }, '');
    const surHistorique = (e: PopStateEvent) => {
      if ((e.state as { kalumo?: string } | null)?.kalumo === 'base')
        history.pushState({ kalumo: 'ecran' }, '');
      retour.current();
    };
    window.addEventListener('popstate', surHistorique);
    return () => {
      window.removeEventListener('kalumo-back', surRetour);
      window.removeEventListener('popstate', surHistorique);
    };
  }, []);

  // Each change of screen is an entry of the browser's history.
  useEffect(() => {
    if (visite > 0) history.pushState({ kalumo: 'ecran' }, '');
  }, [visite]);

  /** The current account as the author of the operations it asks for. */
  const auteur: Auteur = { identifiant: compte?.identifiant ?? '', role: compte?.role ?? '' };

  async function enregistrerStructure(s: Structure): Promise<Resultat<Structure>> {
    setStructure(s);
    const r = await executer({ type: 'structure.enregistrer', structure: s }, auteur);
    if (r.ok) void partage.synchroniser();
    return r;
  }

  /** Records changed here: recount, and let the collaborators see it at once. */
  function donneesModifiees() {
    void compterFiches();
    void partage.synchroniser();
  }

  async function resoudreConflit(conflit: Conflit, choix: ChoixConflit) {
    if (modeCollaborateur) {
      await collaborateur.resoudre(conflit, choix);
      setConflits((liste) => liste.slice(1));
      return;
    }
    const r = await resoudreConflitLocal(conflit, choix, auteur);
    setMessageConflit(r.ok ? r.valeur : r.message);
    if (!r.ok) return;
    setConflits((liste) => liste.slice(1));
    donneesModifiees();
  }

  function annoncer(texte: string) {
    setDialogueSauvegarde(null);
    setAnnonce((a) => ({ texte, numero: (a?.numero ?? 0) + 1 }));
  }

  /* Gates ---------------------------------------------------------------------------------------- */

  if (erreurDemarrage) {
    return (
      <p class="kalumo-chargement kalumo-erreur" role="alert">
        {`Impossible de démarrer ${descripteurApplication.nom} : ${erreurDemarrage}`}
      </p>
    );
  }
  if (!pret) return <p class="kalumo-chargement">Chargement de KALUMO Sobalo...</p>;
  if (modeCollaborateur && !sessionWifi) {
    if (collaborateur.jeton !== '') return <p class="kalumo-chargement">Connexion à l'appareil maître...</p>;
    return (
      <>
        <EnTete />
        <EcranRejoindre
          structureNom={infoCollaboration.structure_nom}
          inviteParam={infoCollaboration.inviteParam ?? ''}
          messageInitial={collaborateur.messageRejoindre}
          onConnecte={(jeton, c, s) => {
            collaborateur.connecte(jeton, c, s);
            naviguer({ type: 'ecran', ecran: 'accueil', reinitialiser: true });
          }}
        />
      </>
    );
  }
  if (!compte) {
    return (
      <>
        <EnTete />
        <AssistantInitialisation onTerminer={terminerAssistant} />
      </>
    );
  }
  if (verrouille) {
    return (
      <>
        <EnTete />
        <EcranConnexion comptes={comptes} raisonVerrouillage={raison} onConnecte={ouvrirSessionDe} />
      </>
    );
  }

  /* Main shell ----------------------------------------------------------------------------------- */

  return (
    <>
      {modeCollaborateur && (
        <BandeauWifi collaborateur={collaborateur} onDeconnecter={() => verrouiller(RAISON_MANUELLE)} />
      )}
      {modeFormation && (
        <div class="kalumo-bandeau-formation kalumo-no-print">
          <strong>Mode formation — Données fictives isolées</strong>
          <button type="button" onClick={() => setModeFormation(false)}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <CoquilleNavigation
        ecran={ecran}
        moduleId={moduleId}
        vue={routage.vue}
        theme={apparence.theme}
        modeCollaborateur={modeCollaborateur}
        identifiant={compte.identifiant}
        permissions={permissions}
        onOuvrirModule={ouvrirModule}
        onAllerVers={allerVers}
        onTheme={() => apparence.setTheme(themeOppose)}
        onVerrouiller={() => verrouiller(RAISON_MANUELLE)}
      >
        <EcranCourant
          ecran={ecran}
          moduleId={moduleId}
          visite={visite}
          compte={compte}
          auteur={auteur}
          comptes={comptes}
          structure={structure}
          comptesModules={comptesModules}
          modeCollaborateur={modeCollaborateur}
          enLigne={!modeCollaborateur || collaborateur.enLigne}
          modeFormation={modeFormation}
          reglages={apparence.reglages}
          etroit={apparence.etroit}
          naviguer={naviguer}
          onOuvrirModule={ouvrirModule}
          onAllerVers={allerVers}
          onModeFormation={setModeFormation}
          onDonneesModifiees={donneesModifiees}
          onStructure={setStructure}
          onEnregistrerStructure={enregistrerStructure}
          onReglages={apparence.setReglages}
          onComptesModifies={rechargerComptes}
          sauvegarde={{
            auteur,
            annonce,
            onExporter: () => setDialogueSauvegarde({ mode: 'export' }),
            onRestaurer: (fichier) => setDialogueSauvegarde({ mode: 'restauration', fichier }),
            onDonneesModifiees: donneesModifiees,
          }}
          onChargerExemples={
            permissions.peutEcrire && !modeCollaborateur
              ? async () => {
                  const r = await executer({ type: 'exemples.generer' }, auteur);
                  donneesModifiees();
                  return r.ok ? '' : r.message;
                }
              : undefined
          }
          partage={partage}
          onConflits={(nouveaux) => setConflits((liste) => [...liste, ...nouveaux])}
          tablesExternes={modeCollaborateur ? collaborateur.tables : undefined}
          onMutationExterne={modeCollaborateur ? collaborateur.envoyerMutation : undefined}
          arrivees={arrivees}
        />
      </CoquilleNavigation>
      {!modeCollaborateur && <FileImpression />}
      {dialogueSauvegarde && (
        <DialogueSauvegarde
          etat={dialogueSauvegarde}
          structure={structure}
          auteur={auteur}
          onFermer={() => setDialogueSauvegarde(null)}
          onOccupe={(occupe) => (sauvegardeOccupee.current = occupe)}
          onExporte={annoncer}
          onRestaure={(bilan) => {
            if (bilan.structure) setStructure(completerStructure(bilan.structure));
            donneesModifiees();
            annoncer(
              `Sauvegarde restaurée : ${bilan.tablesRestaurees} module(s), ${bilan.lignesRestaurees} fiche(s).`,
            );
          }}
        />
      )}
      {messageConflit && conflits.length === 0 && (
        <div class="kalumo-message kalumo-message-flottant" role="status" data-testid="message-conflit">
          <span>{messageConflit}</span>
          <button type="button" onClick={() => setMessageConflit('')}>
            Fermer
          </button>
        </div>
      )}
      {conflits.length > 0 && (
        <DialogueConflits conflits={conflits} onResoudre={resoudreConflit} onFermer={() => setConflits([])} />
      )}
      {routage.enAttente && (
        <DialogueQuitter
          onContinuer={() => naviguer({ type: 'continuer' })}
          onQuitter={() => naviguer({ type: 'quitter' })}
        />
      )}
    </>
  );
}
