// A bare main shell for the bench page: the navigation surfaces around the module workspace, with the
// stack and the back rule, so that browser tests can drive them before the application root mounts them.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  BarreContextuelleEcran,
  BarreLaterale,
  EnTete,
  MenuModules,
  MenuPlus,
  NavigationBas,
  useClasseLargeur,
  useClavierOuvert,
  type ProprietesNavigation,
} from '../../../ui/cadre/navigation/Navigation';
import {
  barreInferieureVisible,
  depilerEmplacement,
  empilerEmplacement,
  tableEcrans,
  type Emplacement,
  type IdEcran,
} from '../../../ui/cadre/navigation/pile';
import { moduleParId } from '../../../ui/core/catalogue';
import { EspaceModule, type VueEspace } from '../../../ui/espace/EspaceModule';

export function Coquille(p: { moduleInitial: string }) {
  const classe = useClasseLargeur();
  const clavier = useClavierOuvert();
  const [lieu, setLieu] = useState<Emplacement>({ ecran: 'module', moduleId: p.moduleInitial });
  const [pile, setPile] = useState<Emplacement[]>([]);
  const [vue, setVue] = useState<VueEspace>('liste');
  const [menuModules, setMenuModules] = useState(false);
  const [menuPlus, setMenuPlus] = useState(false);
  const [repliee, setRepliee] = useState(false);
  const [theme, setTheme] = useState<'clair' | 'sombre'>('clair');

  const aller = (cible: Emplacement, reinitialiser = false) => {
    setPile(reinitialiser || cible.ecran === 'accueil' ? [] : empilerEmplacement(pile, lieu, cible));
    setLieu(cible);
    setVue('liste');
    setMenuModules(false);
    setMenuPlus(false);
  };

  const etat = useRef({ lieu, pile });
  etat.current = { lieu, pile };
  useEffect(() => {
    const retour = () => {
      if (document.querySelector('.kalumo-cal-popover')) {
        window.dispatchEvent(new Event('kalumo-back-cal'));
        return;
      }
      const { lieu: courant, pile: actuelle } = etat.current;
      if (courant.ecran === 'module') {
        const evenement = new Event('kalumo-back-module', { cancelable: true });
        if (!window.dispatchEvent(evenement)) return;
      }
      const r = depilerEmplacement(actuelle, courant);
      if (!r.precedent) return;
      setPile(r.pile);
      setLieu(r.precedent);
      setVue('liste');
    };
    window.addEventListener('kalumo-back', retour);
    return () => window.removeEventListener('kalumo-back', retour);
  }, []);

  const nav: ProprietesNavigation = {
    ecran: lieu.ecran,
    moduleId: lieu.moduleId ?? '',
    classe,
    theme,
    collaborateur: false,
    identifiant: 'banc',
    peutGererParametres: true,
    peutGererEquipe: true,
    peutVoirAudit: true,
    menuModulesOuvert: menuModules,
    menuPlusOuvert: menuPlus,
    barreRepliee: repliee,
    onOuvrirModule: (id) => aller({ ecran: 'module', moduleId: id }),
    onAllerVers: (ecran: IdEcran, reinitialiser) => aller({ ecran }, reinitialiser),
    onBasculerTheme: () => setTheme(theme === 'clair' ? 'sombre' : 'clair'),
    onVerrouiller: () => undefined,
    onMenuModules: setMenuModules,
    onMenuPlus: setMenuPlus,
    onBasculerBarre: () => setRepliee(!repliee),
  };

  return (
    <div class="kalumo-coquille" data-ecran={lieu.ecran}>
      <EnTete {...nav} />
      <MenuModules {...nav} />
      <div style={{ display: 'flex' }}>
        <BarreLaterale {...nav} />
        <main style={{ flex: 1, minWidth: 0, paddingBottom: clavier ? '12px' : '72px' }}>
          <BarreContextuelleEcran
            ecran={lieu.ecran}
            classe={classe}
            onAccueil={() => aller({ ecran: 'accueil' }, true)}
          />
          {lieu.ecran === 'module' ? (
            <EspaceModule
              config={moduleParId(lieu.moduleId)}
              utilisateur="banc"
              onVueChange={(v) => setVue(v)}
            />
          ) : (
            <h2 data-testid={`ecran-${lieu.ecran}`}>{tableEcrans[lieu.ecran].titreDefaut}</h2>
          )}
        </main>
      </div>
      <MenuPlus {...nav} />
      <NavigationBas {...nav} visible={barreInferieureVisible(lieu.ecran, vue, clavier)} />
    </div>
  );
}
