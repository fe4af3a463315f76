// The collaborator's browser, held by the root: the session token of this tab, the account, the copy
// of the shared records with the offline queue on top, the 4-second refresh, sending changes, logout.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Compte } from '../core/roles';
import { catalogueModules, type ValeursFiche } from '../core/catalogue';
import { estMouvement, TABLE_MOUVEMENTS } from '../core/stocks/regles';
import { nouvelUuid, maintenantIso } from '../core/temps';
import type { Mutation, ReponseMutation as ReponseEspace } from '../core/operationsDistantes';
import {
  chargerInstantane,
  deconnecterCollaborateur,
  envoyerRequeteMutation,
  envoyerRequeteService,
  lireJeton,
  oublierJeton,
} from './client';
import { ajouterSuppressions, appliquerChangements, lireChangements } from './delta';
import {
  appliquerFile,
  lireFile,
  mettreEnFile,
  retirerDeFile,
  viderFile,
  type OperationEnAttente,
  type TablesCollaborateur,
} from './fileAttente';
import { estFicheRecue, type ChoixConflit, type Conflit } from './fusion';

export const PERIODE_RAFRAICHISSEMENT_MS = 4000;

const TABLES = catalogueModules.map((m) => m.table);
/** The stores of the phone's copy: the module stores, and the stock movements it only reads. */
const TABLES_COPIE = [...TABLES, TABLE_MOUVEMENTS];

/**
 * What a received row of `table` must be: a movement with every field of its kind, else a record
 * with a text id (a movement has one too).
 */
const ligneValable = (table: string): ((v: unknown) => boolean) =>
  table === TABLE_MOUVEMENTS ? estMouvement : estFicheRecue;

function lireTables(valeur: unknown): TablesCollaborateur {
  const brut = (typeof valeur === 'object' && valeur !== null ? valeur : {}) as Record<string, unknown>;
  const tables: TablesCollaborateur = {};
  for (const table of TABLES_COPIE) {
    const liste = brut[table];
    tables[table] = Array.isArray(liste)
      ? (liste.filter(ligneValable(table)) as Record<string, unknown>[])
      : [];
  }
  return tables;
}

export interface Collaborateur {
  jeton: string;
  compte: Compte | null;
  structure: Record<string, unknown> | null;
  /** The shared records with the queued changes on top: what every screen shows. */
  tables: TablesCollaborateur;
  enLigne: boolean;
  enAttente: number;
  /** Message of the join screen (revocation, expiry, logout). */
  messageRejoindre: string;
  /** Last problem to show in the banner (a queued change refused later). */
  alerte: string;
  /** First load: bytes received and announced, while it lasts. */
  chargement: { recus: number; total: number } | null;
  connecte(jeton: string, compte: Compte, structure: unknown): void;
  rafraichir(): Promise<void>;
  synchroniser(): Promise<void>;
  envoyerMutation(m: Mutation): Promise<ReponseEspace>;
  resoudre(conflit: Conflit, choix: ChoixConflit): Promise<void>;
  deconnecter(message: string): Promise<void>;
}

interface Options {
  actif: boolean;
  onConflits: (conflits: Conflit[]) => void;
}

