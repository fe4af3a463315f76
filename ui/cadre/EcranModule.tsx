// The slot where a module's workspace shows. Its properties are what the workspace receives from the
// root; the role's permissions decide what the workspace offers.
import { useState } from 'preact/hooks';
import { permissionsRole } from '../core/roles';
import { TABLE_MOUVEMENTS, TABLE_STOCKS } from '../core/stocks/regles';
import { EcranInventaire } from '../stock/EcranInventaire';
import { MouvementsStock } from '../stock/MouvementsStock';
import type { DefinitionModule } from '../core/catalogue';
import type { EnvoiMutation } from '../core/operationsDistantes';
import { EspaceModule } from '../espace/EspaceModule';
import { icone } from '../commun/Icone';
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
  /** Opens the day's close: a tool of the cash register's list, for the roles that close. */
  onCloture?: () => void;
}

export function EcranModule({ role, onCloture, ...p }: ProprietesEspace) {
  const permissions = permissionsRole(role);
  const [inventaire, setInventaire] = useState(false);
  const [mouvements, setMouvements] = useState(false);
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
  // A phone shows the movements the main device sent with its copy, from the stock's workspace.
  const mouvementsRecus =
    p.config.table === TABLE_STOCKS && !p.modeFormation ? p.tablesExternes?.[TABLE_MOUVEMENTS] : undefined;
  if (mouvementsRecus && mouvements)
    return (
      <MouvementsStock
        mouvements={mouvementsRecus}
        articles={p.tablesExternes?.[TABLE_STOCKS] ?? []}
        onFermer={() => setMouvements(false)}
      />
    );
  const cloture =
    onCloture && p.config.table === 'caisse_restaurant' && !p.tablesExternes && !p.modeFormation
      ? permissions.peutEcrire && permissions.peutVoirAudit
      : false;
  // Each module's own tool sits in the list's tool bar: the day's close, the stock's count, a phone's
  // stock movements.
  const outil = cloture ? (
    <button type="button" data-testid="cloture-journee" onClick={onCloture}>
      {icone('banque', 16)} Clôture de journée
    </button>
  ) : comptage ? (
    <button type="button" data-testid="ouvrir-inventaire" onClick={() => setInventaire(true)}>
      Inventaire (comptage)
    </button>
  ) : mouvementsRecus ? (
    <button type="button" data-testid="ouvrir-mouvements" onClick={() => setMouvements(true)}>
      Mouvements de stock
    </button>
  ) : undefined;
  return (
    <EspaceModule
      {...p}
      role={role}
      peutEcrire={permissions.peutEcrire}
      peutSupprimer={permissions.peutSupprimer}
      outilsModule={outil}
    />
  );
}
