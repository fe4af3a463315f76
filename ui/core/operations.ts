// Every change of the main device's data is an operation: a plain description (type and data, no
// functions, so it can travel as JSON) carried out by an executor for an author. The local executor
// checks the author's role, then writes the change and its journal entry in one IndexedDB transaction,
// after any journal append already under way; a failure leaves nothing written. A collaborator's
// browser swaps in a remote executor (`operationsDistantes.ts`): the screens do not know which.
import { baseLocale, signalerEcriture } from './base';
import { estTableModule, type ValeursFiche } from './catalogue';
import { effacerExemples, genererExemples } from './exemples';
import { enregistrerFiches, supprimerFiches, type Fiche } from './fiches';
import type { ContenuSauvegarde } from './fichierSauvegarde';
import { ajouterJournalDansTransaction, enFileJournal } from './journal';
import { echec, reussite, type Resultat } from './resultat';
import { estRoleCollaborateur, permissionsRole, type Compte, type PermissionsRole } from './roles';
import { restaurerSauvegarde, type BilanRestauration } from './sauvegarde';
import { CLE_STRUCTURE, validerStructure, type Structure } from './structure';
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
export interface EntreeDemandee {
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
}

export const CLE_INVITATIONS = 'invitations_equipe';
export const MAX_INVITATIONS = 30;

/** Each operation: what it is given, and what it gives back when it succeeds. */
export interface Operations {
  /**
   * Creates or updates one record (form, quick creation). `versionBase` is the version the values
   * were read at: the main device uses it to detect a conflict with a newer version; a local save
   * always follows the stored record.
   */
  'fiche.enregistrer': {
    demande: { table: string; valeurs: ValeursFiche; versionBase?: number; formation?: boolean };
    valeur: Fiche;
  };
  /** Creates or updates several records of one store, all or none (CSV import). */
  'fiches.enregistrer': {
    demande: { table: string; lignes: readonly ValeursFiche[]; formation?: boolean };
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

/** Runs `corps` in one read-write transaction over `stores`, queued behind the journal's appends. */
async function transaction<T>(stores: readonly string[], corps: () => Promise<T>): Promise<T> {
  const resultat = await enFileJournal(() => baseLocale().transaction('rw', [...stores], corps));
  for (const s of stores) signalerEcriture(s);
  return resultat;
}

/** Thrown inside a transaction to abort it with a message for the person. */
class Refus extends Error {}

function tableConnue(table: string): Resultat<never> | null {
  return estTableModule(table) ? null : echec(`Table inconnue : « ${table} ».`);
}

const store = <T>(nom: string) => baseLocale().table<T, string>(nom);

const locales: { [K in TypeOperation]: Locale<K> } = {
  async 'fiche.enregistrer'(op, auteur, permissions) {
    const r = await locales['fiches.enregistrer'](
      { type: 'fiches.enregistrer', table: op.table, lignes: [op.valeurs], formation: op.formation },
      auteur,
      permissions,
    );
    return r.ok ? reussite(r.valeur[0]!) : r;
  },

  async 'fiches.enregistrer'(op, auteur, permissions) {
    if (!permissions.peutEcrire) return echec(REFUS_ECRITURE);
    const inconnue = tableConnue(op.table);
    if (inconnue) return inconnue;
    return reussite(await enregistrerFiches(op.table, op.lignes, auteur.identifiant, op.formation === true));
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
