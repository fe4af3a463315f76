// The sharing cycle of the main device, every two seconds while sharing is on: take the changes the
// collaborators sent, apply them through the operations (journaled under the collaborator, with the
// rights of its account), store account and invitation changes, and publish to the host only when
// something changed.
import { catalogueModules } from '../core/catalogue';
import { lireMutationsWifi } from '../core/lectures';
import { lireEtatsSuivi } from '../core/listes/changements';
import {
  executer,
  type Auteur,
  type Operation,
  type TypeOperation,
  type ValeurOperation,
} from '../core/operations';
import { lireListeInvitations, type Invitation } from './invitations';
import { appliquerMutationsTirees, lireRetenues, type MutationRetenue } from './mutationsTirees';
import {
  construireInstantane,
  partiesCommunes,
  publierInstantane,
  tirerMutations,
  type SessionVisible,
} from './partage';

export interface EcouteCycle {
  onFichesAppliquees(): void;
  onComptesRecus(): Promise<void>;
  onInvitationsRecues(liste: Invitation[]): void;
  onEtat(sessions: SessionVisible[], revision: number): void;
  onAbandons(liste: MutationRetenue[]): void;
}

/** Carries out an operation of the cycle; a refusal or failure ends the cycle (nothing pulled is lost). */
async function operation<K extends TypeOperation>(
  op: Operation<K>,
  auteur: Auteur,
): Promise<ValeurOperation<K>> {
  const r = await executer(op, auteur);
  if (!r.ok) throw new Error(r.message);
  return r.valeur;
}

async function sequencesStores(): Promise<Record<string, number>> {
  const etats = await lireEtatsSuivi(catalogueModules.map((m) => m.table));
  return Object.fromEntries(Object.entries(etats).map(([table, etat]) => [table, etat.n]));
}

interface Publication {
  sequences: Record<string, number>;
  communes: string;
}

export interface CyclePartage {
  /** Runs one cycle unless one is running; `publier` forces a publish even without a change. */
  executer(publier?: boolean): Promise<void>;
  /** Forgets what was published: the next cycle publishes everything (sharing restarted). */
  oublier(): void;
}

/** `auteur` is who runs sharing on this device (the invitation list is stored with its rights). */
export function creerCyclePartage(ecoute: EcouteCycle, auteur: () => Auteur): CyclePartage {
  let enCours = false;
  let publie: Publication | null = null;

  async function appliquerTirage(): Promise<void> {
    const t = await tirerMutations();
    const stockees = await lireMutationsWifi();
    // The pulled changes are kept first: closing the window now loses none of them.
    const toutes = [
      ...lireRetenues(stockees.retenues),
      ...t.mutations.map((mutation) => ({ mutation, essais: 0 })),
    ];
    if (t.mutations.length > 0) await operation({ type: 'wifi.retenir', retenues: toutes }, auteur());
    if (toutes.length > 0) {
      const bilan = await appliquerMutationsTirees(
        toutes,
        async (mutation) => (await operation({ type: 'wifi.appliquer', mutation }, auteur())).appliquee,
      );
      const abandonnees =
        bilan.abandonnees.length > 0
          ? [...lireRetenues(stockees.abandonnees), ...bilan.abandonnees]
          : undefined;
      await operation({ type: 'wifi.retenir', retenues: bilan.reste, abandonnees }, auteur());
      if (abandonnees) ecoute.onAbandons(abandonnees);
      if (bilan.appliquees > 0) ecoute.onFichesAppliquees();
    }
    let comptes = false;
    for (const compte of t.comptes_maj ?? [])
      comptes = (await operation({ type: 'compte.premierAcces', compte }, auteur())) !== null || comptes;
    if (comptes) await ecoute.onComptesRecus();
    if (t.invitations_maj) {
      const liste = lireListeInvitations(t.invitations_maj);
      await operation(
        { type: 'invitations.enregistrer', invitations: liste.map((i) => ({ ...i })) },
        auteur(),
      );
      ecoute.onInvitationsRecues(liste);
    }
    ecoute.onEtat(t.sessions, t.revision);
  }

  async function publierSiChange(forcer: boolean): Promise<void> {
    const sequences = await sequencesStores();
    const communes = JSON.stringify(await partiesCommunes());
    const inchange =
      publie !== null &&
      publie.communes === communes &&
      catalogueModules.every(({ table }) => publie!.sequences[table] === sequences[table]);
    if (inchange && !forcer) return;
    await publierInstantane(await construireInstantane());
    publie = { sequences, communes };
  }

  return {
    async executer(publier = false) {
      if (enCours) return;
      enCours = true;
      try {
        await appliquerTirage();
        await publierSiChange(publier);
      } catch {
        // A failed host call or write: the next cycle starts afresh; pulled changes are kept.
      } finally {
        enCours = false;
      }
    },
    oublier() {
      publie = null;
    },
  };
}
