// The slot where a module's workspace shows. Its properties are what the workspace receives from the
// root; until the workspace lands it shows the module's name.
import type { DefinitionModule } from '../core/catalogue';
import type { VueEspace } from './ecrans';
import type { Structure } from './structure';

export interface ProprietesEspace {
  config: DefinitionModule;
  /** The current account's `identifiant`: the journal user of every save. */
  utilisateur: string;
  /** The current account's role; its permissions come from `permissionsRole`. */
  role: string;
  devise: string;
  structure: Structure;
  modeFormation: boolean;
  /** Records received from the main device (collaborator mode only). */
  tablesExternes?: Readonly<Record<string, readonly Record<string, unknown>[]>>;
  onDirtyChange: (modifie: boolean) => void;
  onVueChange: (vue: VueEspace) => void;
  onEntrainerFormulaire: (moduleId: string) => void;
  onDonneesModifiees: () => void;
}

export function EcranModule({ config }: ProprietesEspace) {
  return (
    <section class="kalumo-ecran" aria-labelledby="titre-module">
      <h2 id="titre-module">{config.nom}</h2>
      <p class="kalumo-discret">Espace de travail du module en préparation.</p>
    </section>
  );
}
