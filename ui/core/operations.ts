// Every change of the main device's data is an operation: a plain description (type and data, no
// functions, so it can travel as JSON) carried out by an executor for an author. The local executor
// checks the author's role, then writes the change and its journal entry in one IndexedDB transaction,
// after any journal append already under way; a failure leaves nothing written. A collaborator's
// browser swaps in a remote executor (`operationsDistantes.ts`): the screens do not know which.
import { baseLocale, signalerEcriture } from './base';
import { catalogueModules, estTableModule, type ValeursFiche } from './catalogue';
import { effacerExemples, genererExemples } from './exemples';
import {
  appliquerTombstonesDansTransaction,
  ecrireFicheDansTransaction,
  ecrireFicheTelleQuelleDansTransaction,
  enregistrerFiches,
  MESSAGE_MODIFIEE_AILLEURS,
  supprimerDansTransaction,
  supprimerFiches,
  type Fiche,
} from './fiches';
import type { ContenuSauvegarde } from './fichierSauvegarde';
import type { Conflit } from './fusionVersions';
import { ajouterJournalDansTransaction, enFileJournal, type EntreeDemandee } from './journal';
import { estFicheRecue, lireMutationTiree, type RefusMutation } from './mutationsRecues';
import { echec, reussite, type Resultat } from './resultat';
import { estRoleCollaborateur, permissionsRole, type Compte, type PermissionsRole } from './roles';
import { restaurerSauvegarde, type BilanRestauration } from './sauvegarde';
import { CLE_STRUCTURE, validerStructure, type Structure } from './structure';
import { ecrireService, type DemandeService } from './operationsService';
import { storesEcriture } from './stocks/mouvements';
import { reglerDeduction, validerInventaire, type BilanInventaire } from './stocks/operationsStock';
import type { MomentDeduction } from './stocks/regles';
import { cloturerJournee, type DemandeCloture } from './operationsCloture';
import type { Z } from './cloture';
import { appliquerServiceTire } from './serviceTire';
import { maintenantIso } from './temps';
import type { Progression } from './tranches';

/** Who asks for a change: the journal names the identifier, the role decides what is allowed. */
export interface Auteur {
  identifiant: string;
  role: string;
}

/** An invitation of the team list (its fields belong to the collaboration screens). */
export type Invitation = Readonly<Record<string, unknown>>;

/**
 * A learner's result of the training store "formation", keyed "<learner>::<module id>" (its other
 * fields belong to the training screen).
 */
export interface EntreeFormation {
  readonly id: string;
  readonly apprenant_id: string;
  readonly module_id: string;
}

/** A journal entry that an operation writes with its change. */
export type { EntreeDemandee };

export const CLE_INVITATIONS = 'invitations_equipe';
export const MAX_INVITATIONS = 30;
/** Collaborators' changes taken from the sharing server and not applied yet (none is lost on a close). */
export const CLE_MUTATIONS_RETENUES = 'mutations_wifi_retenues';
/** Collaborators' changes that failed three times, shown to the owner on the team screen. */
export const CLE_MUTATIONS_ABANDONNEES = 'mutations_wifi_abandonnees';
/**
 * Collaborators' changes that met a newer version of their record here, kept until the owner chooses
 * in the conflict dialog (one per record, the latest change; at most MAX_CONFLITS_WIFI).
 */
export const CLE_CONFLITS_WIFI = 'conflits_wifi_ouverts';
export const MAX_CONFLITS_WIFI = 200;
export const MESSAGE_CONFLIT_DEPASSE =
  'Cette fiche a encore changé depuis ce conflit : rouvrez-la pour voir sa dernière version.';

