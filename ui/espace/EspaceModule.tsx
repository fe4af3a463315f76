// The module workspace: the list, the record sheet and the record form of one module, generated from
// its definition. The root hands it the module, the user's context and its callbacks.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { VueEspace } from '../cadre/ecrans';
import type { Structure } from '../cadre/structure';
import {
  evaluerCalcules,
  moduleParTable,
  valeursInitiales,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import { CreationRapide, ConfirmationSuppression, FeuilleActions, ProtectionSaisie } from './Dialogues';
import { icone } from './Icone';
import { SEUIL_FENETRE, type ProprietesTableau } from './Tableaux';
import { VueFiche } from './VueFiche';
import { VueFormulaire } from './VueFormulaire';
import { VueListe } from './VueListe';
import { lireCsv, nomFichierCsv, texteCsv, TYPE_CSV } from './csv';
import {
  enregistrerDepuisEspace,
  fichesExternes,
  fichesEnMemoire,
  lireFichesModule,
  supprimerDepuisEspace,
  type ContexteEnregistrement,
  type EnvoiMutation,
} from './donnees';
import { useEcranEtroit } from './ecran';
import { enregistrerFichier } from './fichier';
import { cartesIndicateurs, type CarteIndicateur } from './indicateurs';
import {
  filtrage,
  ligneCompte,
  preparerRecherche,
  triApresClic,
  trierMemorise,
  TOUS,
  type EtatListe,
  type Filtrage,
} from './liste';
import { ecrireBrouillon, effacerBrouillon, lireBrouillon, memoireVue } from './memoire';
import { cleAffichage, DEVISE_PAR_DEFAUT, validerChamps, validerDate } from './valeurs';
import './espace.css';

export type { VueEspace };

export interface ProprietesEspace {
  config: DefinitionModule;
  utilisateur: string;
  devise?: string;
  /** The company profile, for the documents and the record summary. */
  structure?: Structure;
  peutEcrire?: boolean;
  peutSupprimer?: boolean;
  modeFormation?: boolean;
  /** Given only on a collaborator's browser: the main device's records by store. */
  tablesExternes?: Readonly<Record<string, readonly ValeursFiche[]>>;
  onMutationExterne?: EnvoiMutation;
  onEntrainerFormulaire?: (moduleId: string) => void;
  onDonneesModifiees?: () => void;
  onDirtyChange?: (sale: boolean) => void;
  onVueChange?: (vue: VueEspace, titre: string) => void;
}

/** Everything is reset when the module or the training mode changes. */
export function EspaceModule(p: ProprietesEspace) {
  return <Espace key={`${p.config.id}-${p.modeFormation === true}`} {...p} />;
}

interface Edition {
  valeurs: ValeursFiche;
  idEdition: string | null;
  versionBase: number;
  sale: boolean;
  erreurs: Record<string, string>;
}

interface Rapide {
  champCle: string;
  cible: DefinitionModule;
  valeurs: ValeursFiche;
  erreur: string;
}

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

/** Pause in typing after which the key figures of a long list are computed. */
const PAUSE_SAISIE_MS = 200;

const EDITION_VIDE: Edition = { valeurs: {}, idEdition: null, versionBase: 1, sale: false, erreurs: {} };

function titreVue(module: DefinitionModule, vue: VueEspace, enEdition: boolean): string {
  if (vue === 'fiche') return `Fiche — ${module.objetCentral}`;
  if (vue === 'formulaire') return `${enEdition ? 'Modifier' : 'Nouveau'} — ${module.objetCentral}`;
  return module.nom;
}

function Espace(p: ProprietesEspace) {
  const module = p.config;
  const devise = p.devise || DEVISE_PAR_DEFAUT;
  const peutEcrire = p.peutEcrire ?? true;
  const peutSupprimer = p.peutSupprimer ?? true;
  const modeFormation = p.modeFormation === true;
  const collaborateur = p.tablesExternes !== undefined && !modeFormation;
  const contexte: ContexteEnregistrement = {
    utilisateur: p.utilisateur,
    modeFormation,
    onMutationExterne: collaborateur ? p.onMutationExterne : undefined,
  };
  const etroit = useEcranEtroit();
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
  const [vue, setVue] = useState<VueEspace>('liste');
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [message, setMessage] = useState('');
  const [ficheOuverte, setFicheOuverte] = useState<ValeursFiche | null>(null);
  const [edition, setEdition] = useState<Edition>(EDITION_VIDE);
  const [protection, setProtection] = useState(false);
  const [confirmation, setConfirmation] = useState<{ ids: string[]; libelle: string } | null>(null);
  const [rapide, setRapide] = useState<Rapide | null>(null);
  const [actionsLigne, setActionsLigne] = useState<ValeursFiche | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const defilement = useRef({ scrollY: memoire?.scrollY ?? 0, liste: memoire?.defilementListe ?? 0 });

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

  /** Reads the module's records and those of the stores its reference fields name. */
  const charger = async (): Promise<Record<string, ValeursFiche[]>> => {
    setChargement(true);
    const refs: Record<string, ValeursFiche[]> = {};
    try {
      const tablesRef = [
        ...new Set(
          module.champs.filter((c) => c.type === 'reference' && c.reference).map((c) => c.reference!),
        ),
      ];
      let liste: ValeursFiche[];
      if (collaborateur) {
        liste = fichesExternes(p.tablesExternes!, module.table, true);
        for (const t of tablesRef) refs[t] = fichesExternes(p.tablesExternes!, t, false);
      } else {
        // What is kept in memory shows at once; the store is checked meanwhile and wins if it changed.
        const enMemoire = fichesEnMemoire(module.table, modeFormation);
        if (enMemoire) {
          setFiches(enMemoire);
          setChargement(false);
        }
        liste = await lireFichesModule(module.table, modeFormation);
        for (const t of tablesRef) refs[t] = await lireFichesModule(t, modeFormation).catch(() => []);
      }
      setFiches(liste);
      setReferencees(refs);
      setFicheOuverte((ouverte) => (ouverte ? (liste.find((f) => f.id === ouverte.id) ?? ouverte) : ouverte));
    } catch (e) {
      setMessage(`Impossible de lire les données locales : ${String(e)}`);
    } finally {
      setChargement(false);
    }
    return refs;
  };

  useEffect(() => {
    void charger();
  }, [collaborateur ? p.tablesExternes : null]);

  const enEdition = edition.idEdition !== null;
  useEffect(() => {
    p.onVueChange?.(vue, titreVue(module, vue, enEdition));
  }, [vue, enEdition]);
  useEffect(() => {
    p.onDirtyChange?.(vue === 'formulaire' && edition.sale);
  }, [vue, edition.sale]);
  useEffect(() => () => p.onDirtyChange?.(false), []);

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
  const dernierFiltrage = useRef<Filtrage | null>(null);
  const affichees = useMemo(() => {
    dernierFiltrage.current = filtrage(module, triees, etat, dernierFiltrage.current);
    return dernierFiltrage.current.resultat;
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
    const minuterie = setTimeout(
      () => setCartesDifferees(cartesIndicateurs(module, affichees, devise)),
      PAUSE_SAISIE_MS,
    );
    return () => clearTimeout(minuterie);
  }, [affichees, devise]);
  const cartes = cartesImmediates ?? cartesDifferees;

  // ------------------------------------------------------------------------------------ the form

  const valeursCalculees = useMemo(() => evaluerCalcules(module, edition.valeurs), [edition.valeurs]);

  const ouvrirNouvelleFiche = () => {
    if (!peutEcrire) {
      setMessage("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
    }
    retenirDefilement();
    const brouillon = lireBrouillon(module.id, modeFormation);
    const initiales = valeursInitiales(module);
    const valeurs: ValeursFiche = {};
    for (const c of module.champs) {
      const v = brouillon?.[c.cle];
      valeurs[c.cle] = v === undefined || v === '' ? (initiales[c.cle] ?? '') : v;
    }
    setEdition({ ...EDITION_VIDE, valeurs });
    setProtection(false);
    setVue('formulaire');
  };

  const ouvrirModification = (fiche: ValeursFiche) => {
    if (!peutEcrire) {
      setMessage("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    retenirDefilement();
    const valeurs: ValeursFiche = { id: fiche.id };
    for (const c of module.champs) valeurs[c.cle] = fiche[c.cle] ?? '';
    setEdition({
      valeurs,
      idEdition: String(fiche.id),
      versionBase: Number(fiche.version_enregistrement) || 1,
      sale: false,
      erreurs: {},
    });
    setVue('formulaire');
  };

  const modifierValeur = (
    cle: string,
    valeur: unknown,
    refs: Record<string, ValeursFiche[]> = referencees,
  ) => {
    setEdition((ed) => {
      const valeurs = { ...ed.valeurs, [cle]: valeur };
      const champ = module.champs.find((c) => c.cle === cle);
      if (
        champ?.type === 'reference' &&
        champ.reference &&
        typeof valeur === 'string' &&
        valeur.trim() !== ''
      ) {
        const cible = (refs[champ.reference] ?? []).find((f) => cleAffichage(f) === valeur.trim());
        const avecPrix = module.champs.some((c) => c.cle === 'prix_unitaire');
        if (cible && cible.prix_unitaire !== undefined && cible.prix_unitaire !== '' && avecPrix) {
          const prix = Number(cible.prix_unitaire);
          if (Number.isFinite(prix)) valeurs.prix_unitaire = prix;
        }
      }
      if (ed.idEdition === null) ecrireBrouillon(module.id, modeFormation, valeurs);
      return { ...ed, valeurs, sale: true };
    });
  };

  const retourListe = () => {
    setEdition(EDITION_VIDE);
    setProtection(false);
    setVue('liste');
    restaurerDefilement();
  };

  const enregistrerFormulaire = async (): Promise<boolean> => {
    if (!peutEcrire) {
      setMessage('Rôle Lecteur : enregistrement refusé (lecture seule).');
      return false;
    }
    const calculees = evaluerCalcules(module, edition.valeurs);
    const erreurs = validerChamps(module, calculees);
    if (Object.keys(erreurs).length > 0) {
      setEdition((ed) => ({ ...ed, erreurs }));
      setProtection(false);
      return false;
    }
    const valeurs: ValeursFiche = { ...calculees, est_exemple: false };
    if (enEdition) valeurs.id = edition.idEdition;
    let r;
    try {
      r = await enregistrerDepuisEspace(
        contexte,
        module.table,
        valeurs,
        enEdition ? edition.versionBase : undefined,
      );
    } catch (e) {
      setMessage(`Enregistrement non appliqué : ${String(e)}`);
      setProtection(false);
      return false;
    }
    if (!r.ok) {
      setMessage(r.message || 'Enregistrement non appliqué.');
      setProtection(false);
      if (r.conflit) retourListe();
      return false;
    }
    if (!enEdition) effacerBrouillon(module.id, modeFormation);
    setMessage(r.message || (enEdition ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'));
    retourListe();
    await charger();
    p.onDonneesModifiees?.();
    return true;
  };

  const quitterVue = (forcer = false) => {
    if (!forcer && vue === 'formulaire' && edition.sale) {
      setProtection(true);
      return;
    }
    setFicheOuverte(null);
    retourListe();
  };

  const ouvrirFiche = (fiche: ValeursFiche) => {
    retenirDefilement();
    setActionsLigne(null);
    setFicheOuverte(fiche);
    setVue('fiche');
  };

  // ------------------------------------------------------------------------- quick creation

  const ouvrirCreationRapide = (champCle: string) => {
    const champ = module.champs.find((c) => c.cle === champCle);
    const cible = champ?.reference ? moduleParTable(champ.reference) : undefined;
    if (!peutEcrire || !cible) return;
    setRapide({ champCle, cible, valeurs: valeursInitiales(cible), erreur: '' });
  };

  const creerRapidement = async () => {
    if (!rapide) return;
    if (!peutEcrire) {
      setRapide({ ...rapide, erreur: 'Rôle Lecteur : création refusée.' });
      return;
    }
    const { cible } = rapide;
    const montres = new Set(
      cible.champs
        .filter((c) => c.type !== 'calcule' && c.type !== 'textarea')
        .slice(0, 6)
        .map((c) => c.cle),
    );
    const valeurs: ValeursFiche = { ...rapide.valeurs };
    let erreur = '';
    for (const c of cible.champs) {
      if (c.type === 'calcule' && c.calcule) valeurs[c.cle] = c.calcule(valeurs);
      if (erreur !== '' || !montres.has(c.cle)) continue;
      const v = valeurs[c.cle];
      const vide = v === undefined || v === null || String(v).trim() === '';
      if (c.obligatoire && vide) erreur = `Le champ « ${c.libelle} » est obligatoire.`;
      else if (c.type === 'date' && !vide) {
        const d = validerDate(String(v));
        if (!d.valide) erreur = `${c.libelle} : ${d.erreur}`;
      }
    }
    if (erreur !== '') {
      setRapide({ ...rapide, erreur });
      return;
    }
    const r = await enregistrerDepuisEspace(contexte, cible.table, { ...valeurs, est_exemple: false }).catch(
      (e: unknown) => ({ ok: false, message: String(e), record: undefined }),
    );
    if (!r.ok || !r.record) {
      setRapide({ ...rapide, erreur: r.message || 'Création rapide refusée.' });
      return;
    }
    const cle = cleAffichage(r.record);
    const refs = await charger();
    modifierValeur(rapide.champCle, cle, refs);
    setRapide(null);
    p.onDonneesModifiees?.();
    setMessage(r.message || `${cible.objetCentral} « ${cle} » créé et sélectionné.`);
  };

  // ------------------------------------------------------------------------------- deletion

  const demanderSuppression = (ids: string[], libelle: string) => {
    if (!peutSupprimer) {
      setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setConfirmation({ ids, libelle });
  };

  const supprimerSelection = async () => {
    if (!confirmation || !peutSupprimer) return;
    const { ids } = confirmation;
    const r = await supprimerDepuisEspace(contexte, module.table, ids).catch((e: unknown) => ({
      ok: false,
      message: `Suppression impossible : ${String(e)}`,
    }));
    setConfirmation(null);
    if (!r.ok) {
      setMessage(r.message ?? '');
      return;
    }
    const retirees = new Set(ids);
    setSelection((s) => new Set([...s].filter((id) => !retirees.has(id))));
    if (vue === 'fiche' && ficheOuverte && retirees.has(String(ficheOuverte.id))) quitterVue(true);
    await charger();
    p.onDonneesModifiees?.();
    setMessage(`${ids.length} élément(s) supprimé(s) définitivement.`);
  };

  // ------------------------------------------------------------------------------------ CSV

  const exporterCsv = async () => {
    setOutilsOuverts(false);
    if (affichees.length === 0) return;
    const r = await enregistrerFichier(nomFichierCsv(module), TYPE_CSV, texteCsv(module, affichees));
    setMessage(r.ok ? `${affichees.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
  };

  const importerCsv = async (entree: HTMLInputElement) => {
    const fichierChoisi = entree.files?.[0];
    entree.value = '';
    if (!fichierChoisi) return;
    if (!peutEcrire) {
      setMessage('Rôle Lecteur : import CSV refusé.');
      return;
    }
    let importees = 0;
    let echec = false;
    try {
      const lu = lireCsv(module, await fichierChoisi.text());
      if (!lu.ok) {
        setMessage(lu.message);
        return;
      }
      for (const f of lu.fiches) {
        const r = await enregistrerDepuisEspace(contexte, module.table, f);
        if (r.ok) importees++;
      }
    } catch {
      echec = true;
    }
    await charger();
    p.onDonneesModifiees?.();
    setMessage(
      echec
        ? "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes."
        : `${importees} ligne(s) importée(s) depuis le fichier CSV.`,
    );
  };

  // ------------------------------------------------------------------------- back request

  const etatRetour = useRef({ protection, outilsOuverts, confirmation, rapide, vue, quitterVue });
  etatRetour.current = { protection, outilsOuverts, confirmation, rapide, vue, quitterVue };
  useEffect(() => {
    const retour = (e: Event) => {
      const s = etatRetour.current;
      if (s.protection) setProtection(false);
      else if (s.outilsOuverts) setOutilsOuverts(false);
      else if (s.confirmation) setConfirmation(null);
      else if (s.rapide) setRapide(null);
      else if (s.vue !== 'liste') s.quitterVue(false);
      else return;
      e.preventDefault();
    };
    window.addEventListener('kalumo-back-module', retour);
    return () => window.removeEventListener('kalumo-back-module', retour);
  }, []);

  // ------------------------------------------------------------------------------- rendering

  const selectionner = (id: string) =>
    setSelection((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  const toutSelectionner = () =>
    setSelection((s) =>
      s.size === affichees.length ? new Set() : new Set(affichees.map((f) => String(f.id))),
    );

  const titreContexte =
    vue === 'fiche'
      ? `Fiche · ${module.objetCentral}`
      : `${enEdition ? 'Modifier' : 'Nouveau'} · ${module.objetCentral}`;

  const proprietesTableau: ProprietesTableau = {
    module,
    fiches: affichees,
    etat,
    devise,
    selection,
    peutEcrire,
    defilementInitial: defilement.current.liste,
    onDefilement: (haut: number) => {
      defilement.current.liste = haut;
    },
    onTri: (cle: string) => changerEtat(triApresClic(etat, cle)),
    onSelection: selectionner,
    onToutSelectionner: toutSelectionner,
    onOuvrir: ouvrirFiche,
    onModifier: ouvrirModification,
    onActions: (f: ValeursFiche) => setActionsLigne((a) => (a && a.id === f.id ? null : f)),
  };

  return (
    <section
      class="kalumo-espace"
      data-testid={`module-${module.id}`}
      data-vue={vue}
      data-recherche={etat.recherche}
    >
      {vue !== 'liste' && (
        <div class="kalumo-barre-contextuelle-module" data-testid="barre-contextuelle-module">
          <button type="button" data-testid="btn-retour-vue-module" onClick={() => quitterVue()}>
            {icone('chevron-gauche', 16)} Retour
          </button>
          <strong>{titreContexte}</strong>
          <button type="button" data-testid="btn-fermer-vue-module" onClick={() => quitterVue()}>
            {vue === 'formulaire' ? 'Annuler' : 'Fermer'}
          </button>
        </div>
      )}
      <header class="kalumo-espace-tete">
        <div>
          <h2>{module.nom}</h2>
          <p class="kalumo-compte" data-testid={`compte-liste-${module.id}`}>
            {ligneCompte(affichees, peutEcrire)}
          </p>
        </div>
        {vue !== 'liste' ? (
          <button type="button" class="kalumo-retour-liste" onClick={() => quitterVue()}>
            {icone('chevron-gauche', 16)} Retour à la liste
          </button>
        ) : (
          <div class={`kalumo-outils${outilsOuverts ? ' ouverts' : ''}`}>
            {etroit && (
              <button
                type="button"
                data-testid="btn-outils-mobile"
                aria-expanded={outilsOuverts ? 'true' : 'false'}
                onClick={() => setOutilsOuverts(!outilsOuverts)}
              >
                {icone('parametres', 16)} Outils {outilsOuverts ? '▴' : '▾'}
              </button>
            )}
            {(!etroit || outilsOuverts) && (
              <div class="kalumo-outils-liste">
                {peutEcrire && (
                  <label class="kalumo-bouton">
                    {icone('importer', 16)} Importer CSV
                    <input
                      type="file"
                      accept=".csv,text/csv"
                      data-testid={`csv-import-${module.id}`}
                      class="kalumo-cache"
                      onClick={() => setOutilsOuverts(false)}
                      onChange={(e) => void importerCsv(e.currentTarget as HTMLInputElement)}
                    />
                  </label>
                )}
                <button
                  type="button"
                  data-testid={`csv-export-${module.id}`}
                  disabled={affichees.length === 0}
                  onClick={() => void exporterCsv()}
                >
                  {icone('exporter', 16)} CSV
                </button>
              </div>
            )}
          </div>
        )}
      </header>

      {message !== '' && (
        <div class="kalumo-message" role="status" data-testid="message-info-module">
          <span>{message}</span>
          <button type="button" aria-label="Fermer le message" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}

      {vue === 'liste' && (
        <VueListe
          module={module}
          cartes={cartes}
          etat={etat}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          selection={selection}
          chargement={chargement}
          nombreChargees={fiches.length}
          tableau={proprietesTableau}
          compact={etroit}
          onEtat={changerEtat}
          onNouvelle={ouvrirNouvelleFiche}
          onSupprimerSelection={() =>
            demanderSuppression([...selection], `${selection.size} élément(s) sélectionné(s)`)
          }
        />
      )}

      {vue === 'fiche' && ficheOuverte && (
        <VueFiche
          module={module}
          fiche={ficheOuverte}
          devise={devise}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          onSupprimer={() =>
            demanderSuppression([String(ficheOuverte.id)], `cette fiche (${module.objetCentral})`)
          }
          onModifier={() => ouvrirModification(ficheOuverte)}
        />
      )}

      {vue === 'formulaire' && (
        <VueFormulaire
          module={module}
          valeurs={valeursCalculees}
          erreurs={edition.erreurs}
          enEdition={enEdition}
          devise={devise}
          peutEcrire={peutEcrire}
          referencees={referencees}
          formationProposee={!modeFormation && p.onEntrainerFormulaire !== undefined}
          onEntrainer={() => p.onEntrainerFormulaire?.(module.id)}
          onChange={(cle, v) => modifierValeur(cle, v)}
          onEnregistrer={() => void enregistrerFormulaire()}
          onAnnuler={() => quitterVue()}
          onCreationRapide={ouvrirCreationRapide}
        />
      )}

      {actionsLigne && (
        <FeuilleActions
          module={module}
          fiche={actionsLigne}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          onFermer={() => setActionsLigne(null)}
          onOuvrir={() => ouvrirFiche(actionsLigne)}
          onModifier={() => ouvrirModification(actionsLigne)}
          onSupprimer={() => demanderSuppression([String(actionsLigne.id)], cleAffichage(actionsLigne))}
        />
      )}
      {confirmation && (
        <ConfirmationSuppression
          libelle={confirmation.libelle}
          onAnnuler={() => setConfirmation(null)}
          onConfirmer={() => void supprimerSelection()}
        />
      )}
      {protection && (
        <ProtectionSaisie
          onContinuer={() => setProtection(false)}
          onAbandonner={() => quitterVue(true)}
          onEnregistrer={() => void enregistrerFormulaire()}
        />
      )}
      {rapide && (
        <CreationRapide
          cible={rapide.cible}
          valeurs={rapide.valeurs}
          erreur={rapide.erreur}
          devise={devise}
          onChange={(cle, v) => setRapide((r) => (r ? { ...r, valeurs: { ...r.valeurs, [cle]: v } } : r))}
          onAnnuler={() => setRapide(null)}
          onCreer={() => void creerRapidement()}
        />
      )}
    </section>
  );
}
