// The workspace's actions beside the form: quick creation of a referenced record, deletion after
// confirmation, and the CSV export and import of the displayed list.
import { useRef, useState } from 'preact/hooks';
import type { VueEspace } from './affichage';
import {
  moduleParTable,
  valeursInitiales,
  type DefinitionModule,
  type ValeursFiche,
} from '../core/catalogue';
import {
  decoderCsv,
  lireCsv,
  MESSAGE_CSV_TROP_GRAND,
  nomFichierCsv,
  TAILLE_MAX_CSV,
  texteCsv,
  TYPE_CSV,
  type LectureCsv,
} from './csv';
import {
  enregistrerDepuisEspace,
  importerDepuisEspace,
  supprimerDepuisEspace,
  type ContexteEnregistrement,
} from './donnees';
import { enregistrerFichier } from './fichier';
import type { EditionModule } from './useEdition';
import { useEnCours } from './useEnCours';
import type { ListeModule } from './useListeModule';
import { cleAffichage, validerDate } from './valeurs';

const MESSAGE_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

export interface Rapide {
  champCle: string;
  cible: DefinitionModule;
  valeurs: ValeursFiche;
  erreur: string;
}

/** An import file read and checked, waiting for the user's confirmation. */
export interface ImportEnAttente {
  nomFichier: string;
  lecture: Extract<LectureCsv, { ok: true }>;
  enCours: boolean;
}

/** Hears the share of an import's save done, in whole percents; null stops hearing it. */
export type SuiviProgression = (ecouteur: ((pourcent: number) => void) | null) => void;

export interface SourceActions {
  module: DefinitionModule;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  contexte: ContexteEnregistrement;
  liste: ListeModule;
  edition: EditionModule;
  vue: VueEspace;
  ficheOuverte: ValeursFiche | null;
  setMessage: (message: string) => void;
  setSelection: (maj: (s: ReadonlySet<string>) => ReadonlySet<string>) => void;
  fermerOutils: () => void;
  onDonneesModifiees: (() => void) | undefined;
}