/** Each operation: what it is given, and what it gives back when it succeeds. */
export interface Operations {
  /**
   * Creates or updates one record (form, quick creation). `versionBase` is the version the values
   * were read at and `valeursBase` the values as read then: when the stored record is newer, the
   * fields only one side changed are merged, and a field changed on both sides is a refusal marked
   * as a conflict, with nothing written. The stored version always grows by one.
   */
  'fiche.enregistrer': {
    demande: {
      table: string;
      valeurs: ValeursFiche;
      versionBase?: number;
      valeursBase?: ValeursFiche;
      formation?: boolean;
    };
    valeur: Fiche;
  };
  /**
   * Creates or updates several records of one store, all or none (CSV import). `progression` hears
   * the share of the lines saved, on this device only.
   */
  'fiches.enregistrer': {
    demande: {
      table: string;
      lignes: readonly ValeursFiche[];
      formation?: boolean;
      progression?: (fraction: number) => void;
    };
    valeur: Fiche[];
  };
  /**
   * Deletes records of one store and leaves their tombstones; gives back the number of ids.
   * `formation` says that training records are deleted (a collaborator's browser keeps its own).
   */
  'fiches.supprimer': {
    demande: { table: string; ids: readonly string[]; formation?: boolean };
    valeur: number;
  };
  /** First run: the owner's account, the settings and "INITIALISATION", on a device without account. */
  'proprietaire.creer': { demande: { compte: Compte; structure: Structure }; valeur: Compte };
  /** A collaborator's account (secrets already hashed), with its invitation first in the list. */
  'compte.creer': { demande: { compte: Compte; invitation?: Invitation }; valeur: Compte };
  /** Revokes a collaborator or gives a revoked one its access back. */
  'compte.activer': { demande: { id: string; actif: boolean }; valeur: Compte };
  /** Replaces the settings record. */
  'structure.enregistrer': { demande: { structure: Structure }; valeur: Structure };
  /** Replaces the invitation list (newest first, at most 30), with a journal entry when one is given. */
  'invitations.enregistrer': {
    demande: { invitations: readonly Invitation[]; journal?: EntreeDemandee };
    valeur: Invitation[];
  };
  /**
   * Replaces a learner's training result, without version or journal; any role may train. Training
   * data stays on the device that holds it (`formation`), a collaborator's browser included.
   */
  'formation.enregistrer': {
    demande: { resultat: EntreeFormation; formation: true };
    valeur: EntreeFormation;
  };
  /**
   * Applies one collaborator's change taken from the sharing server, journaled under the
   * collaborator, with the rights of its account on this device. A change to another store, a
   * malformed one or one the account's role does not allow is not written: its refusal is journaled
   * ("MUTATION_WIFI_REFUSEE") and given back. A change made from an older version than the one
   * stored here is merged like a save when no field conflicts; otherwise it is not written but kept
   * in CLE_CONFLITS_WIFI ("MUTATION_WIFI_CONFLIT") and given back for the conflict dialog.
   */
  'wifi.appliquer': {
    demande: { mutation: unknown };
    valeur: { appliquee: boolean; refus?: RefusMutation; conflit?: Conflit };
  };
  /** Keeps the collaborators' changes still to apply, and those set aside after three failures. */
  'wifi.retenir': {
    demande: { retenues: readonly unknown[]; abandonnees?: readonly unknown[] };
    valeur: null;
  };
  /**
   * Takes the personal secrets a collaborator chose at its first login on a phone: only the salt,
   * PIN and password hashes of a collaborator's account still in its first access, nothing else.
   * Gives back the account as stored, or null when there was nothing to take.
   */
  'compte.premierAcces': { demande: { compte: unknown }; valeur: Compte | null };
  /**
   * Writes what a synchronisation package brings, all or nothing: its deletions (journaled
   * "SYNC_TOMBSTONES"), then its new and newer records with their own versions, each checked like
   * any record. Gives back the records deleted.
   */
  'paquet.importer': {
    demande: {
      tombstones: readonly unknown[];
      ecritures: readonly { table: string; fiches: readonly Record<string, unknown>[] }[];
    };
    valeur: number;
  };
  /**
   * Writes the version kept in the conflict dialog with "CONFLIT_RESOLU_…", checked like any record,
   * unless the stored record has moved past it since; the record's kept collaborator conflict goes.
   */
  'conflit.resoudre': {
    demande: { table: string; fiche: Fiche; choix: 'local' | 'distant' };
    valeur: Fiche;
  };
  /** A service change: lines sent to the kitchen, ready or cancelled, with their journal entry. */
  'service.enregistrer': { demande: DemandeService; valeur: Fiche[] };
  /** A payment of some lines of an order (or their note on account), all of them or none. */
  'service.encaisser': { demande: DemandeService; valeur: Fiche[] };
  /** A stock count: each counted item's gap becomes a count movement, all with one journal entry. */
  'stock.inventaire': { demande: { comptages: readonly unknown[] }; valeur: BilanInventaire };
  /** When a dining-room line's recipe leaves the stock: at its payment or when sent to the kitchen. */
  'stock.reglage': { demande: { moment: MomentDeduction }; valeur: MomentDeduction };
  /**
   * Closes a day or a service: the cash-register records of its takings, the numbered Z and its
   * journal entry, all or nothing; with `corrige`, a recount of a closed Z. Owner and manager only.
   */
  'cloture.valider': { demande: DemandeCloture; valeur: Z };
  /** Writes the catalogue's samples that no store holds yet; gives back how many were created. */
  'exemples.generer': { demande: object; valeur: number };
  /** Deletes every record marked as a sample, and no other; gives back how many were removed. */
  'exemples.effacer': { demande: object; valeur: number };
  /**
   * Replaces the module stores and the settings by a decrypted backup's content, all or nothing.
   * `progression` is shown on this device only: a restore belongs to the main device.
   */
  'sauvegarde.restaurer': {
    demande: { contenu: ContenuSauvegarde; progression?: Progression };
    valeur: BilanRestauration;
  };
}

