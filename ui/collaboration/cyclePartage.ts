// The sharing cycle of the main device, every two seconds while sharing is on: take the changes the
// collaborators sent, apply them through the operations (journaled under the collaborator, with the
// rights of its account), store account and invitation changes, and publish to the host only when
// something changed.
import { generationStore, lireMutationsWifi, lireTombstones } from '../core/lectures';
import { lireEtatsSuivi, lireFichesParIds, lireNotesDepuis } from '../core/listes/changements';
import {
  executer,
  type Auteur,
  type Operation,
  type TypeOperation,
  type ValeurOperation,
} from '../core/operations';
import { changementsDeTable, changementsVides, idsDepuis, type Changements } from './delta';
import type { Conflit } from './fusion';
import { fusionnerInvitations, lireListeInvitations, type Invitation } from './invitations';
import { appliquerMutationsTirees, lireRetenues, type MutationRetenue } from './mutationsTirees';
import {
  demarrerPartage,
  lireInvitations,
  lireInstantane,
  objetJson,
  partiesCommunes,
  publierChangements,
  publierInstantane,
  tirerMutations,
  TABLES_PUBLIEES,
  type EtatPartage,
  type ResultatTirage,
  type SessionVisible,
} from './partage';

export interface EcouteCycle {
  onFichesAppliquees(): void;
  onComptesRecus(): Promise<void>;
  onInvitationsRecues(liste: Invitation[]): void;
  onEtat(sessions: SessionVisible[], revision: number): void;
  onAbandons(liste: MutationRetenue[]): void;
  /** Collaborators' changes that met a newer version here: kept, for the owner to choose. */
  onConflits(liste: Conflit[]): void;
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

/** Stores whose writes may change what is shared besides the records (accounts, settings, invitations). */
const STORES_COMMUNS = ['comptes', 'parametres', 'meta'] as const;
/** Every store whose writes may change what is shared. */
const STORES_SUIVIS = [...TABLES_PUBLIEES, ...STORES_COMMUNS];
const PARTIES_COMMUNES = ['comptes', 'invitations', 'structure'] as const;

/** What the host holds since the last publication it took. */
interface Publie {
  publication: number;
  /** Write sequence of each store published. */
  sequences: Record<string, number>;
  /** Write counts of the shared stores (this page's and the other tabs') when they were read. */
  generations: Record<string, number>;
  /** JSON texts of the parts besides the records. */
  textes: Record<(typeof PARTIES_COMMUNES)[number] | 'tombstones', string>;
}

const generations = () => Object.fromEntries(STORES_SUIVIS.map((s) => [s, generationStore(s)]));

export interface CyclePartage {
  /**
   * Runs one cycle, and resolves once what was saved before the call is published: when a cycle is
   * under way (it may have read the data before that save), one more runs right after it. `verifier`
   * reads the accounts, settings and invitations even when no write to them was noticed.
   */
  executer(verifier?: boolean): Promise<void>;
  /**
   * The periodic cycle: runs one unless one is under way; without `tirer`, it only publishes (a
   * worker then tells when a pull would bring something, and `executer` pulls).
   */
  executerSiLibre(tirer?: boolean): Promise<void>;
  /** Starts sharing with everything published; the next cycles publish only the changes. */
  demarrer(port: number): Promise<EtatPartage>;
}

/** `auteur` is who runs sharing on this device (the invitation list is stored with its rights). */
export function creerCyclePartage(ecoute: EcouteCycle, auteur: () => Auteur): CyclePartage {
  let enCours: Promise<unknown> | null = null;
  // The cycle asked while another was under way, run once that one ends; later asks join it.
  let suivant: { verifier: boolean; fin: Promise<void> } | null = null;
  let publie: Publie | null = null;
  // Numbers of the publications, one more each time; the host tells a lost one by its number.
  let compteur = 0;
  // Whether pulled changes may still wait in the database (unknown until the first cycle).
  let retenuesEnAttente = true;

  /** Applies the kept changes, then the new ones, and keeps what is left for the next cycle. */
  async function appliquerRetenues(nouvelles: readonly unknown[]): Promise<void> {
    const stockees = await lireMutationsWifi();
    const toutes = [
      ...lireRetenues(stockees.retenues),
      ...nouvelles.map((mutation) => ({ mutation, essais: 0 })),
    ];
    retenuesEnAttente = toutes.length > 0;
    if (toutes.length === 0) return;
    // The pulled changes are kept first: closing the window now loses none of them.
    if (nouvelles.length > 0) await operation({ type: 'wifi.retenir', retenues: toutes }, auteur());
    const conflits: Conflit[] = [];
    const bilan = await appliquerMutationsTirees(toutes, async (mutation) => {
      const r = await operation({ type: 'wifi.appliquer', mutation }, auteur());
      if (r.conflit) conflits.push(r.conflit);
      return r.appliquee;
    });
    const abandonnees =
      bilan.abandonnees.length > 0
        ? [...lireRetenues(stockees.abandonnees), ...bilan.abandonnees]
        : undefined;
    await operation({ type: 'wifi.retenir', retenues: bilan.reste, abandonnees }, auteur());
    retenuesEnAttente = bilan.reste.length > 0;
    if (abandonnees) ecoute.onAbandons(abandonnees);
    if (conflits.length > 0) ecoute.onConflits(conflits);
    if (bilan.appliquees > 0) ecoute.onFichesAppliquees();
  }

  async function appliquerTirage(t: ResultatTirage): Promise<void> {
    // The kept changes are read when some may wait (always at the first cycle), not at every cycle.
    if (t.mutations.length > 0 || retenuesEnAttente) await appliquerRetenues(t.mutations);
    let comptes = false;
    for (const compte of t.comptes_maj ?? [])
      comptes = (await operation({ type: 'compte.premierAcces', compte }, auteur())) !== null || comptes;
    if (comptes) await ecoute.onComptesRecus();
    if (t.invitations_maj) {
      const liste = fusionnerInvitations(await lireInvitations(), lireListeInvitations(t.invitations_maj));
      await operation(
        { type: 'invitations.enregistrer', invitations: liste.map((i) => ({ ...i })) },
        auteur(),
      );
      ecoute.onInvitationsRecues(liste);
    }
    ecoute.onEtat(t.sessions, t.revision);
  }

  /** Everything, with a new publication number; the host starts over from it. */
  async function instantaneComplet() {
    const lues = generations();
    const publication = (compteur += 1);
    const { gzip, sequences, textes } = await lireInstantane(publication);
    return { gzip, publie: { publication, sequences, generations: lues, textes } };
  }

  async function publierTout(): Promise<void> {
    publie = null;
    const complet = await instantaneComplet();
    await publierInstantane(complet.gzip);
    publie = complet.publie;
  }

  /**
   * Publishes what changed since the last publication: the records written since (from the stores'
   * write notes), and each other part only when its text changed. Nothing is read or built when no
   * store was written. Everything is published when the changes cannot all be known or the host
   * refuses them.
   */
  async function publier(verifier: boolean): Promise<void> {
    const avant = publie;
    if (avant === null) return publierTout();
    // Every write to the shared stores is counted in memory: with none since, nothing is read.
    const ecrites = generations();
    const ecrit = (s: string) => ecrites[s] !== avant.generations[s];
    const communes = verifier || STORES_COMMUNS.some(ecrit);
    if (!communes && !TABLES_PUBLIEES.some(ecrit)) return;
    const etats = await lireEtatsSuivi(TABLES_PUBLIEES);
    const changees = TABLES_PUBLIEES.filter((t) => etats[t]!.n !== avant.sequences[t]);

    const sequences = { ...avant.sequences };
    const changements: Changements = {};
    for (const table of changees) {
      const depuis = avant.sequences[table] ?? 0;
      const { etat, groupes } = await lireNotesDepuis(table, depuis);
      const ids = idsDepuis(depuis, etat, groupes);
      if (ids === null) return publierTout();
      const c = changementsDeTable(ids, await lireFichesParIds(table, ids));
      if (c.maj.length + c.suppr.length > 0) changements[table] = c;
      sequences[table] = etat.n;
    }
    const textes = { ...avant.textes };
    const parties: Record<string, string> = {};
    const noter = (cle: keyof Publie['textes'], texte: string) => {
      if (texte === textes[cle]) return;
      textes[cle] = texte;
      parties[cle] = texte;
    };
    if (communes) {
      const lues = await partiesCommunes();
      for (const cle of PARTIES_COMMUNES) noter(cle, JSON.stringify(lues[cle]));
    }
    if (changees.length > 0) noter('tombstones', JSON.stringify(await lireTombstones()));

    if (changementsVides(changements) && Object.keys(parties).length === 0) {
      publie = { ...avant, sequences, generations: ecrites, textes };
      return;
    }
    const publication = (compteur += 1);
    const texte = objetJson({
      apres: String(avant.publication),
      publication: String(publication),
      changements: JSON.stringify(changements),
      ...parties,
    });
    try {
      await publierChangements(texte);
    } catch {
      return publierTout();
    }
    publie = { publication, sequences, generations: ecrites, textes };
  }

  /** One cycle: a pull (unless `tirer` is false), then the publish. */
  async function tour(verifier: boolean, tirer = true): Promise<void> {
    try {
      if (tirer) await appliquerTirage(await tirerMutations());
      await publier(verifier);
    } catch {
      // A failed host call or write: the next cycle starts afresh from what the host last took
      // (everything, when a full publish failed); pulled changes are kept.
    }
  }

  /** Runs `travail` as the only cycle under way. */
  function seul<T>(travail: () => Promise<T>): Promise<T> {
    const fin = travail();
    enCours = fin;
    void fin.finally(() => {
      if (enCours === fin) enCours = null;
    });
    return fin;
  }

  const cycle: CyclePartage = {
    executer(verifier = false) {
      const courant = enCours;
      if (!courant) return seul(() => tour(verifier));
      if (suivant) {
        suivant.verifier ||= verifier;
        return suivant.fin;
      }
      const attente = { verifier, fin: Promise.resolve() };
      attente.fin = courant
        .catch(() => undefined)
        .then(() => {
          suivant = null;
          return cycle.executer(attente.verifier);
        });
      suivant = attente;
      return attente.fin;
    },
    executerSiLibre(tirer = true) {
      return enCours ? Promise.resolve() : seul(() => tour(false, tirer));
    },
    demarrer(port) {
      return seul(async () => {
        publie = null;
        const complet = await instantaneComplet();
        const etat = await demarrerPartage(complet.gzip, port);
        publie = complet.publie;
        return etat;
      });
    },
  };
  return cycle;
}
