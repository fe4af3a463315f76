// The navigation surfaces of the main shell: header, "Modules" and "Plus" menus, sidebar, phone bottom
// navigation and context bar. They show what the root gives them and report the user's choices.
import { useEffect, useRef, useState } from 'preact/hooks';
import { catalogueModules, descripteurApplication } from '../../core/catalogue';
import { identiteEditeur } from '../../core/editeur';
import { ajusterTexte } from '../../commun/Icone';
import { ecranEtroit } from '../../espace/affichage';
import { classeLargeur, type ClasseLargeur } from '../apparence';
import type { Ecran } from '../ecrans';
import { icone } from '../../commun/Icone';
import { clavierOuvert, tableEcrans } from './barres';
import './navigation.css';

/** The width class of the window, followed on every resize. */
export function useClasseLargeur(): ClasseLargeur {
  const [classe, setClasse] = useState(() => classeLargeur(window.innerWidth));
  useEffect(() => {
    const suivre = () => setClasse(classeLargeur(window.innerWidth));
    window.addEventListener('resize', suivre);
    return () => window.removeEventListener('resize', suivre);
  }, []);
  return classe;
}

/**
 * Whether the on-screen keyboard is open, re-evaluated on viewport and window resizes, on focus, and
 * 40 ms after a focus is lost (a new focus within that delay cancels the check). The root element
 * carries the class "kalumo-kb-open" meanwhile.
 */
export function useClavierOuvert(): boolean {
  const [ouvert, setOuvert] = useState(false);
  useEffect(() => {
    let attente: ReturnType<typeof setTimeout> | undefined;
    const evaluer = () => {
      const visible = window.visualViewport?.height ?? window.innerHeight;
      const actif = document.activeElement as HTMLInputElement | null;
      const etat = clavierOuvert(window.innerWidth, window.innerHeight, visible, actif);
      document.documentElement.classList.toggle('kalumo-kb-open', etat);
      setOuvert(etat);
    };
    const surFocus = () => {
      clearTimeout(attente);
      evaluer();
    };
    const surPerte = () => {
      clearTimeout(attente);
      attente = setTimeout(evaluer, 40);
    };
    window.visualViewport?.addEventListener('resize', evaluer);
    window.addEventListener('resize', evaluer);
    document.addEventListener('focusin', surFocus);
    document.addEventListener('focusout', surPerte);
    return () => {
      clearTimeout(attente);
      window.visualViewport?.removeEventListener('resize', evaluer);
      window.removeEventListener('resize', evaluer);
      document.removeEventListener('focusin', surFocus);
      document.removeEventListener('focusout', surPerte);
      document.documentElement.classList.remove('kalumo-kb-open');
    };
  }, []);
  return ouvert;
}

/** A back request: the root listens to this window event and applies its ordered back rule. */
export function demanderRetour(): void {
  window.dispatchEvent(new Event('kalumo-back'));
}

export interface ProprietesNavigation {
  ecran: Ecran;
  moduleId: string;
  classe: ClasseLargeur;
  theme: 'clair' | 'sombre';
  collaborateur: boolean;
  identifiant: string;
  peutGererParametres: boolean;
  peutGererEquipe: boolean;
  peutVoirAudit: boolean;
  menuModulesOuvert: boolean;
  menuPlusOuvert: boolean;
  barreRepliee: boolean;
  onOuvrirModule: (id: string) => void;
  /** `reinitialiser` empties the stack (the dashboard entries do). */
  onAllerVers: (ecran: Ecran, reinitialiser?: boolean) => void;
  onBasculerTheme: () => void;
  onVerrouiller: () => void;
  onMenuModules: (ouvert: boolean) => void;
  onMenuPlus: (ouvert: boolean) => void;
  onBasculerBarre: () => void;
}

type Entree = {
  id: string;
  libelle: string;
  icone: string;
  actif?: boolean;
  testId?: string;
  destructif?: boolean;
  action: () => void;
};

function Entrees(p: { entrees: Entree[]; fermer: () => void }) {
  return (
    <>
      {p.entrees.map((e) => (
        <button
          key={e.id}
          type="button"
          class={`kalumo-menu-entree${e.actif ? ' actif' : ''}${e.destructif ? ' destructif' : ''}`}
          aria-current={e.actif ? 'page' : undefined}
          data-testid={e.testId}
          onClick={() => {
            p.fermer();
            e.action();
          }}
        >
          {icone(e.icone, 18)} {e.libelle}
        </button>
      ))}
    </>
  );
}