export type TypeOperation = keyof Operations;
export type Operation<K extends TypeOperation = TypeOperation> = {
  [P in K]: { type: P } & Operations[P]['demande'];
}[K];
export type ValeurOperation<K extends TypeOperation> = Operations[K]['valeur'];

/** Carries out an operation for an author; never throws: every failure is a message. */
export type Executeur = <K extends TypeOperation>(
  operation: Operation<K>,
  auteur: Auteur,
) => Promise<Resultat<ValeurOperation<K>>>;

// Refusals by role, whatever screen asked.
export const REFUS_ECRITURE = 'Rôle Lecteur : enregistrement refusé (lecture seule).';
export const REFUS_SUPPRESSION = "Votre rôle ne permet pas la suppression d'enregistrements.";
export const REFUS_EQUIPE = "Votre rôle ne permet pas de gérer l'équipe.";
export const REFUS_PARAMETRES = 'Votre rôle ne permet pas de modifier les paramètres.';
export const PROPRIETAIRE_EXISTANT = 'Un compte Propriétaire existe déjà sur cet appareil. Connectez-vous.';
export const IDENTIFIANT_EXISTANT = 'Cet identifiant existe déjà sur cet appareil.';

type Locale<K extends TypeOperation> = (
  operation: Operation<K>,
  auteur: Auteur,
  permissions: PermissionsRole,
) => Promise<Resultat<ValeurOperation<K>>>;

/**
 * Runs `corps` in one read-write transaction over `stores`, queued behind the journal's appends, then
 * tells the screens (and the sharing cycle) which stores were written: `ecrits`, all by default.
 */
async function transaction<T>(
  stores: readonly string[],
  corps: () => Promise<T>,
  ecrits: readonly string[] = stores,
): Promise<T> {
  const resultat = await enFileJournal(() => baseLocale().transaction('rw', [...stores], corps));
  for (const s of ecrits) signalerEcriture(s);
  return resultat;
}

/** Thrown inside a transaction to abort it with a message for the person. */
class Refus extends Error {}

function tableConnue(table: string): Resultat<never> | null {
  return estTableModule(table) ? null : echec(`Table inconnue : « ${table} ».`);
}

const store = <T>(nom: string) => baseLocale().table<T, string>(nom);

/** The kept collaborator conflicts, as stored. */
async function conflitsWifi(): Promise<Conflit[]> {
  const liste = (await store<{ valeur: unknown }>('meta').get(CLE_CONFLITS_WIFI))?.valeur;
  return Array.isArray(liste) ? (liste as Conflit[]) : [];
}

/** Keeps a collaborator's conflicting change for the owner, in place of an older one of its record. */
async function garderConflitWifi(conflit: Conflit): Promise<void> {
  const autres = (await conflitsWifi()).filter((c) => c.table !== conflit.table || c.id !== conflit.id);
  const valeur = [...autres, conflit].slice(-MAX_CONFLITS_WIFI);
  await store('meta').put({ cle: CLE_CONFLITS_WIFI, valeur });
}

async function oublierConflitWifi(table: string, id: string): Promise<void> {
  const liste = await conflitsWifi();
  const reste = liste.filter((c) => c.table !== table || c.id !== id);
  if (reste.length !== liste.length) await store('meta').put({ cle: CLE_CONFLITS_WIFI, valeur: reste });
}

