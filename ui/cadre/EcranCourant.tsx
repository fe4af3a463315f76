// The screen the shell shows for the current location, with what each screen receives from the root.
import { EcranEquipe } from './EcranEquipe';
import type { Compte } from '../core/roles';
import { EcranAide } from '../aide/EcranAide';
import { EcranAPropos } from '../aide/EcranAPropos';
import type { Conflit } from '../collaboration/fusion';
import { demanderRecuAuMaitre } from '../collaboration/impressionDistante';
import type { Partage } from '../collaboration/usePartage';
import { catalogueModules, moduleParId, type ValeursFiche } from '../core/catalogue';
import type { Auteur } from '../core/operations';
import type { EnvoiMutation } from '../core/operationsDistantes';
import type { Resultat } from '../core/resultat';
import { EcranFormation } from '../formation/EcranFormation';
import { EcranCuisine } from '../service/EcranCuisine';
import { EcranService } from '../service/EcranService';
import { Accueil } from './Accueil';
import type { ProprietesSauvegarde } from './ActionsSauvegarde';
import type { ReglagesFormulaire } from './apparence';
import { EcranJournal } from './EcranJournal';
import { EcranDiffere } from './EcranDiffere';
import { EcranModule } from './EcranModule';
import { EcranParametres } from './EcranParametres';
import type { Ecran } from './ecrans';
import type { ActionRoutage } from './routage';
import type { Structure } from '../core/structure';

export interface ProprietesEcranCourant {
  ecran: Ecran;
  moduleId: string;
  visite: number;
  compte: Compte;
  auteur: Auteur;
  comptes: Compte[];
  structure: Structure;
  comptesModules: Record<string, number>;
  modeCollaborateur: boolean;
  /** A collaborator's last exchange reached the main device. */
  enLigne: boolean;
  modeFormation: boolean;
  reglages: ReglagesFormulaire;
  etroit: boolean;
  naviguer: (action: ActionRoutage) => void;
  onOuvrirModule: (id: string) => void;
  onAllerVers: (ecran: Ecran) => void;
  onModeFormation: (actif: boolean) => void;
  onDonneesModifiees: () => void;
  onStructure: (s: Structure) => void;
  onEnregistrerStructure: (s: Structure) => Promise<Resultat<Structure>>;
  onReglages: (r: ReglagesFormulaire) => void;
  onComptesModifies: () => Promise<void>;
  sauvegarde: ProprietesSauvegarde;
  /** The dashboard's sample button; absent where it must not show (collaborator, read-only role). */
  onChargerExemples?: () => Promise<string>;
  partage: Partage;
  onConflits: (conflits: Conflit[]) => void;
  /** Collaborator's browser only: the main device's records and the sender of changes. */
  tablesExternes?: Readonly<Record<string, readonly ValeursFiche[]>>;
  onMutationExterne?: EnvoiMutation;
  /** Bumped when collaborators' changes were written on the main device. */
  arrivees: number;
}

// The close and the charts load with their first opening.
const chargerCloture = () => import('../cloture/EcranCloture').then((m) => m.EcranCloture);
const chargerPilotage = () => import('../pilotage/EcranPilotage').then((m) => m.EcranPilotage);

export function EcranCourant(p: ProprietesEcranCourant) {
  const { compte, structure, naviguer } = p;
  switch (p.ecran) {
    case 'accueil':
      return (
        <Accueil
          structure={structure}
          compte={compte}
          comptesModules={p.comptesModules}
          modeCollaborateur={p.modeCollaborateur}
          enLigne={p.enLigne}
          onOuvrirModule={p.onOuvrirModule}
          onAide={() => p.onAllerVers('aide')}
          onAllerVers={p.onAllerVers}
          onChargerExemples={p.onChargerExemples}
        />
      );
    case 'module':
      return (
        <EcranModule
          // Choosing the open module again (a menu, the bottom bar) is a new visit: its list, afresh,
          // once the guard has let the unsaved form go.
          key={`${p.moduleId}-${p.visite}`}
          config={moduleParId(p.moduleId)}
          utilisateur={compte.identifiant}
          role={compte.role}
          devise={structure.devise}
          structure={structure}
          modeFormation={p.modeFormation}
          tablesExternes={p.tablesExternes}
          onMutationExterne={p.onMutationExterne}
          arrivees={p.arrivees}
          onDirtyChange={(modifie) => naviguer({ type: 'modifie', modifie })}
          onVueChange={(vue) => naviguer({ type: 'vue', vue })}
          onEntrainerFormulaire={(id) => {
            naviguer({ type: 'selectionner', moduleId: id });
            p.onModeFormation(true);
          }}
          onDonneesModifiees={p.onDonneesModifiees}
          onCloture={() => p.onAllerVers('cloture')}
        />
      );
    case 'service':
    case 'cuisine': {
      const Ecran = p.ecran === 'service' ? EcranService : EcranCuisine;
      return (
        <Ecran
          auteur={p.auteur}
          structure={structure}
          modeFormation={p.modeFormation}
          tablesExternes={p.tablesExternes}
          onMutationExterne={p.onMutationExterne}
          arrivees={p.arrivees}
          // A phone prints its receipts on the main device's printer.
          {...(p.ecran === 'service' && p.onMutationExterne
            ? { imprimerParMaitre: demanderRecuAuMaitre }
            : {})}
        />
      );
    }
    case 'parametres':
      return (
        <EcranParametres
          structure={structure}
          reglages={p.reglages}
          etroit={p.etroit}
          onStructure={p.onStructure}
          onEnregistrer={p.onEnregistrerStructure}
          onReglages={p.onReglages}
          sauvegarde={p.sauvegarde}
        />
      );
    case 'equipe':
      return (
        <EcranEquipe
          comptes={p.comptes}
          auteur={p.auteur}
          structure={structure}
          onComptesModifies={p.onComptesModifies}
          partage={p.partage}
          onConflits={p.onConflits}
          onDonneesModifiees={p.onDonneesModifiees}
        />
      );
    case 'journal':
      return <EcranJournal key={p.visite} />;
    case 'cloture':
      return (
        <EcranDiffere
          key={p.visite}
          charger={chargerCloture}
          proprietes={{ auteur: p.auteur, structure, signataire: compte.nom_complet }}
        />
      );
    case 'pilotage':
      return <EcranDiffere key={p.visite} charger={chargerPilotage} proprietes={{ structure }} />;
    case 'formation':
      return (
        <EcranFormation
          modules={catalogueModules}
          apprenant={compte.nom_complet}
          auteur={p.auteur}
          onDemarrerPratique={(id) => {
            p.onModeFormation(true);
            p.onOuvrirModule(id);
          }}
        />
      );
    case 'aide':
      return (
        <EcranAide
          modules={catalogueModules}
          onOuvrirModule={p.onOuvrirModule}
          onOuvrirFormation={() => p.onAllerVers('formation')}
        />
      );
    case 'apropos':
      return <EcranAPropos />;
  }
}
