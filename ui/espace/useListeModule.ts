// The list side of the workspace: reading the module's records (and those its reference fields name),
// the remembered search, filter, sort and scroll, the sorted and filtered list and its key figures.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import { SEUIL_FENETRE } from './Tableaux';
import { ecouterEcritures } from '../core/lectures';
import { fichesExternes, fichesEnMemoire, lireFichesModule } from '../core/listes/chargement';
import { cartesIndicateurs, cartesIndicateursParTranches, type CarteIndicateur } from './indicateurs';
import {
  filtrage,
  normaliser,
  preparerRecherche,
  preparerRechercheParTranches,
  trierMemorise,
  trierParTranches,
  TOUS,
  type EtatListe,
  type Filtrage,
} from '../core/listes/liste';
import { memoireVue } from './memoire';

/** Runs some work when the page is idle, telling it how many milliseconds it may still take. */
function quandInactif(travail: (reste: () => number) => void): void {
  if (typeof window.requestIdleCallback === 'function')
    window.requestIdleCallback((echeance) => travail(() => echeance.timeRemaining()));
  else
    setTimeout(() => {
      const fin = performance.now() + 8;
      travail(() => fin - performance.now());
    }, 16);
}

/** Pause in the writes made elsewhere after which an open list reads its store again. */
const PAUSE_ECRITURES_MS = 300;

/** Pause in typing after which the key figures of a long list are computed. */
const PAUSE_SAISIE_MS = 200;

/** Filterings of the list kept for a search corrected back. */
const FILTRAGES_GARDES = 8;

/** Key figures of the long lists already shown, so that showing one again computes nothing. */
const cartesConnues = new WeakMap<readonly ValeursFiche[], { devise: string; cartes: CarteIndicateur[] }>();

export interface SourceListe {
  module: DefinitionModule;
  modeFormation: boolean;
  devise: string;
  /** The main device's records by store, on a collaborator's browser; else the local stores. */
  tablesExternes: Readonly<Record<string, readonly ValeursFiche[]>> | undefined;
  /** Bumped when records arrived from elsewhere (collaborators' changes): the list is read again. */
  arrivees?: number;
  onErreur: (message: string) => void;
}

