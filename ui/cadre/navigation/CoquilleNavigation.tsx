// The main shell's navigation around the current screen: header, "Modules" and "Plus" menus, sidebar,
// context bar and phone bottom navigation. The menus' and sidebar's state lives here; the root keeps
// the location and carries out every navigation (with its guard).
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { inscrireRetour } from '../../core/retour';
import type { PermissionsRole } from '../../core/roles';
import type { Theme } from '../apparence';
import type { Ecran } from '../ecrans';
import { barreInferieureVisible } from './barres';
import {
  BarreContextuelleEcran,
  BarreLaterale,
  EnTetePrincipal,
  MenuModules,
  MenuPlus,
  NavigationBas,
  useClasseLargeur,
  useClavierOuvert,
  type ProprietesNavigation,
} from './Navigation';

export interface ProprietesCoquille {
  ecran: Ecran;
  moduleId: string;
  /** The workspace's view on the module screen: the bottom navigation shows with the list only. */
  vue: string;
  theme: Theme;
  modeCollaborateur: boolean;
  identifiant: string;
  permissions: PermissionsRole;
  onOuvrirModule: (id: string) => void;
  onAllerVers: (ecran: Ecran, reinitialiser?: boolean) => void;
  onTheme: () => void;
  onVerrouiller: () => void;
  children: ComponentChildren;
}

export function CoquilleNavigation(p: ProprietesCoquille) {
  const classe = useClasseLargeur();
  const clavier = useClavierOuvert();
  const [menuModules, setMenuModules] = useState(false);
  const [menuPlus, setMenuPlus] = useState(false);
  const [repliee, setRepliee] = useState(false);
  const fermerMenus = () => {
    setMenuModules(false);
    setMenuPlus(false);
  };
  const nav: ProprietesNavigation = {
    ecran: p.ecran,
    moduleId: p.moduleId,
    classe,
    theme: p.theme,
    collaborateur: p.modeCollaborateur,
    identifiant: p.identifiant,
    peutGererParametres: p.permissions.peutGererParametres,
    peutGererEquipe: p.permissions.peutGererEquipe,
    peutVoirAudit: p.permissions.peutVoirAudit,
    menuModulesOuvert: menuModules,
    menuPlusOuvert: menuPlus,
    barreRepliee: repliee,
    onOuvrirModule: (id) => {
      fermerMenus();
      p.onOuvrirModule(id);
    },
    onAllerVers: (ecran, reinitialiser) => {
      fermerMenus();
      p.onAllerVers(ecran, reinitialiser);
    },
    onBasculerTheme: p.onTheme,
    onVerrouiller: () => {
      fermerMenus();
      p.onVerrouiller();
    },
    onMenuModules: (ouvert) => {
      setMenuModules(ouvert);
      if (ouvert) setMenuPlus(false);
    },
    onMenuPlus: (ouvert) => {
      setMenuPlus(ouvert);
      if (ouvert) setMenuModules(false);
    },
    onBasculerBarre: () => setRepliee(!repliee),
  };
  const tiroirOuvert = menuModules || menuPlus;
  // An open drawer is the first thing a back closes; Escape closes it too. Registered as the drawer
  // appears, so that a key pressed at once is not missed.
  useLayoutEffect(() => {
    if (!tiroirOuvert) return;
    const retirer = inscrireRetour(() => {
      fermerMenus();
      return true;
    });
    const surTouche = (e: KeyboardEvent) => {
      if (e.key === 'Escape') fermerMenus();
    };
    window.addEventListener('keydown', surTouche);
    return () => {
      retirer();
      window.removeEventListener('keydown', surTouche);
    };
  }, [tiroirOuvert]);
  const barreBas = barreInferieureVisible(p.ecran, p.vue, clavier);
  return (
    <div class={`kalumo-coquille ${classe}`}>
      <EnTetePrincipal {...nav} />
      {tiroirOuvert && (
        <div
          class="kalumo-voile-tiroir"
          data-testid="voile-tiroir"
          aria-hidden="true"
          onClick={fermerMenus}
        />
      )}
      <MenuModules {...nav} />
      <div class="kalumo-coquille-corps">
        <BarreLaterale {...nav} />
        <main class={`kalumo-coquille-ecran${classe === 'telephone' && barreBas ? ' avec-barre-bas' : ''}`}>
          <BarreContextuelleEcran
            ecran={p.ecran}
            classe={classe}
            onAccueil={() => nav.onAllerVers('accueil', true)}
          />
          {p.children}
        </main>
      </div>
      <MenuPlus {...nav} />
      <NavigationBas {...nav} visible={barreBas} />
    </div>
  );
}