function fermerMenus(p: ProprietesNavigation) {
  return () => {
    p.onMenuModules(false);
    p.onMenuPlus(false);
  };
}

function entreesOutils(p: ProprietesNavigation, journal: string, courts: boolean): Entree[] {
  const principal = !p.collaborateur;
  const e: Entree[] = [];
  if (p.peutGererParametres && principal)
    e.push({
      id: 'parametres',
      libelle: 'Paramètres',
      icone: 'parametres',
      actif: p.ecran === 'parametres',
      testId: courts ? undefined : 'drawer-parametres',
      action: () => p.onAllerVers('parametres'),
    });
  if (p.peutGererEquipe && principal)
    e.push({
      id: 'equipe',
      libelle: 'Équipe & Wi-Fi',
      icone: 'equipe',
      actif: p.ecran === 'equipe',
      action: () => p.onAllerVers('equipe'),
    });
  if (p.peutVoirAudit && principal)
    e.push({
      id: 'journal',
      libelle: journal,
      icone: 'journal',
      actif: p.ecran === 'journal',
      action: () => p.onAllerVers('journal'),
    });
  e.push(
    {
      id: 'formation',
      libelle: 'Formation',
      icone: 'formation',
      actif: p.ecran === 'formation',
      action: () => p.onAllerVers('formation'),
    },
    {
      id: 'aide',
      libelle: courts ? 'Aide' : 'Aide interactive',
      icone: 'aide',
      actif: p.ecran === 'aide',
      action: () => p.onAllerVers('aide'),
    },
    {
      id: 'apropos',
      libelle: 'À propos',
      icone: 'info',
      actif: p.ecran === 'apropos',
      action: () => p.onAllerVers('apropos'),
    },
  );
  return e;
}

function entreeModule(p: ProprietesNavigation, m: (typeof catalogueModules)[number]): Entree {
  return {
    id: m.id,
    libelle: m.nom,
    icone: m.icone,
    actif: p.ecran === 'module' && p.moduleId === m.id,
    action: () => p.onOuvrirModule(m.id),
  };
}

/** The service's two screens: the waiters' tables and the kitchen's list. */
function entreesService(p: ProprietesNavigation, testIds: boolean): Entree[] {
  return [
    {
      id: 'service',
      libelle: 'Service',
      icone: 'facture',
      actif: p.ecran === 'service',
      action: () => p.onAllerVers('service'),
    },
    {
      id: 'cuisine',
      libelle: 'Cuisine',
      icone: 'cloche',
      actif: p.ecran === 'cuisine',
      ...(testIds ? { testId: 'nav-cuisine' } : {}),
      action: () => p.onAllerVers('cuisine'),
    },
  ];
}

function entreeAccueil(p: ProprietesNavigation): Entree {
  return {
    id: 'accueil',
    libelle: 'Tableau de bord',
    icone: 'accueil',
    actif: p.ecran === 'accueil',
    action: () => p.onAllerVers('accueil', true),
  };
}

/** The theme switch and the lock (or, on a collaborator's browser, the Wi-Fi disconnection). */
function entreesSession(p: ProprietesNavigation, libelleVerrou: string, testIdTheme?: string): Entree[] {
  return [
    {
      id: 'theme',
      libelle: p.theme === 'clair' ? 'Mode sombre' : 'Mode clair',
      icone: p.theme === 'clair' ? 'mode-sombre' : 'mode-clair',
      ...(testIdTheme ? { testId: testIdTheme } : {}),
      action: p.onBasculerTheme,
    },
    {
      id: 'verrou',
      libelle: p.collaborateur ? 'Déconnexion Wi-Fi' : libelleVerrou,
      icone: 'cadenas',
      destructif: true,
      action: p.onVerrouiller,
    },
  ];
}

export function MenuModules(p: ProprietesNavigation) {
  if (!p.menuModulesOuvert) return null;
  const fermer = fermerMenus(p);
  return (
    <nav class="kalumo-tiroir" aria-label="Menu principal" data-testid="drawer-modules">
      <h3>Navigation</h3>
      <Entrees fermer={fermer} entrees={[entreeAccueil(p)]} />
      <h3>Service</h3>
      <Entrees fermer={fermer} entrees={entreesService(p, false)} />
      <h3>Modules métier</h3>
      <Entrees fermer={fermer} entrees={catalogueModules.map((m) => entreeModule(p, m))} />
      <h3>Administration & Outils</h3>
      <Entrees fermer={fermer} entrees={entreesOutils(p, 'Journal SHA-256', false)} />
      <h3>Session & Affichage</h3>
      <Entrees fermer={fermer} entrees={entreesSession(p, 'Verrouiller la session', 'drawer-theme')} />
    </nav>
  );
}

