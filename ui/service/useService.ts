// The screens' side of the service: the dining-room records and the menu (this device's stores, or the
// main device's copy on a collaborator's phone), read again on every change and every two seconds;
// the orders being taken and not sent yet (kept on the device); and the writes, through the operations.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { ValeursFiche } from '../core/catalogue';
import type { Fiche } from '../core/fiches';
import { fichesExternes, lireFichesModule } from '../core/listes/chargement';
import { executer, executerLocalement, type Auteur } from '../core/operations';
import { executeurDistant, type EnvoiMutation } from '../core/operationsDistantes';
import type { MotifService } from '../core/operationsService';
import type { Resultat } from '../core/resultat';
import { nouvelUuid } from '../core/temps';
import { CLE_BROUILLONS, lireBrouillons, type Brouillon } from './brouillons';
import { TABLE_CARTE, TABLE_SALLE, type Ligne } from './regles';

/** How often the screens read the records again (the phones' sync runs at the same pace). */
export const CADENCE_LECTURE_MS = 2000;

export interface SourceService {
  auteur: Auteur;
  /** Collaborator's phone only: the main device's records and the sender of changes. */
  tablesExternes?: Readonly<Record<string, readonly ValeursFiche[]>>;
  onMutationExterne?: EnvoiMutation;
  /** Bumped when collaborators' changes were written on the main device. */
  arrivees: number;
}

export type { Brouillon };

function lireBrouillonsGardes(): Brouillon[] {
  try {
    return lireBrouillons(localStorage.getItem(CLE_BROUILLONS));
  } catch {
    return [];
  }
}

/** Keeps the orders being taken; a storage that refuses (full, private mode) leaves them in memory. */
function garderBrouillons(brouillons: readonly Brouillon[]): void {
  try {
    if (brouillons.length === 0) localStorage.removeItem(CLE_BROUILLONS);
    else localStorage.setItem(CLE_BROUILLONS, JSON.stringify(brouillons));
  } catch {
    // Nothing more to do: the orders stay on screen and are sent as usual.
  }
}

// Orders being taken outlive a visit to another screen, a reload and a power cut (local storage).
let brouillonsGardes: Brouillon[] | null = null;

/** Each record at its newest version, between what was read and what this screen just wrote. */
function plusRecentes(
  lues: readonly ValeursFiche[],
  ecrites: ReadonlyMap<string, ValeursFiche>,
): ValeursFiche[] {
  const parId = new Map<string, ValeursFiche>();
  for (const f of lues) parId.set(String(f.id), f);
  for (const [id, f] of ecrites) {
    const lue = parId.get(id);
    if (!lue || Number(f.version_enregistrement) > Number(lue.version_enregistrement)) parId.set(id, f);
  }
  return [...parId.values()];
}

export function useService(p: SourceService) {
  const executeur = useMemo(
    () => (p.onMutationExterne ? executeurDistant(p.onMutationExterne, executerLocalement) : executer),
    [p.onMutationExterne],
  );
  const [lues, setLues] = useState<{ salle: ValeursFiche[]; carte: ValeursFiche[] }>({
    salle: [],
    carte: [],
  });
  const [ecrites, setEcrites] = useState<ReadonlyMap<string, ValeursFiche>>(new Map());
  const [maintenant, setMaintenant] = useState(() => new Date());
  const [brouillons, setBrouillonsEtat] = useState<Brouillon[]>(
    () => (brouillonsGardes ??= lireBrouillonsGardes()),
  );
  const [erreur, setErreur] = useState('');

  const lire = async () => {
    try {
      if (p.tablesExternes)
        setLues({
          salle: fichesExternes(p.tablesExternes, TABLE_SALLE, false),
          carte: fichesExternes(p.tablesExternes, TABLE_CARTE, false),
        });
      else {
        const [salle, carte] = await Promise.all([
          lireFichesModule(TABLE_SALLE, false),
          lireFichesModule(TABLE_CARTE, false),
        ]);
        setLues((avant) => (avant.salle === salle && avant.carte === carte ? avant : { salle, carte }));
      }
    } catch (e) {
      setErreur(`Impossible de lire les données locales : ${String(e)}`);
    }
  };

  useEffect(() => {
    void lire();
  }, [p.tablesExternes ?? null, p.arrivees]);
  useEffect(() => {
    const minuterie = setInterval(() => {
      setMaintenant(new Date());
      if (!p.tablesExternes) void lire();
    }, CADENCE_LECTURE_MS);
    return () => clearInterval(minuterie);
  }, [p.tablesExternes ?? null]);

  const salle = useMemo(() => plusRecentes(lues.salle, ecrites), [lues.salle, ecrites]);

  const setBrouillons = (maj: (avant: Brouillon[]) => Brouillon[]) => {
    const apres = maj(brouillonsGardes ?? lireBrouillonsGardes());
    brouillonsGardes = apres;
    garderBrouillons(apres);
    setBrouillonsEtat(apres);
  };

  /**
   * Writes lines of the service as one operation: each line with a new operation id (so that a
   * repeated delivery is applied once) and the version it was read at (so that a line changed
   * elsewhere meanwhile is not overwritten).
   */
  async function ecrire(
    type: 'service.enregistrer' | 'service.encaisser',
    motif: MotifService,
    lignes: readonly Ligne[],
    details = '',
  ): Promise<Resultat<Fiche[]>> {
    const versions: Record<string, number> = {};
    for (const l of lignes) {
      const stockee = salle.find((f) => f.id === l.id);
      if (stockee) versions[l.id] = Number(stockee.version_enregistrement) || 0;
    }
    const r = await executeur(
      { type, motif, lignes: lignes.map((l) => ({ ...l, op_uuid: nouvelUuid() })), versions, details },
      p.auteur,
    );
    if (r.ok)
      setEcrites((avant) => {
        const apres = new Map(avant);
        for (const f of r.valeur) apres.set(f.id, f);
        return apres;
      });
    if (!r.ok) setErreur(r.message);
    void lire();
    return r;
  }

  return { salle, carte: lues.carte, maintenant, brouillons, setBrouillons, ecrire, erreur, setErreur };
}

export type Service = ReturnType<typeof useService>;