export function useListeModule({
  module,
  modeFormation,
  devise,
  tablesExternes,
  arrivees,
  onErreur,
}: SourceListe) {
  const memoire = memoireVue.get(module.id);
  const [fiches, setFiches] = useState<ValeursFiche[]>([]);
  const [referencees, setReferencees] = useState<Record<string, ValeursFiche[]>>({});
  const [chargement, setChargement] = useState(true);
  const [etat, setEtat] = useState<EtatListe>(() => ({
    recherche: memoire?.recherche ?? '',
    filtreStatut: memoire?.filtreStatut ?? TOUS,
    triColonne: memoire?.triColonne ?? module.triDefaut.colonne,
    triSens: memoire?.triSens ?? module.triDefaut.sens ?? 'desc',
  }));
  const defilement = useRef({ scrollY: memoire?.scrollY ?? 0, liste: memoire?.defilementListe ?? 0 });
  /** Told of every fresh read, so that an open record sheet shows the record as it now stands. */
  const surLecture = useRef<(liste: ValeursFiche[]) => void>(() => undefined);

  const memoriser = (e: EtatListe = etat) => {
    memoireVue.set(module.id, {
      ...e,
      scrollY: defilement.current.scrollY,
      defilementListe: defilement.current.liste,
    });
  };
  const retenirDefilement = () => {
    defilement.current.scrollY = window.scrollY;
    memoriser();
  };
  const restaurerDefilement = () => {
    requestAnimationFrame(() => window.scrollTo({ top: defilement.current.scrollY, behavior: 'instant' }));
  };
  const changerEtat = (modif: Partial<EtatListe>) => {
    const nouveau = { ...etat, ...modif };
    setEtat(nouveau);
    memoriser(nouveau);
  };

  const tablesRef = [
    ...new Set(module.champs.filter((c) => c.type === 'reference' && c.reference).map((c) => c.reference!)),
  ];

  // Each read is numbered: what an older read finds later is not shown over a newer one.
  const lectures = useRef(0);
  const [partielle, setPartielle] = useState(false);

  /**
   * Reads the module's records and those of the stores its reference fields name. A quiet read (after
   * a write made elsewhere) keeps the list on screen instead of showing it loading.
   */
  const charger = async (discret = false): Promise<Record<string, ValeursFiche[]>> => {
    const numero = ++lectures.current;
    const courante = () => numero === lectures.current;
    if (!discret) setChargement(true);
    const refs: Record<string, ValeursFiche[]> = {};
    try {
      let liste: ValeursFiche[];
      if (tablesExternes) {
        liste = fichesExternes(tablesExternes, module.table, true);
        for (const t of tablesRef) refs[t] = fichesExternes(tablesExternes, t, false);
      } else {
        // What is kept in memory shows at once; the store is checked meanwhile and wins if it changed.
        // Else the newest records show first while the others are read.
        const enMemoire = fichesEnMemoire(module.table, modeFormation);
        if (enMemoire) {
          setFiches(enMemoire);
          setChargement(false);
        }
        liste = await lireFichesModule(
          module.table,
          modeFormation,
          enMemoire || discret
            ? undefined
            : (premieres) => {
                if (!courante()) return;
                setFiches(premieres);
                setPartielle(true);
              },
        );
        for (const t of tablesRef) refs[t] = await lireFichesModule(t, modeFormation).catch(() => []);
        // A long list is sorted and its search texts prepared by short slices before it is shown,
        // so that neither its first frame nor the first keystroke does that work in one go.
        if (liste.length > SEUIL_FENETRE && liste !== enMemoire) {
          await trierParTranches(module, liste, etat.triColonne, etat.triSens);
          await preparerRechercheParTranches(trierMemorise(module, liste, etat.triColonne, etat.triSens));
        }
      }
      if (courante()) {
        setFiches(liste);
        setReferencees(refs);
        surLecture.current(liste);
      }
    } catch (e) {
      onErreur(`Impossible de lire les données locales : ${String(e)}`);
    } finally {
      if (courante()) {
        setChargement(false);
        setPartielle(false);
      }
    }
    return refs;
  };

  useEffect(() => {
    void charger();
  }, [tablesExternes ?? null, arrivees]);

  // Writes that reach the store from elsewhere (samples, a restore, an import, another tab) show in
  // the open list once they stop for a moment; this page's own saves are already in the kept list,
  // which the read finds unchanged.
  useEffect(() => {
    if (tablesExternes) return;
    const suivies = new Set([module.table, ...tablesRef]);
    let minuterie: ReturnType<typeof setTimeout> | undefined;
    const arreter = ecouterEcritures((nom) => {
      if (!suivies.has(nom)) return;
      clearTimeout(minuterie);
      minuterie = setTimeout(() => void charger(true), PAUSE_ECRITURES_MS);
    });
    return () => {
      arreter();
      clearTimeout(minuterie);
    };
  }, [tablesExternes ?? null, modeFormation]);

  const triees = useMemo(
    () => trierMemorise(module, fiches, etat.triColonne, etat.triSens),
    [fiches, etat.triColonne, etat.triSens],
  );
  // The search texts of the sorted records are prepared while the page is idle, by small slices;
  // the work stops when another order or the end of the workspace makes it useless.
  useEffect(() => {
    let actif = true;
    const preparer = (debut: number, reste: () => number) => {
      let i = debut;
      do i = preparerRecherche(triees, i, 500);
      while (i < triees.length && reste() > 1);
      if (i < triees.length && actif) quandInactif((r) => preparer(i, r));
    };
    quandInactif((r) => preparer(0, r));
    return () => void (actif = false);
  }, [triees]);
  // The last filterings of the sorted list are kept by search and filter: a search shortened again
  // (a correction) finds its list as it was, the same array, whose key figures are known too.
  const dernierFiltrage = useRef<Filtrage | null>(null);
  const filtrages = useRef({ source: triees, parCle: new Map<string, Filtrage>() });
  const affichees = useMemo(() => {
    const gardes = filtrages.current;
    if (gardes.source !== triees) filtrages.current = { source: triees, parCle: new Map() };
    const { parCle } = filtrages.current;
    const cle = `${etat.filtreStatut}\u0001${normaliser(etat.recherche)}`;
    const garde = parCle.get(cle);
    const fait = garde ?? filtrage(module, triees, etat, dernierFiltrage.current);
    parCle.delete(cle);
    parCle.set(cle, fait);
    if (parCle.size > FILTRAGES_GARDES) parCle.delete(parCle.keys().next().value!);
    dernierFiltrage.current = fait;
    return fait.resultat;
  }, [triees, etat.recherche, etat.filtreStatut]);

  // The key figures of a long list follow once typing pauses, so that a keystroke in the search never
  // waits for the sums over every displayed record.
  const longue = affichees.length > SEUIL_FENETRE;
  const cartesImmediates = useMemo(
    () => (longue ? null : cartesIndicateurs(module, affichees, devise)),
    [affichees, devise],
  );
  const [cartesDifferees, setCartesDifferees] = useState<CarteIndicateur[]>([]);
  useEffect(() => {
    if (!longue) return;
    const connues = cartesConnues.get(affichees);
    if (connues?.devise === devise) {
      setCartesDifferees(connues.cartes);
      return;
    }
    let actif = true;
    const minuterie = setTimeout(() => {
      void cartesIndicateursParTranches(module, affichees, devise).then((cartes) => {
        cartesConnues.set(affichees, { devise, cartes });
        if (actif) setCartesDifferees(cartes);
      });
    }, PAUSE_SAISIE_MS);
    return () => {
      actif = false;
      clearTimeout(minuterie);
    };
  }, [affichees, devise]);
  const cartes = cartesImmediates ?? cartesDifferees;

  return {
    fiches,
    referencees,
    chargement,
    /** Only the newest records are shown yet: the others are being read. */
    partielle,
    etat,
    changerEtat,
    affichees,
    cartes,
    charger,
    surLecture,
    defilement,
    retenirDefilement,
    restaurerDefilement,
  };
}

export type ListeModule = ReturnType<typeof useListeModule>;
