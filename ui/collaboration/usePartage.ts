// The main device's sharing state, held by the root: the host's state, the 2-second cycle while
// sharing is on, the invitation on show, the changes set aside, and the team screen's handlers.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Compte } from '../core/roles';
import { hotePresent } from '../core/hote';
import { ajouterJournal } from '../core/journal';
import { lireConflitsWifi, lireMutationsWifi } from '../core/lectures';
import { executer, type Auteur } from '../core/operations';
import { echec, reussite, type Resultat } from '../core/resultat';
import { creerCyclePartage } from './cyclePartage';
import type { Conflit } from './fusion';
import {
  adresseBaseCollaboration,
  ajouterInvitation,
  creerInvitation,
  validerInvitation,
  type Invitation,
} from './invitations';
import { lireRetenues, type MutationRetenue } from './mutationsTirees';
import { memesAppareils } from './tirage';
import {
  arreterPartage,
  demarrerTirageDistant,
  etatPartageParDefaut,
  lireEtatPartage,
  lireInvitations,
  portPartage,
  revoquerAppareil,
  type EtatPartage,
  type SessionVisible,
} from './partage';

export const PERIODE_CYCLE_MS = 2000;

const MESSAGE_PARTAGE_REQUIS =
  "Activez d'abord le partage Wi-Fi local : le lien et le QR Code d'invitation doivent porter l'adresse que les téléphones peuvent joindre.";

function texteErreur(e: unknown): string {
  const texte = e instanceof Error ? e.message.trim() : '';
  if (texte === '') return "l'application n'a pas répondu.";
  return /[.!?]$/.test(texte) ? texte : `${texte}.`;
}

/**
 * Journals a sharing action already done; what to add to its message when the entry could not be
 * written (the action stands: the server has already changed).
 */
async function noteJournal(utilisateur: string, action: string, cible: string, details: string) {
  try {
    await ajouterJournal(utilisateur, action, cible, details);
    return '';
  } catch {
    return " Attention : le journal d'audit n'a pas pu enregistrer cette action.";
  }
}

export interface Partage {
  etat: EtatPartage;
  hote: boolean;
  invitation: Invitation | null;
  abandons: MutationRetenue[];
  basculer(): Promise<string>;
  revoquer(session: SessionVisible): Promise<string>;
  /** Creates, stores and shows a new invitation for the account. */
  inviter(compte: Compte): Promise<Resultat<Invitation>>;
  verifierCode(code: string): Promise<{ ok: boolean; message: string }>;
  /**
   * Runs one cycle now (after a local change); `verifier` compares the accounts, settings and
   * invitations with what was published even without a noticed write.
   */
  synchroniser(verifier?: boolean): Promise<void>;
  /** The last activity the host reported for a session (it changes with every phone's request). */
  derniereActivite(token: string): number | undefined;
}

interface Options {
  /** Who runs sharing on this device: the journal names it, its role decides what it may store. */
  auteur: Auteur;
  onFichesAppliquees: () => void;
  onComptesModifies: () => Promise<void>;
  /** Collaborators' changes that met a newer version here (kept ones at start, then new ones). */
  onConflits: (liste: Conflit[]) => void;
}

