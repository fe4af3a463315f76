// The single top-level component: start-up, the gates, the state shared by the screens, navigation
// with permission checks and the unsaved-changes guard, the back request, and the session lock timers.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { AssistantInitialisation } from '../acces/AssistantInitialisation';
import { creerProprietaire, lireComptes } from '../acces/comptes';
import { EcranConnexion } from '../acces/EcranConnexion';
import { EcranEquipe } from '../acces/EcranEquipe';
import { permissionsRole, type Compte } from '../acces/roles';
import {
  fermerSession,
  inactiviteEchue,
  LIMITE_INACTIVITE_MS,
  lireSession,
  ouvrirSession,
  PERIODE_VERIFICATION_MS,
  RAISON_ARRIERE_PLAN,
  RAISON_DEMARRAGE,
  RAISON_INACTIVITE,
  RAISON_MANUELLE,
} from '../acces/session';
import { ouvrirBaseLocale } from '../core/base';
import { catalogueModules, descripteurApplication, moduleParId } from '../core/catalogue';
import { Accueil } from './Accueil';
import {
  appliquerReglagesFormulaire,
  appliquerTheme,
  ecranEtroit,
  lireReglagesFormulaire,
  lireTheme,
  themeOppose,
  type ReglagesFormulaire,
  type Theme,
} from './apparence';
import { DialogueQuitter } from './DialogueQuitter';
import { EcranJournal } from './EcranJournal';
import { EcranModule } from './EcranModule';
import { EcranParametres } from './EcranParametres';
import { ecranAutorise, type Ecran } from './ecrans';
import { EnTete } from './EnTete';
import { CoquilleNavigation } from './navigation/CoquilleNavigation';
import { compterFichesModules } from '../espace/comptes';
import { lireStructure, sauverStructure } from './parametres';
import { routageInitial, router } from './routage';
import { completerStructure, type Structure } from './structure';

/** A page served by the main device's collaboration server carries this marker. */
function estPageCollaborateur(): boolean {
  return document.querySelector('meta[name="kalumo-wifi-host"][content="1"]') !== null;
}

const TITRES_PROVISOIRES: Partial<Record<Ecran, string>> = {
  formation: 'Formation hors ligne',
  aide: 'Aide interactive',
  apropos: 'À propos',
};