export function MenuPlus(p: ProprietesNavigation) {
  if (!p.menuPlusOuvert) return null;
  const fermer = fermerMenus(p);
  return (
    <nav class="kalumo-tiroir plus" aria-label="Menu Plus" data-testid="drawer-plus">
      <h3>Autres modules</h3>
      <Entrees fermer={fermer} entrees={catalogueModules.slice(3).map((m) => entreeModule(p, m))} />
      <h3>Service</h3>
      <Entrees fermer={fermer} entrees={entreesService(p, true).slice(1)} />
      <h3>Administration & Outils</h3>
      <Entrees fermer={fermer} entrees={[entreeAccueil(p), ...entreesOutils(p, 'Audit SHA-256', true)]} />
      <h3>Affichage & Session</h3>
      <Entrees fermer={fermer} entrees={entreesSession(p, 'Verrouiller')} />
    </nav>
  );
}

export function EnTetePrincipal(p: ProprietesNavigation) {
  const titre = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (titre.current && ecranEtroit()) ajusterTexte(titre.current, { minPx: 10, maxPx: 16.5 });
  }, [p.classe]);
  const nom = descripteurApplication.nom;
  return (
    <header class="kalumo-entete">
      <div class="kalumo-entete-gauche">
        {p.classe === 'tablette' && p.ecran !== 'accueil' && (
          <button type="button" aria-label="Retour" data-testid="btn-retour-header" onClick={demanderRetour}>
            {icone('chevron-gauche')}
          </button>
        )}
        {p.classe !== 'bureau' && (
          <button
            type="button"
            aria-label="Menu principal"
            aria-expanded={p.menuModulesOuvert ? 'true' : 'false'}
            data-testid="bouton-menu-mobile"
            onClick={() => {
              p.onMenuPlus(false);
              p.onMenuModules(!p.menuModulesOuvert);
            }}
          >
            {icone('menu')}
            {p.classe !== 'telephone' && ' Modules'}
          </button>
        )}
        {p.classe === 'bureau' && (
          <button type="button" onClick={p.onBasculerBarre}>
            {p.barreRepliee ? 'Afficher menu' : 'Masquer menu'}
          </button>
        )}
        <img src="./favicon.svg" alt={`Logo HDR ${nom}`} data-testid="logo-app-hdr" width={28} height={28} />
        {p.classe === 'bureau' && (
          <span class="kalumo-logo-editeur">
            <img src={identiteEditeur.logo} alt={`Logo officiel ${identiteEditeur.marque}`} height={22} />
          </span>
        )}
        <h1 ref={titre} class="kalumo-entete-titre" data-testid="titre-app-header">
          {nom}
        </h1>
      </div>
      <div class="kalumo-entete-droite">
        {p.classe !== 'telephone' && (
          <button
            type="button"
            aria-label="Changer de thème"
            data-testid="bouton-theme"
            onClick={p.onBasculerTheme}
          >
            {icone(p.theme === 'clair' ? 'mode-sombre' : 'mode-clair')}
          </button>
        )}
        {p.classe !== 'telephone' && p.peutGererParametres && !p.collaborateur && (
          <button
            type="button"
            aria-label="Paramètres"
            data-testid="bouton-parametres"
            onClick={() => p.onAllerVers('parametres')}
          >
            {icone('parametres')}
          </button>
        )}
        <button
          type="button"
          aria-label={p.collaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
          title={p.collaborateur ? `Déconnexion (${p.identifiant})` : `Verrouiller (${p.identifiant})`}
          data-testid="bouton-verrouiller"
          onClick={p.onVerrouiller}
        >
          {icone('cadenas')}
        </button>
      </div>
    </header>
  );
}