export function useActions(s: SourceActions) {
  const { module, peutEcrire, peutSupprimer, liste } = s;
  const [confirmation, setConfirmation] = useState<{ ids: string[]; libelle: string } | null>(null);
  const [rapide, setRapide] = useState<Rapide | null>(null);
  const [importEnAttente, setImportEnAttente] = useState<ImportEnAttente | null>(null);
  // The progress goes straight to the dialog's button: the workspace is not drawn again at each step.
  const ecouteurProgression = useRef<((pourcent: number) => void) | null>(null);
  const [suivreProgressionImport] = useState<SuiviProgression>(
    () => (ecouteur: ((pourcent: number) => void) | null) => {
      ecouteurProgression.current = ecouteur;
    },
  );
  const creation = useEnCours();
  const suppression = useEnCours();

  // ------------------------------------------------------------------------- quick creation

  const ouvrirCreationRapide = (champCle: string) => {
    const champ = module.champs.find((c) => c.cle === champCle);
    const cible = champ?.reference ? moduleParTable(champ.reference) : undefined;
    if (!peutEcrire || !cible) return;
    setRapide({ champCle, cible, valeurs: valeursInitiales(cible), erreur: '' });
  };

  const creerRapidement = () => creation.lancer(creer);

  const creer = async () => {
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
    const r = await enregistrerDepuisEspace(s.contexte, cible.table, { ...valeurs, est_exemple: false });
    if (!r.ok) {
      setRapide({ ...rapide, erreur: r.message });
      return;
    }
    const cle = cleAffichage(r.valeur);
    const refs = await liste.charger();
    s.edition.modifierValeur(rapide.champCle, cle, refs);
    setRapide(null);
    s.onDonneesModifiees?.();
    s.setMessage(r.message || `${cible.objetCentral} « ${cle} » créé et sélectionné.`);
  };

  // ------------------------------------------------------------------------------- deletion

  const demanderSuppression = (ids: string[], libelle: string) => {
    if (!peutSupprimer) {
      s.setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setConfirmation({ ids, libelle });
  };

  const supprimerSelection = () => suppression.lancer(supprimer);

  const supprimer = async () => {
    if (!confirmation || !peutSupprimer) return;
    const { ids } = confirmation;
    const r = await supprimerDepuisEspace(s.contexte, module.table, ids);
    setConfirmation(null);
    if (!r.ok) {
      s.setMessage(r.message);
      return;
    }
    const retirees = new Set(ids);
    s.setSelection((sel) => new Set([...sel].filter((id) => !retirees.has(id))));
    if (s.vue === 'fiche' && s.ficheOuverte && retirees.has(String(s.ficheOuverte.id)))
      s.edition.quitterVue(true);
    await liste.charger();
    s.onDonneesModifiees?.();
    s.setMessage(`${ids.length} élément(s) supprimé(s) définitivement.`);
  };

  // ------------------------------------------------------------------------------------ CSV

  const exporterCsv = async () => {
    s.fermerOutils();
    const affichees = liste.affichees;
    if (affichees.length === 0) return;
    const r = await enregistrerFichier(nomFichierCsv(module), TYPE_CSV, texteCsv(module, affichees));
    s.setMessage(r.ok ? `${affichees.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
  };

  /** Reads and checks the chosen file, then shows what it would import; nothing is saved yet. */
  const importerCsv = async (entree: HTMLInputElement) => {
    const fichierChoisi = entree.files?.[0];
    entree.value = '';
    if (!fichierChoisi) return;
    if (!peutEcrire) {
      s.setMessage('Rôle Lecteur : import CSV refusé.');
      return;
    }
    if (fichierChoisi.size > TAILLE_MAX_CSV) {
      s.setMessage(MESSAGE_CSV_TROP_GRAND);
      return;
    }
    let lecture: LectureCsv;
    s.setMessage('Lecture du fichier CSV…');
    try {
      lecture = await lireCsv(
        module,
        decoderCsv(new Uint8Array(await fichierChoisi.arrayBuffer())),
        (fraction) => s.setMessage(`Lecture du fichier CSV : ${Math.floor(fraction * 100)} %…`),
      );
    } catch {
      s.setMessage(MESSAGE_ILLISIBLE);
      return;
    }
    s.setMessage(lecture.ok ? '' : lecture.message);
    if (lecture.ok) setImportEnAttente({ nomFichier: fichierChoisi.name, lecture, enCours: false });
  };

  /** Saves the accepted rows of the previewed file, all in one transaction. */
  const confirmerImport = async () => {
    if (!importEnAttente || importEnAttente.enCours) return;
    setImportEnAttente({ ...importEnAttente, enCours: true });
    const { lignes } = importEnAttente.lecture;
    const fiches = lignes.flatMap((l) => (l.ok ? [l.fiche] : []));
    const refusees = lignes.length - fiches.length;
    // The share saved, shown on the dialog's button by whole percents.
    const progression = (fraction: number) => ecouteurProgression.current?.(Math.floor(fraction * 100));
    const r = await importerDepuisEspace(s.contexte, module.table, fiches, progression);
    let message = r.ok
      ? `${r.valeur.length} ligne(s) importée(s) depuis le fichier CSV.`
      : `Import CSV annulé, rien n'a été enregistré : ${r.message}`;
    if (r.ok && refusees > 0) message += ` ${refusees} ligne(s) refusée(s), non importée(s).`;
    setImportEnAttente(null);
    await liste.charger();
    s.onDonneesModifiees?.();
    s.setMessage(message);
  };

  return {
    confirmation,
    setConfirmation,
    rapide,
    setRapide,
    ouvrirCreationRapide,
    creerRapidement,
    creationEnCours: creation.enCours,
    demanderSuppression,
    supprimerSelection,
    suppressionEnCours: suppression.enCours,
    exporterCsv,
    importerCsv,
    importEnAttente,
    suivreProgressionImport,
    annulerImport: () => setImportEnAttente((i) => (i?.enCours ? i : null)),
    confirmerImport,
  };
}