export function RacineApplication() {
  const [pret, setPret] = useState(false);
  const [erreurDemarrage, setErreurDemarrage] = useState('');
  const [modeCollaborateur] = useState(estPageCollaborateur);
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [compte, setCompte] = useState<Compte | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [raison, setRaison] = useState('');
  const [structure, setStructure] = useState<Structure>(() => completerStructure(undefined));
  const [routage, naviguer] = useReducer(router, catalogueModules[0]!.id, routageInitial);
  const { ecran, moduleId, visite } = routage;
  const [modeFormation, setModeFormation] = useState(false);
  const [comptesModules, setComptesModules] = useState<Record<string, number>>({});
  const [etroit, setEtroit] = useState(ecranEtroit);
  const [theme, setTheme] = useState<Theme>(() => lireTheme());
  const [reglages, setReglages] = useState<ReglagesFormulaire>(() =>
    lireReglagesFormulaire(undefined, etroit),
  );

  const derniereActivite = useRef(Date.now());
  const idCompte = compte?.id;
  const permissions = permissionsRole(compte?.role);

  /** Makes an account current, with its own theme and form measures. */
  function adopterCompte(c: Compte | null) {
    setCompte(c);
    setTheme(lireTheme(c?.id));
    setReglages(lireReglagesFormulaire(c?.id, ecranEtroit()));
  }

  async function compterFiches() {
    if (modeCollaborateur) return;
    setComptesModules(await compterFichesModules());
  }

  async function rechargerComptes() {
    setComptes(await lireComptes());
  }

  /* Start-up ------------------------------------------------------------------------------------- */

  useEffect(() => {
    async function demarrer() {
      if (modeCollaborateur) {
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

  /* Appearance ----------------------------------------------------------------------------------- */

  useEffect(() => appliquerTheme(theme, idCompte), [theme, idCompte]);
  useEffect(() => {
    appliquerReglagesFormulaire(reglages, idCompte, undefined, etroit);
  }, [reglages, idCompte, etroit]);
  const etroitConnu = useRef(etroit);
  useEffect(() => {
    // Crossing the narrow boundary switches to the other variant of the stored form measures.
    const mesurer = () => {
      const nouveau = ecranEtroit();
      if (nouveau === etroitConnu.current) return;
      etroitConnu.current = nouveau;
      setEtroit(nouveau);
      setReglages(lireReglagesFormulaire(idCompte, nouveau));
    };
    window.addEventListener('resize', mesurer);
    window.addEventListener('orientationchange', mesurer);
    return () => {
      window.removeEventListener('resize', mesurer);
      window.removeEventListener('orientationchange', mesurer);
    };
  }, [idCompte]);

  /* Session and locks ---------------------------------------------------------------------------- */

  function verrouiller(raisonVerrouillage: string) {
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

  // The inactivity clock restarts whenever a session opens (start-up, login, owner creation).
  useEffect(() => {
    if (!sessionOuverte) return;
    derniereActivite.current = Date.now();
    let cacheDepuis: number | null = null;
    const activite = () => {
      derniereActivite.current = Date.now();
    };
    const visibilite = () => {
      if (document.visibilityState === 'hidden') {
        cacheDepuis = Date.now();
        return;
      }
      const depuis = cacheDepuis;
      cacheDepuis = null;
      if (depuis !== null && inactiviteEchue(Date.now(), depuis, LIMITE_INACTIVITE_MS)) {
        verrouiller(RAISON_ARRIERE_PLAN);
      }
    };
    // While the page is hidden the background rule applies; the inactivity rule resumes when it shows.
    const minuterie = setInterval(() => {
      if (document.visibilityState === 'hidden') return;
      if (inactiviteEchue(Date.now(), derniereActivite.current, LIMITE_INACTIVITE_MS)) {
        verrouiller(RAISON_INACTIVITE);
      }
    }, PERIODE_VERIFICATION_MS);
    window.addEventListener('pointerdown', activite, true);
    window.addEventListener('keydown', activite, true);
    document.addEventListener('visibilitychange', visibilite);
    return () => {
      clearInterval(minuterie);
      window.removeEventListener('pointerdown', activite, true);
      window.removeEventListener('keydown', activite, true);
      document.removeEventListener('visibilitychange', visibilite);
    };
  }, [sessionOuverte]);

  async function terminerAssistant(identifiant: string, pin: string, s: Structure) {
    const proprietaire = await creerProprietaire(identifiant, pin, s);
    setComptes([proprietaire]);
    setStructure(completerStructure(s));
    ouvrirSessionDe(proprietaire);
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

  function demanderRetour() {
    if (document.querySelector('.kalumo-cal-popover')) {
      window.dispatchEvent(new Event('kalumo-back-cal'));
      return;
    }
    if (routage.enAttente) {
      naviguer({ type: 'continuer' });
      return;
    }
    if (!window.dispatchEvent(new Event('kalumo-back-module', { cancelable: true }))) return;
    naviguer({ type: 'retour' });
  }

  const retour = useRef(demanderRetour);
  retour.current = demanderRetour;
  useEffect(() => {
    const surRetour = () => retour.current();
    window.addEventListener('kalumo-back', surRetour);
    return () => window.removeEventListener('kalumo-back', surRetour);
  }, []);

  async function enregistrerStructure(s: Structure) {
    setStructure(s);
    await sauverStructure(s, compte?.identifiant ?? 'proprietaire');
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
  if (modeCollaborateur) {
    return (
      <>
        <EnTete />
        <main class="kalumo-porte">
          <p class="kalumo-carte">Rejoindre l'équipe : connexion collaborateur en préparation.</p>
        </main>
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

  function ecranCourant() {
    switch (ecran) {
      case 'accueil':
        return (
          <Accueil
            structure={structure}
            compte={compte}
            comptesModules={comptesModules}
            modeCollaborateur={modeCollaborateur}
            enLigne
            onOuvrirModule={ouvrirModule}
            onAide={() => allerVers('aide')}
          />
        );
      case 'module':
        return (
          <EcranModule
            config={moduleParId(moduleId)}
            utilisateur={compte!.identifiant}
            role={compte!.role}
            devise={structure.devise}
            structure={structure}
            modeFormation={modeFormation}
            onDirtyChange={(modifie) => naviguer({ type: 'modifie', modifie })}
            onVueChange={(vue) => naviguer({ type: 'vue', vue })}
            onEntrainerFormulaire={(id) => {
              naviguer({ type: 'selectionner', moduleId: id });
              setModeFormation(true);
            }}
            onDonneesModifiees={() => void compterFiches()}
          />
        );
      case 'parametres':
        return (
          <EcranParametres
            structure={structure}
            reglages={reglages}
            etroit={etroit}
            onStructure={setStructure}
            onEnregistrer={enregistrerStructure}
            onReglages={setReglages}
          />
        );
      case 'equipe':
        return (
          <EcranEquipe
            comptes={comptes}
            utilisateur={compte!.identifiant}
            structure={structure}
            onComptesModifies={rechargerComptes}
          />
        );
      case 'journal':
        return <EcranJournal key={visite} />;
      default:
        return (
          <section class="kalumo-ecran">
            <h2>{TITRES_PROVISOIRES[ecran]}</h2>
            <p class="kalumo-discret">Écran en préparation.</p>
          </section>
        );
    }
  }

  return (
    <>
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
        theme={theme}
        modeCollaborateur={modeCollaborateur}
        identifiant={compte.identifiant}
        permissions={permissions}
        onOuvrirModule={ouvrirModule}
        onAllerVers={allerVers}
        onTheme={() => setTheme(themeOppose)}
        onVerrouiller={() => verrouiller(RAISON_MANUELLE)}
      >
        {ecranCourant()}
      </CoquilleNavigation>
      {routage.enAttente && (
        <DialogueQuitter
          onContinuer={() => naviguer({ type: 'continuer' })}
          onQuitter={() => naviguer({ type: 'quitter' })}
        />
      )}
    </>
  );
}