export function useCollaborateur({ actif, onConflits }: Options): Collaborateur {
  const [jeton, setJeton] = useState(() => (actif ? lireJeton() : ''));
  const [compte, setCompte] = useState<Compte | null>(null);
  const [structure, setStructure] = useState<Record<string, unknown> | null>(null);
  const [tablesServeur, setTablesServeur] = useState<TablesCollaborateur>({});
  const [enLigne, setEnLigne] = useState(true);
  const [versionFile, setVersionFile] = useState(0);
  const [messageRejoindre, setMessageRejoindre] = useState('');
  const [alerte, setAlerte] = useState('');
  const [chargement, setChargement] = useState<{ recus: number; total: number } | null>(null);
  const revision = useRef<number | undefined>(undefined);
  // The deletions known with the copy: a later answer's new ones are taken off the copy too.
  const traces = useRef<unknown[]>([]);
  const compteCourant = useRef(compte);
  compteCourant.current = compte;
  const jetonCourant = useRef(jeton);
  jetonCourant.current = jeton;

  const file = useMemo(() => (actif ? lireFile(localStorage) : []), [actif, versionFile]);
  const tables = useMemo(() => appliquerFile(tablesServeur, file), [tablesServeur, file]);
  const fileChangee = () => setVersionFile((v) => v + 1);

  function terminer(message: string) {
    oublierJeton();
    setJeton('');
    setCompte(null);
    setTablesServeur({});
    revision.current = undefined;
    traces.current = [];
    setMessageRejoindre(message);
  }

  async function rafraichir(): Promise<void> {
    const j = jetonCourant.current;
    if (!j) return;
    const premier = revision.current === undefined;
    // The first load asks since revision 0: the server then sends everything in its compact layout.
    const r = await chargerInstantane(
      j,
      revision.current ?? 0,
      premier ? (recus, total) => setChargement({ recus, total }) : undefined,
    );
    if (premier) setChargement(null);
    if (j !== jetonCourant.current) return;
    if (r.revoque) {
      terminer(r.erreur ?? 'Votre session a été révoquée ou a expiré.');
      return;
    }
    if (!r.ok || !r.corps) {
      // A tab reopened with a token that no longer opens anything goes back to the join screen.
      if (compteCourant.current === null) terminer(r.erreur ?? 'Réseau Wi-Fi temporairement inaccessible.');
      else setEnLigne(false);
      return;
    }
    setEnLigne(true);
    const c = r.corps;
    // Nothing changed since the copy held: the screens keep their lists as they are.
    if (typeof c.revision === 'number' && c.revision === revision.current) return;
    if (typeof c.structure === 'object' && c.structure !== null)
      setStructure(c.structure as Record<string, unknown>);
    if (typeof c.compte === 'object' && c.compte !== null) setCompte(c.compte as Compte);
    const tombstones = Array.isArray(c.tombstones) ? (c.tombstones as unknown[]) : null;
    if (c.tables !== undefined) setTablesServeur(lireTables(c.tables));
    else if (c.changements !== undefined || tombstones) {
      let changements = lireChangements(c.changements, TABLES_COPIE, ligneValable);
      if (tombstones) changements = ajouterSuppressions(changements, traces.current, tombstones, TABLES);
      setTablesServeur((t) => appliquerChangements(t, changements));
    }
    if (tombstones) traces.current = tombstones;
    if (typeof c.revision === 'number') revision.current = c.revision;
    fileChangee();
  }

  async function synchroniser(): Promise<void> {
    const j = jetonCourant.current;
    if (!j) return;
    if (lireFile(localStorage).length === 0) {
      await rafraichir();
      return;
    }
    const bilan = await viderFile(localStorage, (op) => envoyerRequeteMutation(j, op));
    fileChangee();
    if (bilan.revoque !== undefined) {
      terminer(bilan.revoque);
      return;
    }
    if (bilan.conflits.length > 0) onConflits(bilan.conflits);
    if (bilan.refusees.length > 0)
      setAlerte(`${bilan.refusees.length} opération(s) refusée(s) : ${bilan.refusees[0]!.erreur}`);
    if (bilan.horsLigne) setEnLigne(false);
    else await rafraichir();
  }

  // The page learns it is a collaborator's after start-up: a session kept by this tab is taken up then.
  useEffect(() => {
    if (actif && jetonCourant.current === '') setJeton(lireJeton());
  }, [actif]);

  // Every 4 seconds while connected: the queue first, else the shared records.
  useEffect(() => {
    if (!actif || !jeton) return;
    void rafraichir();
    const minuterie = setInterval(() => void synchroniser(), PERIODE_RAFRAICHISSEMENT_MS);
    return () => clearInterval(minuterie);
  }, [actif, jeton]);

  /** A service change: one request, answered at once; nothing goes to the offline queue. */
  async function envoyerService(j: string, m: Mutation & { type: 'service' }): Promise<ReponseEspace> {
    const r = await envoyerRequeteService(j, { op_uuid: nouvelUuid(), ...m.service });
    if (r.revoque) {
      terminer(r.erreur ?? 'Session révoquée ou expirée par le Propriétaire.');
      return { ok: false, message: r.erreur };
    }
    if (r.horsLigne) {
      setEnLigne(false);
      return { ok: false, horsLigne: true };
    }
    if (!r.ok) return { ok: false, conflit: r.conflit, message: r.erreur };
    setEnLigne(true);
    await rafraichir();
    return { ok: true, records: (r.records ?? []).filter(estFicheRecue) };
  }

  async function envoyerMutation(m: Mutation): Promise<ReponseEspace> {
    const j = jetonCourant.current;
    if (!j) return { ok: false, message: 'Session Wi-Fi non active.' };
    if (m.type === 'service') return envoyerService(j, m);
    const record = m.type === 'upsert' ? (m.record as OperationEnAttente['record']) : undefined;
    const operation: OperationEnAttente = {
      op_uuid: typeof record?.op_uuid === 'string' && record.op_uuid !== '' ? record.op_uuid : nouvelUuid(),
      type: m.type,
      table: m.table,
      ...(record
        ? { record, base_version: m.type === 'upsert' ? m.base_version : undefined }
        : { id: (m as { id: string }).id }),
      cree_le: maintenantIso(),
    };
    const r = await envoyerRequeteMutation(j, operation);
    if (r.revoque) {
      terminer(r.erreur ?? 'Session révoquée ou expirée par le Propriétaire.');
      return { ok: false, message: r.erreur };
    }
    if (r.horsLigne) {
      setEnLigne(false);
      mettreEnFile(localStorage, operation);
      fileChangee();
      return {
        ok: true,
        horsLigne: true,
        record: record as ValeursFiche | undefined,
        message: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
      };
    }
    if (r.conflit && record && typeof r.current === 'object' && r.current !== null) {
      onConflits([
        {
          id: record.id,
          table: m.table,
          local: record,
          distant: r.current as Record<string, unknown>,
          source: 'wifi',
        },
      ]);
      return {
        ok: false,
        conflit: true,
        message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
      };
    }
    if (r.ok) {
      setEnLigne(true);
      await rafraichir();
      return { ok: true, record: (estFicheRecue(r.record) ? r.record : record) as ValeursFiche };
    }
    return { ok: false, message: r.erreur ?? "Action refusée par l'appareil maître." };
  }

  async function resoudre(conflit: Conflit, choix: ChoixConflit): Promise<void> {
    const j = jetonCourant.current;
    if (!j) return;
    if (choix === 'local') {
      const base = conflit.distant.version_enregistrement;
      await envoyerRequeteMutation(
        j,
        {
          op_uuid: nouvelUuid(),
          type: 'upsert',
          table: conflit.table,
          record: { ...conflit.local, id: conflit.id },
          base_version: typeof base === 'number' ? base : undefined,
          cree_le: maintenantIso(),
        },
        true,
      );
    }
    retirerDeFile(localStorage, (o) => !(o.table === conflit.table && o.record?.id === conflit.id));
    fileChangee();
    await rafraichir();
  }

  async function deconnecter(message: string): Promise<void> {
    const j = jetonCourant.current;
    terminer(message);
    if (j) await deconnecterCollaborateur(j);
  }

  return {
    jeton,
    compte,
    structure,
    tables,
    enLigne,
    enAttente: file.length,
    messageRejoindre,
    alerte,
    chargement,
    connecte(nouveau, c, s) {
      setJeton(nouveau);
      setCompte(c);
      if (typeof s === 'object' && s !== null) setStructure(s as Record<string, unknown>);
      setMessageRejoindre('');
      revision.current = undefined;
    },
    rafraichir,
    synchroniser,
    envoyerMutation,
    resoudre,
    deconnecter,
  };
}