const locales: { [K in TypeOperation]: Locale<K> } = {
  async 'fiche.enregistrer'(op, auteur, permissions) {
    if (!permissions.peutEcrire) return echec(REFUS_ECRITURE);
    const inconnue = tableConnue(op.table);
    if (inconnue) return inconnue;
    const issue = await transaction(
      storesEcriture(op.table),
      () =>
        ecrireFicheDansTransaction(op.table, op.valeurs, auteur.identifiant, {
          estFormation: op.formation === true,
          maintenant: maintenantIso(),
          versionBase: op.versionBase,
          valeursBase: op.valeursBase,
        }),
      [op.table],
    );
    if (!issue.fiche) return echec(MESSAGE_MODIFIEE_AILLEURS, true);
    // A purchase naming no stock item is saved all the same, and says so.
    const note = issue.fiche.note_stock;
    return reussite(issue.fiche, typeof note === 'string' && note !== '' ? note : undefined);
  },

  async 'fiches.enregistrer'(op, auteur, permissions) {
    if (!permissions.peutEcrire) return echec(REFUS_ECRITURE);
    const inconnue = tableConnue(op.table);
    if (inconnue) return inconnue;
    return reussite(
      await enregistrerFiches(op.table, op.lignes, auteur.identifiant, op.formation === true, op.progression),
    );
  },

  async 'fiches.supprimer'(op, auteur, permissions) {
    if (!permissions.peutSupprimer) return echec(REFUS_SUPPRESSION);
    const inconnue = tableConnue(op.table);
    if (inconnue) return inconnue;
    return reussite(await supprimerFiches(op.table, op.ids, auteur.identifiant));
  },

  async 'proprietaire.creer'(op) {
    if (op.compte.role !== 'proprietaire') return echec("Ce compte n'est pas un compte Propriétaire.");
    const refus = validerStructure(op.structure);
    if (refus) return echec(refus);
    return transaction(['comptes', 'parametres', 'journal'], async () => {
      if ((await store('comptes').count()) > 0) throw new Refus(PROPRIETAIRE_EXISTANT);
      await store<Compte>('comptes').add(op.compte);
      await store('parametres').put({ cle: CLE_STRUCTURE, valeur: op.structure });
      await ajouterJournalDansTransaction(
        op.compte.identifiant,
        'INITIALISATION',
        'appareil_maitre',
        op.structure.nomOrganisme,
      );
      return reussite(op.compte);
    });
  },

  async 'compte.creer'(op, auteur, permissions) {
    if (!permissions.peutGererEquipe) return echec(REFUS_EQUIPE);
    const { compte } = op;
    if (!estRoleCollaborateur(compte.role)) return echec('Ce rôle ne peut pas être donné à un compte.');
    const stores = op.invitation ? ['comptes', 'journal', 'meta'] : ['comptes', 'journal'];
    return transaction(stores, async () => {
      const identifiant = compte.identifiant.trim().toLowerCase();
      const existants = await store<Compte>('comptes').toArray();
      if (existants.some((c) => c.identifiant.trim().toLowerCase() === identifiant))
        throw new Refus(IDENTIFIANT_EXISTANT);
      await store<Compte>('comptes').add(compte);
      if (op.invitation) {
        const liste = (await store<{ valeur: unknown }>('meta').get(CLE_INVITATIONS))?.valeur;
        const anciennes = Array.isArray(liste) ? (liste as Invitation[]) : [];
        await store('meta').put({
          cle: CLE_INVITATIONS,
          valeur: [op.invitation, ...anciennes].slice(0, MAX_INVITATIONS),
        });
      }
      await ajouterJournalDansTransaction(
        auteur.identifiant,
        'AJOUT_COLLABORATEUR',
        compte.identifiant,
        compte.role,
      );
      return reussite(compte);
    });
  },

  async 'compte.activer'(op, auteur, permissions) {
    if (!permissions.peutGererEquipe) return echec(REFUS_EQUIPE);
    return transaction(['comptes', 'journal'], async () => {
      const compte = await store<Compte>('comptes').get(op.id);
      if (!compte) throw new Refus('Compte introuvable sur cet appareil.');
      if (compte.role === 'proprietaire') throw new Refus('Le compte Propriétaire ne peut pas être révoqué.');
      const modifie: Compte = { ...compte, actif: op.actif };
      await store<Compte>('comptes').put(modifie);
      await ajouterJournalDansTransaction(
        auteur.identifiant,
        op.actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
        compte.identifiant,
        compte.role,
      );
      return reussite(modifie);
    });
  },

  async 'structure.enregistrer'(op, auteur, permissions) {
    if (!permissions.peutGererParametres) return echec(REFUS_PARAMETRES);
    const refus = validerStructure(op.structure);
    if (refus) return echec(refus);
    return transaction(['parametres', 'journal'], async () => {
      await store('parametres').put({ cle: CLE_STRUCTURE, valeur: op.structure });
      await ajouterJournalDansTransaction(
        auteur.identifiant || 'proprietaire',
        'MAJ_PARAMETRES',
        CLE_STRUCTURE,
        op.structure.nomOrganisme,
      );
      return reussite(op.structure);
    });
  },

  async 'invitations.enregistrer'(op, _auteur, permissions) {
    if (!permissions.peutGererEquipe) return echec(REFUS_EQUIPE);
    const invitations = op.invitations.slice(0, MAX_INVITATIONS);
    const { journal } = op;
    return transaction(journal ? ['meta', 'journal'] : ['meta'], async () => {
      await store('meta').put({ cle: CLE_INVITATIONS, valeur: invitations });
      if (journal)
        await ajouterJournalDansTransaction(
          journal.utilisateur,
          journal.action,
          journal.cible,
          journal.details,
        );
      return reussite(invitations);
    });
  },

  async 'formation.enregistrer'(op) {
    const { resultat } = op;
    if (resultat.id !== `${resultat.apprenant_id}::${resultat.module_id}`)
      return echec('Résultat de formation mal formé.');
    return transaction(['formation'], async () => {
      await store('formation').put(resultat);
      return reussite(resultat);
    });
  },

  async 'wifi.appliquer'(op) {
    const lue = lireMutationTiree(op.mutation);
    const refuser = (refus: RefusMutation) =>
      ajouterJournalDansTransaction(refus.utilisateur, 'MUTATION_WIFI_REFUSEE', refus.cible, refus.raison);
    if (!lue.ok) {
      const { raison, cible, utilisateur } = lue;
      const refus = { raison, cible, utilisateur };
      return transaction(['journal'], async () => {
        await refuser(refus);
        return reussite({ appliquee: false, refus });
      });
    }
    const m = lue.mutation;
    if (m.type === 'service') return appliquerServiceTire({ ...m, type: 'service' });
    return transaction(
      [...storesEcriture(m.table), 'comptes'],
      async () => {
        // The rights are those of the collaborator's account here, whatever the server decided.
        const identifiant = m.utilisateur.trim().toLowerCase();
        const compte = (await store<Compte>('comptes').toArray()).find(
          (c) => c.identifiant.trim().toLowerCase() === identifiant,
        );
        const droits = permissionsRole(compte?.role);
        const raison = !compte
          ? 'Compte collaborateur introuvable sur cet appareil.'
          : m.type === 'upsert'
            ? droits.peutEcrire
              ? null
              : REFUS_ECRITURE
            : droits.peutSupprimer
              ? null
              : REFUS_SUPPRESSION;
        if (raison !== null) {
          const refus = { raison, cible: `${m.table}:${m.record?.id ?? m.id}`, utilisateur: m.utilisateur };
          await refuser(refus);
          return reussite({ appliquee: false, refus });
        }
        if (m.type === 'upsert') {
          // The change's own operation id makes a second delivery harmless; the version is this
          // device's count, not the server's. The server numbered the record one above the version
          // the phone's change was accepted on: that is the version it was made from.
          const record = m.record!;
          const valeurs = { ...record, op_uuid: m.op_uuid || record.op_uuid };
          // While an earlier change of the record waits for the owner's choice, the server's numbers
          // no longer match this device's: a later change is compared field by field (base 0).
          const recue = Number(record.version_enregistrement);
          const enAttente = (await conflitsWifi()).some((c) => c.table === m.table && c.id === record.id);
          const issue = await ecrireFicheDansTransaction(m.table, valeurs, m.utilisateur, {
            maintenant: maintenantIso(),
            versionBase: enAttente ? 0 : Number.isSafeInteger(recue) && recue > 0 ? recue - 1 : undefined,
          });
          if (issue.conflit) {
            const conflit: Conflit = {
              table: m.table,
              id: record.id,
              local: issue.conflit.stockee,
              distant: { ...issue.conflit.proposee, version_enregistrement: recue || 1 },
              source: 'wifi',
            };
            await garderConflitWifi(conflit);
            await ajouterJournalDansTransaction(
              m.utilisateur,
              'MUTATION_WIFI_CONFLIT',
              `${m.table}:${record.id}`,
              `champs=${issue.conflit.champs.join(',')}`,
            );
            return reussite({ appliquee: false, conflit });
          }
        } else {
          await supprimerDansTransaction(m.table, [m.id!], m.utilisateur);
        }
        return reussite({ appliquee: true });
      },
      // The accounts are only read; "meta" takes the write notes and tombstones of the store.
      [m.table, 'journal'],
    );
  },

  async 'wifi.retenir'(op) {
    return transaction(
      ['meta'],
      async () => {
        await store('meta').put({ cle: CLE_MUTATIONS_RETENUES, valeur: [...op.retenues] });
        if (op.abandonnees)
          await store('meta').put({ cle: CLE_MUTATIONS_ABANDONNEES, valeur: [...op.abandonnees] });
        return reussite(null);
      },
      // The sharing cycle's own bookkeeping: nothing that a screen shows or that is shared.
      [],
    );
  },

  async 'compte.premierAcces'(op) {
    const recu = (typeof op.compte === 'object' && op.compte !== null ? op.compte : {}) as Partial<Compte>;
    if (typeof recu.id !== 'string') return echec('Compte reçu mal formé.');
    const hex = (v: unknown): v is string => typeof v === 'string' && /^[0-9a-f]+$/.test(v);
    // The server takes new secrets only at a first access, and always the three of them.
    if (recu.premier_acces !== false || !hex(recu.sel_hex) || !hex(recu.pin_hash_hex)) return reussite(null);
    const motDePasse = recu.mot_de_passe_hash_hex;
    if (motDePasse !== undefined && motDePasse !== '' && !hex(motDePasse)) return reussite(null);
    const id = recu.id;
    return transaction(['comptes', 'journal'], async () => {
      const local = await store<Compte>('comptes').get(id);
      if (!local || !estRoleCollaborateur(local.role) || local.premier_acces !== true) return reussite(null);
      const modifie: Compte = {
        ...local,
        sel_hex: recu.sel_hex!,
        pin_hash_hex: recu.pin_hash_hex!,
        ...(motDePasse !== undefined ? { mot_de_passe_hash_hex: motDePasse } : {}),
        premier_acces: false,
      };
      await store<Compte>('comptes').put(modifie);
      await ajouterJournalDansTransaction(
        local.identifiant,
        'PREMIER_ACCES_WIFI',
        local.identifiant,
        'secrets_personnalises',
      );
      return reussite(modifie);
    });
  },

  async 'paquet.importer'(op, auteur, permissions) {
    if (!permissions.peutGererEquipe) return echec(REFUS_EQUIPE);
    for (const { table } of op.ecritures) {
      const inconnue = tableConnue(table);
      if (inconnue) return inconnue;
    }
    if (op.ecritures.some((e) => !e.fiches.every(estFicheRecue)))
      return echec('Chaque fiche doit porter un identifiant texte.');
    const tables = catalogueModules.map((m) => m.table);
    return transaction(storesEcriture(...tables), async () => {
      const supprimes = await appliquerTombstonesDansTransaction(
        op.tombstones,
        auteur.identifiant || 'proprietaire',
      );
      for (const { table, fiches } of op.ecritures)
        for (const fiche of fiches)
          await ecrireFicheTelleQuelleDansTransaction(
            table,
            fiche as Fiche,
            auteur.identifiant || 'proprietaire',
          );
      return reussite(supprimes);
    });
  },

  async 'conflit.resoudre'(op, auteur, permissions) {
    if (!permissions.peutEcrire) return echec(REFUS_ECRITURE);
    const inconnue = tableConnue(op.table);
    if (inconnue) return inconnue;
    if (!estFicheRecue(op.fiche)) return echec('Fiche sans identifiant.');
    return transaction(storesEcriture(op.table), async () => {
      const stockee = await store<Fiche>(op.table).get(op.fiche.id);
      if (stockee && Number(stockee.version_enregistrement) >= Number(op.fiche.version_enregistrement))
        throw new Refus(MESSAGE_CONFLIT_DEPASSE);
      const fiche = await ecrireFicheTelleQuelleDansTransaction(
        op.table,
        op.fiche,
        auteur.identifiant || 'proprietaire',
      );
      await oublierConflitWifi(op.table, op.fiche.id);
      await ajouterJournalDansTransaction(
        auteur.identifiant || 'proprietaire',
        op.choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT',
        `${op.table}:${op.fiche.id}`,
        `version=${fiche.version_enregistrement}`,
      );
      return reussite(fiche);
    });
  },

  async 'service.enregistrer'(op, auteur, permissions) {
    return permissions.peutEcrire ? ecrireService(op, auteur.identifiant, false) : echec(REFUS_ECRITURE);
  },

  async 'service.encaisser'(op, auteur, permissions) {
    return permissions.peutEcrire ? ecrireService(op, auteur.identifiant, true) : echec(REFUS_ECRITURE);
  },

  async 'stock.inventaire'(op, auteur, permissions) {
    return permissions.peutEcrire
      ? validerInventaire(op.comptages, auteur.identifiant)
      : echec(REFUS_ECRITURE);
  },

  async 'stock.reglage'(op, auteur, permissions) {
    return permissions.peutGererParametres
      ? reglerDeduction(op.moment, auteur.identifiant)
      : echec(REFUS_PARAMETRES);
  },

  async 'cloture.valider'(op, auteur, permissions) {
    if (!permissions.peutEcrire || !permissions.peutVoirAudit)
      return echec('La clôture de journée est réservée au propriétaire et au gestionnaire.');
    return cloturerJournee(op, auteur.identifiant);
  },

  async 'exemples.generer'(_op, auteur, permissions) {
    if (!permissions.peutEcrire) return echec(REFUS_ECRITURE);
    return genererExemples(auteur.identifiant);
  },

  async 'exemples.effacer'(_op, auteur, permissions) {
    if (!permissions.peutSupprimer) return echec(REFUS_SUPPRESSION);
    return effacerExemples(auteur.identifiant);
  },

  async 'sauvegarde.restaurer'(op, auteur, permissions) {
    if (!permissions.peutGererParametres) return echec(REFUS_PARAMETRES);
    return restaurerSauvegarde(op.contenu, auteur.identifiant, op.progression);
  },
};