export function BarreLaterale(p: ProprietesNavigation) {
  if (p.classe === 'telephone' || (p.classe === 'bureau' && p.barreRepliee)) return null;
  const principal = !p.collaborateur;
  const lien = (
    id: string,
    testId: string,
    libelle: string,
    nomIcone: string,
    actif: boolean,
    action: () => void,
    titre?: string,
  ) => (
    <button
      key={id}
      type="button"
      class={`kalumo-nav-lien${actif ? ' actif' : ''}`}
      aria-current={actif ? 'page' : undefined}
      data-testid={testId}
      title={titre}
      onClick={action}
    >
      {icone(nomIcone)}
      <span>{libelle}</span>
    </button>
  );
  return (
    <nav class={`kalumo-barre-laterale ${p.classe}`} aria-label="Navigation principale">
      {lien('accueil', 'nav-accueil', 'Accueil', 'accueil', p.ecran === 'accueil', () =>
        p.onAllerVers('accueil', true),
      )}
      {catalogueModules.map((m) =>
        lien(
          m.id,
          `nav-${m.id}`,
          p.classe === 'bureau' ? m.nom : m.nomCourt || m.nom,
          m.icone,
          p.ecran === 'module' && p.moduleId === m.id,
          () => p.onOuvrirModule(m.id),
          m.nom,
        ),
      )}
      {lien('service', 'nav-service', 'Service', 'facture', p.ecran === 'service', () =>
        p.onAllerVers('service'),
      )}
      {lien('cuisine', 'nav-cuisine', 'Cuisine', 'cloche', p.ecran === 'cuisine', () =>
        p.onAllerVers('cuisine'),
      )}
      {p.peutGererEquipe &&
        principal &&
        lien('equipe', 'nav-equipe', 'Équipe', 'equipe', p.ecran === 'equipe', () => p.onAllerVers('equipe'))}
      {p.peutVoirAudit &&
        principal &&
        lien('journal', 'nav-journal', 'Audit', 'journal', p.ecran === 'journal', () =>
          p.onAllerVers('journal'),
        )}
      {lien('formation', 'nav-formation', 'Formation', 'formation', p.ecran === 'formation', () =>
        p.onAllerVers('formation'),
      )}
      {lien('aide', 'nav-aide', 'Aide', 'aide', p.ecran === 'aide', () => p.onAllerVers('aide'))}
      {lien('apropos', 'nav-apropos', 'À propos', 'info', p.ecran === 'apropos', () =>
        p.onAllerVers('apropos'),
      )}
    </nav>
  );
}

/** Phones only; hidden by the root when the screen, the workspace's view or the keyboard says so. */
export function NavigationBas(p: ProprietesNavigation & { visible: boolean }) {
  if (p.classe !== 'telephone' || !p.visible) return null;
  return (
    <nav class="kalumo-navigation-bas" aria-label="Navigation mobile" data-testid="barre-navigation-bas">
      {catalogueModules.slice(0, 3).map((m) => {
        const actif = p.ecran === 'module' && p.moduleId === m.id;
        return (
          <button
            key={m.id}
            type="button"
            class={actif ? 'actif' : ''}
            aria-current={actif ? 'page' : undefined}
            onClick={() => {
              fermerMenus(p)();
              p.onOuvrirModule(m.id);
            }}
          >
            {icone(m.icone)}
            <span>{m.nomCourt || m.nom}</span>
          </button>
        );
      })}
      <button
        type="button"
        class={p.ecran === 'service' ? 'actif' : ''}
        aria-current={p.ecran === 'service' ? 'page' : undefined}
        data-testid="nav-service"
        onClick={() => {
          fermerMenus(p)();
          p.onAllerVers('service');
        }}
      >
        {icone('facture')}
        <span>Service</span>
      </button>
      <button
        type="button"
        class={p.menuPlusOuvert ? 'actif' : ''}
        data-testid="btn-nav-plus"
        aria-expanded={p.menuPlusOuvert ? 'true' : 'false'}
        onClick={() => {
          p.onMenuModules(false);
          p.onMenuPlus(!p.menuPlusOuvert);
        }}
      >
        {icone('bouton-plus')}
        <span>Plus</span>
      </button>
    </nav>
  );
}

/** Phones only, on secondary screens: back, the screen's title, and the way home. */
export function BarreContextuelleEcran(p: { ecran: Ecran; classe: ClasseLargeur; onAccueil: () => void }) {
  const entree = tableEcrans[p.ecran];
  if (p.classe !== 'telephone' || !entree.afficherBarreContextuelle) return null;
  return (
    <div class="kalumo-barre-contextuelle" data-testid="barre-contextuelle-ecran">
      <button type="button" data-testid="btn-retour-contextuel" onClick={demanderRetour}>
        {icone('chevron-gauche', 18)} Retour
      </button>
      <strong>{entree.titreDefaut}</strong>
      {entree.afficherBoutonAccueil ? (
        <button type="button" data-testid="btn-accueil-contextuel" onClick={p.onAccueil}>
          {icone('accueil', 18)} Accueil
        </button>
      ) : (
        <span style={{ width: '56px' }} />
      )}
    </div>
  );
}
