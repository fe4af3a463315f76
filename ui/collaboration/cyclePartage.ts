// The sharing cycle of the main device, every two seconds while sharing is on: take the changes the
// collaborators sent, apply them through the record operations (journaled under the collaborator),
// store account and invitation changes, and publish to the host only when something changed.
import type { Compte } from '../core/roles';
import { ecrireUn, lireTout, lireValeur, ecrireValeur } from '../core/base';
import { catalogueModules } from '../core/catalogue';
import { cleSuivi, type EtatSuivi } from '../core/listes/copieListe';
import { enregistrerFiche, supprimerFiches } from '../core/fiches';
import { ajouterJournal } from '../core/journal';
import { lireListeInvitations, type Invitation } from './invitations';
import { appliquerMutationsTirees, type MutationRetenue, type MutationTiree } from './mutationsTirees';
import {
  construireInstantane,
  ecrireInvitations,
  partiesCommunes,
  publierInstantane,
  tirerMutations,
  type SessionVisible,
} from './partage';

/** Pulled changes not applied yet: kept in the database so that closing the window loses none. */
export const CLE_MUTATIONS_RETENUES = 'mutations_wifi_retenues';
/** Changes that failed three times, shown to the owner on the team screen. */
export const CLE_MUTATIONS_ABANDONNEES = 'mutations_wifi_abandonnees';

export interface EcouteCycle {
  onFichesAppliquees(): void;
  onComptesRecus(): Promise<void>;
  onInvitationsRecues(liste: Invitation[]): void;
  onEtat(sessions: SessionVisible[], revision: number): void;
  onAbandons(liste: MutationRetenue[]): void;
}

/** The fields a collaborator's first login changes on the server; nothing else is taken from it. */
const CHAMPS_PREMIER_ACCES = ['sel_hex', 'pin_hash_hex', 'mot_de_passe_hash_hex', 'premier_acces'] as const;

/** Takes the new secrets of accounts that finished their first access on a phone. */
async function appliquerComptesRecus(recus: readonly unknown[]): Promise<boolean> {
  const parId = new Map((await lireTout<Compte>('comptes')).map((c) => [c.id, c]));
  let change = false;
  for (const recu of recus) {
    if (typeof recu !== 'object' || recu === null) continue;
    const r = recu as Partial<Compte>;
    const local = typeof r.id === 'string' ? parId.get(r.id) : undefined;
    if (!local || local.role === 'proprietaire') continue;
    const modifie: Compte = { ...local };
    for (const champ of CHAMPS_PREMIER_ACCES) {
      if (champ === 'premier_acces') {
        if (typeof r.premier_acces === 'boolean') modifie.premier_acces = r.premier_acces;
      } else if (typeof r[champ] === 'string' && /^[0-9a-f]*$/.test(r[champ])) {
        modifie[champ] = r[champ];
      }
    }
    if (JSON.stringify(modifie) === JSON.stringify(local)) continue;
    await ecrireUn('comptes', modifie);
    change = true;
  }
  return change;
}

function appliquerMutation(m: MutationTiree): Promise<unknown> {
  // The change's own operation id makes a second delivery harmless, whatever the record carries.
  if (m.type === 'upsert')
    return enregistrerFiche(
      m.table,
      { ...m.record!, op_uuid: m.op_uuid || m.record!.op_uuid },
      m.utilisateur,
      false,
    );
  return supprimerFiches(m.table, [m.id!], m.utilisateur);
}

async function sequencesStores(): Promise<Record<string, number>> {
  const sequences: Record<string, number> = {};
  for (const { table } of catalogueModules)
    sequences[table] = (await lireValeur<EtatSuivi>('meta', cleSuivi(table)))?.n ?? 0;
  return sequences;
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

export function creerCyclePartage(ecoute: EcouteCycle): CyclePartage {
  let enCours = false;
  let publie: Publication | null = null;

  async function appliquerTirage(): Promise<void> {
    const t = await tirerMutations();
    const retenues = (await lireValeur<MutationRetenue[]>('meta', CLE_MUTATIONS_RETENUES)) ?? [];
    const toutes = [...retenues, ...t.mutations.map((mutation) => ({ mutation, essais: 0 }))];
    if (t.mutations.length > 0) await ecrireValeur('meta', CLE_MUTATIONS_RETENUES, toutes);
    if (toutes.length > 0) {
      const bilan = await appliquerMutationsTirees(toutes, async (m) => void (await appliquerMutation(m)));
      await ecrireValeur('meta', CLE_MUTATIONS_RETENUES, bilan.reste);
      for (const refus of bilan.refusees)
        await ajouterJournal(refus.utilisateur, 'MUTATION_WIFI_REFUSEE', refus.cible, refus.raison);
      if (bilan.abandonnees.length > 0) {
        const deja = (await lireValeur<MutationRetenue[]>('meta', CLE_MUTATIONS_ABANDONNEES)) ?? [];
        const liste = [...deja, ...bilan.abandonnees];
        await ecrireValeur('meta', CLE_MUTATIONS_ABANDONNEES, liste);
        ecoute.onAbandons(liste);
      }
      if (bilan.appliquees > 0) ecoute.onFichesAppliquees();
    }
    if (t.comptes_maj && t.comptes_maj.length > 0 && (await appliquerComptesRecus(t.comptes_maj)))
      await ecoute.onComptesRecus();
    if (t.invitations_maj) {
      const liste = lireListeInvitations(t.invitations_maj);
      await ecrireInvitations(liste);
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