/** What a failure says before the error's own text, by operation. */
const PREFIXES: Partial<Record<TypeOperation, string>> = {
  'fiche.enregistrer': 'Enregistrement non appliqué',
  'fiches.enregistrer': 'Import non appliqué',
  'fiches.supprimer': 'Suppression impossible',
  'proprietaire.creer': 'Impossible de créer le compte',
  'compte.creer': 'Impossible de créer le collaborateur',
  'compte.activer': 'Impossible de modifier ce compte',
  'structure.enregistrer': "Impossible d'enregistrer les paramètres",
  'formation.enregistrer': "Impossible d'enregistrer le résultat de l'évaluation",
  'paquet.importer': 'Fichier de synchronisation non appliqué',
  'conflit.resoudre': 'Impossible de résoudre le conflit',
  'stock.inventaire': 'Inventaire non enregistré',
};

function texteErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Carries out an operation on this device's database. */
export const executerLocalement: Executeur = async (operation, auteur) => {
  const locale = locales[operation.type] as Locale<typeof operation.type>;
  try {
    return await locale(operation, auteur, permissionsRole(auteur.role));
  } catch (e) {
    if (e instanceof Refus) return echec(e.message);
    return echec(`${PREFIXES[operation.type] ?? 'Modification non appliquée'} : ${texteErreur(e)}`);
  }
};

let executeurCourant: Executeur = executerLocalement;

/** Chooses who carries out the operations of the screens: this device, or the main device remotely. */
export function utiliserExecuteur(executeur: Executeur): void {
  executeurCourant = executeur;
}

/** Carries out an operation with the executor in use; the screens call this one. */
export const executer: Executeur = (operation, auteur) => executeurCourant(operation, auteur);
