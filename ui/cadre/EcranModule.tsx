// The slot where a module's workspace shows. Its properties are what the workspace receives from the
// root; the role's permissions decide what the workspace offers.
import { useState } from 'preact/hooks';
import { permissionsRole } from '../core/roles';
import { TABLE_STOCKS } from '../core/stocks/regles';
import { EcranInventaire } from '../stock/EcranInventaire';
import type { DefinitionModule } from '../core/catalogue';
import type { EnvoiMutation } from '../core/operationsDistantes';
import { EspaceModule } from '../espace/EspaceModule';
import type { VueEspace } from './ecrans';
import type { Structure } from '../core/structure';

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
  /** The collaborator's sender of changes (collaborator mode only). */
  onMutationExterne?: EnvoiMutation;
  /** Bumped when collaborators' changes were written (main device). */
  arrivees?: number;
  onDirtyChange: (modifie: boolean) => void;
  onVueChange: (vue: VueEspace) => void;
  onEntrainerFormulaire: (moduleId: string) => void;
  onDonneesModifiees: () => void;
}

export function EcranModule({ role, ...p }: ProprietesEspace) {
  const permissions = permissionsRole(role);
  const [inventaire, setInventaire] = useState(false);
  // The count belongs to the main device, outside training: it opens from the stock's workspace.
  const comptage =
    p.config.table === TABLE_STOCKS && !p.onMutationExterne && !p.modeFormation && permissions.peutEcrire;
  if (comptage && inventaire)
    return (
      <EcranInventaire
        auteur={{ identifiant: p.utilisateur, role }}
        devise={p.devise}
        restaurant={p.structure.nomOrganisme}
        peutRegler={permissions.peutGererParametres}
        onFermer={() => setInventaire(false)}
      />
    );
  const espace = (
    <EspaceModule
      {...p}
      role={role}
      peutEcrire={permissions.peutEcrire}
      peutSupprimer={permissions.peutSupprimer}
    />
  );
  if (!comptage) return espace;
  return (
    <>
      <div class="kalumo-barre-stock">
        <button type="button" data-testid="ouvrir-inventaire" onClick={() => setInventaire(true)}>
          Inventaire (comptage)
        </button>
      </div>
      {espace}
    </>
  );
}