export function usePartage({ auteur, onFichesAppliquees, onComptesModifies, onConflits }: Options): Partage {
  const [etat, setEtat] = useState<EtatPartage>(etatPartageParDefaut);
  const [invitation, setInvitation] = useState<Invitation | null>(null);
  const [abandons, setAbandons] = useState<MutationRetenue[]>([]);
  const hote = hotePresent();
  const rappels = useRef({ onFichesAppliquees, onComptesModifies, onConflits, auteur });
  rappels.current = { onFichesAppliquees, onComptesModifies, onConflits, auteur };
  const utilisateur = auteur.identifiant || 'proprietaire';

  const activites = useRef(new Map<string, number>());
  const cycle = useRef(
    creerCyclePartage(
      {
        onFichesAppliquees: () => rappels.current.onFichesAppliquees(),
        onComptesRecus: () => rappels.current.onComptesModifies(),
        onInvitationsRecues: (liste) =>
          setInvitation((montree) =>
            montree
              ? { ...montree, statut: liste.find((i) => i.code === montree.code)?.statut ?? montree.statut }
              : null,
          ),
        onEtat: (sessions, revision) => {
          // The activity times change at every phone's request: kept apart, so that an idle cycle
          // re-renders nothing; the state changes when a device comes or goes.
          activites.current = new Map(sessions.map((s) => [s.token, s.derniere_activite_ms]));
          setEtat((e) =>
            e.actif && (e.revision !== revision || !memesAppareils(e.sessions, sessions))
              ? { ...e, sessions, revision }
              : e,
          );
        },
        onAbandons: setAbandons,
        onConflits: (liste) => rappels.current.onConflits(liste),
      },
      () => rappels.current.auteur,
    ),
  ).current;

  useEffect(() => {
    if (!hote) return;
    void lireEtatPartage().then(setEtat);
    void lireMutationsWifi().then((m) => setAbandons(lireRetenues(m.abandonnees)));
    void lireConflitsWifi().then((liste) => {
      if (liste.length > 0) rappels.current.onConflits(liste);
    });
  }, []);

  useEffect(() => {
    if (!etat.actif) return;
    // A worker checks, where it can reach the host, whether a pull would bring something: the page
    // then only publishes its own writes every cycle, and pulls when told to.
    let pageTire = true;
    const distant = demarrerTirageDistant(
      PERIODE_CYCLE_MS,
      () => void cycle.executer(),
      () => (pageTire = true),
    );
    if (distant) pageTire = false;
    const minuterie = setInterval(() => void cycle.executerSiLibre(pageTire), PERIODE_CYCLE_MS);
    return () => {
      clearInterval(minuterie);
      distant?.arreter();
    };
  }, [etat.actif]);

  async function basculer(): Promise<string> {
    if (!hote)
      return "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.";
    if (etat.actif) {
      try {
        await arreterPartage();
      } catch (e) {
        return `Impossible d'arrêter le serveur Wi-Fi local : ${texteErreur(e)}`;
      }
      setEtat({ ...etatPartageParDefaut, actif: false });
      // Its link and QR code lead to the stopped server: no phone could use them any more.
      setInvitation(null);
      return (
        'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.' +
        (await noteJournal(utilisateur, 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete'))
      );
    }
    let r: EtatPartage;
    try {
      r = await cycle.demarrer(portPartage());
    } catch (e) {
      return `Impossible de démarrer le serveur Wi-Fi local : ${texteErreur(e)}`;
    }
    setEtat(r);
    return (
      `Partage Wi-Fi local actif sur ${r.url_base}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.` +
      (await noteJournal(utilisateur, 'DEMARRAGE_WIFI_LOCAL', r.url_base, 'actif'))
    );
  }

  async function revoquer(session: SessionVisible): Promise<string> {
    const libelle = `${session.identifiant} (${session.device_label})`;
    try {
      await revoquerAppareil(session.token);
    } catch (e) {
      return `Révocation impossible de l'appareil « ${libelle} » : ${texteErreur(e)} Il reste connecté.`;
    }
    setEtat((e) => ({ ...e, sessions: e.sessions.filter((s) => s.token !== session.token) }));
    return (
      `Appareil « ${libelle} » déconnecté et révoqué immédiatement.` +
      (await noteJournal(utilisateur, 'REVOCATION_APPAREIL_WIFI', libelle, session.token.slice(0, 10)))
    );
  }

  async function inviter(compte: Compte): Promise<Resultat<Invitation>> {
    // On the main device the page's own address is 127.0.0.1, which no phone can reach: the link must
    // carry the address the sharing server announces on the Wi-Fi.
    if (hote && !(etat.actif && etat.url_base !== '')) return echec(MESSAGE_PARTAGE_REQUIS);
    const base = adresseBaseCollaboration(etat.url_base, etat.actif, location.origin);
    const nouvelle = creerInvitation(compte, base);
    const liste = ajouterInvitation(await lireInvitations(), nouvelle);
    const r = await executer(
      { type: 'invitations.enregistrer', invitations: liste.map((i) => ({ ...i })) },
      auteur,
    );
    if (!r.ok) return r;
    setInvitation(nouvelle);
    if (etat.actif) await cycle.executer(true);
    return reussite(nouvelle);
  }

  async function verifierCode(code: string): Promise<{ ok: boolean; message: string }> {
    if (!/^\d{6}$/.test(code)) return { ok: false, message: "Saisissez le code d'invitation à 6 chiffres." };
    const liste = await lireInvitations();
    const trouvee = liste.find((i) => i.code === code);
    if (!trouvee)
      return { ok: false, message: "Aucun code d'invitation correspondant trouvé sur cet appareil maître." };
    const raison = validerInvitation(trouvee, code, new Date());
    if (raison !== null) return { ok: false, message: raison || 'Code refusé.' };
    const r = await executer(
      {
        type: 'invitations.enregistrer',
        invitations: liste.map((i) => (i === trouvee ? { ...i, statut: 'consommee' as const } : { ...i })),
        journal: {
          utilisateur: trouvee.identifiant,
          action: 'INVITATION_VALIDEE',
          cible: code,
          details: '15min_ok',
        },
      },
      auteur,
    );
    if (!r.ok) return { ok: false, message: r.message };
    if (invitation?.code === code) setInvitation({ ...invitation, statut: 'consommee' });
    return {
      ok: true,
      message: `Invitation ${code} vérifiée et validée pour ${trouvee.nom_complet} (${trouvee.identifiant}). Ce collaborateur peut se connecter.`,
    };
  }

  return {
    etat,
    hote,
    invitation,
    abandons,
    basculer,
    revoquer,
    inviter,
    verifierCode,
    synchroniser: (verifier = false) => (etat.actif ? cycle.executer(verifier) : Promise.resolve()),
    derniereActivite: (token) => activites.current.get(token),
  };
}
