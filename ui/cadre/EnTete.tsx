// A plain header and navigation row: dashboard, modules, management screens, theme and lock. The
// full menus (drawers, sidebar, bottom bar) replace the navigation row.
import type { PermissionsRole } from '../acces/roles';
import { catalogueModules, descripteurApplication } from '../core/catalogue';
import type { Theme } from './apparence';
import type { Ecran } from './ecrans';
import { icone } from './icone';

interface PropsEnTete {
  /** Without a session (gates) the header shows only the logo and the title. */
  session?: {
    identifiant: string;
    theme: Theme;
    permissions: PermissionsRole;
    modeCollaborateur: boolean;
    ecran: Ecran;
    moduleId: string;
    onTheme: () => void;
    onAllerVers: (ecran: Ecran, reinitialiser?: boolean) => void;
    onOuvrirModule: (id: string) => void;
    onVerrouiller: () => void;
  };
}

export function EnTete({ session }: PropsEnTete) {
  return (
    <>
      <header class="kalumo-entete">
        {session && session.ecran !== 'accueil' && (
          <button
            type="button"
            class="kalumo-tablet-only"
            aria-label="Retour"
            data-testid="btn-retour-header"
            onClick={() => window.dispatchEvent(new Event('kalumo-back'))}
          >
            {icone('chevron-gauche')}
          </button>
        )}
        <img
          src="./favicon.svg"
          class="kalumo-logo"
          alt={`Logo HDR ${descripteurApplication.nom}`}
          data-testid="logo-app-hdr"
        />
        <h1 data-testid="titre-app-header">{descripteurApplication.nom}</h1>
        {session && (
          <div class="kalumo-entete-actions">
            <button
              type="button"
              class="kalumo-hide-phone"
              aria-label="Changer de thème"
              title="Changer de thème"
              data-testid="bouton-theme"
              onClick={session.onTheme}
            >
              {icone(session.theme === 'clair' ? 'mode-sombre' : 'mode-clair')}
            </button>
            {session.permissions.peutGererParametres && !session.modeCollaborateur && (
              <button
                type="button"
                class="kalumo-hide-phone"
                aria-label="Paramètres"
                title="Paramètres"
                data-testid="bouton-parametres"
                onClick={() => session.onAllerVers('parametres')}
              >
                {icone('parametres')}
              </button>
            )}
            <button
              type="button"
              aria-label={
                session.modeCollaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'
              }
              title={
                session.modeCollaborateur
                  ? `Déconnexion (${session.identifiant})`
                  : `Verrouiller (${session.identifiant})`
              }
              data-testid="bouton-verrouiller"
              onClick={session.onVerrouiller}
            >
              {icone('cadenas')}
            </button>
          </div>
        )}
      </header>
      {session && <NavigationSimple {...session} />}
    </>
  );
}

function NavigationSimple(s: NonNullable<PropsEnTete['session']>) {
  const actif = (ecran: Ecran, moduleId?: string) =>
    s.ecran === ecran && (moduleId === undefined || s.moduleId === moduleId) ? 'page' : undefined;
  const gestion = !s.modeCollaborateur;
  return (
    <nav class="kalumo-navigation-simple" aria-label="Menu principal">
      <button type="button" aria-current={actif('accueil')} onClick={() => s.onAllerVers('accueil', true)}>
        {icone('accueil')} Tableau de bord
      </button>
      {catalogueModules.map((m) => (
        <button
          key={m.id}
          type="button"
          aria-current={actif('module', m.id)}
          onClick={() => s.onOuvrirModule(m.id)}
        >
          {icone(m.icone)} {m.nomCourt}
        </button>
      ))}
      {gestion && s.permissions.peutGererParametres && (
        <button
          type="button"
          aria-current={actif('parametres')}
          data-testid="nav-parametres"
          onClick={() => s.onAllerVers('parametres')}
        >
          {icone('parametres')} Paramètres
        </button>
      )}
      {gestion && s.permissions.peutGererEquipe && (
        <button
          type="button"
          aria-current={actif('equipe')}
          data-testid="nav-equipe"
          onClick={() => s.onAllerVers('equipe')}
        >
          {icone('equipe')} Équipe & Wi-Fi
        </button>
      )}
      {gestion && s.permissions.peutVoirAudit && (
        <button
          type="button"
          aria-current={actif('journal')}
          data-testid="nav-journal"
          onClick={() => s.onAllerVers('journal')}
        >
          {icone('journal')} Journal SHA-256
        </button>
      )}
      <button type="button" aria-current={actif('formation')} onClick={() => s.onAllerVers('formation')}>
        {icone('formation')} Formation
      </button>
      <button type="button" aria-current={actif('aide')} onClick={() => s.onAllerVers('aide')}>
        {icone('aide')} Aide interactive
      </button>
      <button type="button" aria-current={actif('apropos')} onClick={() => s.onAllerVers('apropos')}>
        {icone('info')} À propos
      </button>
      <button type="button" class="kalumo-phone-only" data-testid="drawer-theme" onClick={s.onTheme}>
        {s.theme === 'clair' ? (
          <>{icone('mode-sombre')} Mode sombre</>
        ) : (
          <>{icone('mode-clair')} Mode clair</>
        )}
      </button>
    </nav>
  );
}
