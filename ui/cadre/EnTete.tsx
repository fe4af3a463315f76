// The header of the gates (collaborator join, first-run wizard, login): the logo and the title. Once a
// session is open, the navigation's own header takes its place.
import { descripteurApplication } from '../core/catalogue';

export function EnTete() {
  return (
    <header class="kalumo-entete">
      <img
        src="./favicon.svg"
        class="kalumo-logo"
        alt={`Logo HDR ${descripteurApplication.nom}`}
        data-testid="logo-app-hdr"
      />
      <h1 data-testid="titre-app-header">{descripteurApplication.nom}</h1>
    </header>
  );
}
