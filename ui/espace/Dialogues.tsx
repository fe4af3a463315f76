// The modal dialogs of the workspace: delete confirmation, unsaved changes, the row action sheet of
// the compact list and the quick creation of a referenced record.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import { Champ, GrilleChamps } from './Champs';
import { icone } from '../commun/Icone';
import { usePiegeFocus } from '../commun/usePiegeFocus';
import { agencerFormulaire, colonnesMobiles } from './agencement';
import type { LectureCsv } from './csv';
import type { SuiviProgression } from './useActions';
import { cleAffichage } from './valeurs';

/** A dialog over the workspace; `onEchap` is its "Annuler", run by Escape and by the back request. */
function Modal(p: {
  nom: string;
  testId?: string;
  onFond?: () => void;
  onEchap: (() => void) | undefined;
  children: ComponentChildren;
  classe?: string;
}) {
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, p.onEchap);
  return (
    <div
      class="kalumo-voile"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) p.onFond?.();
      }}
    >
      <div
        ref={boite}
        class={`kalumo-modal ${p.classe ?? ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={p.nom}
        data-testid={p.testId}
      >
        {p.children}
      </div>
    </div>
  );
}

export function ConfirmationSuppression(p: {
  libelle: string;
  enCours: boolean;
  onAnnuler: () => void;
  onConfirmer: () => void;
}) {
  return (
    <Modal
      nom="Confirmer la suppression"
      testId="dialogue-suppression"
      onEchap={p.enCours ? undefined : p.onAnnuler}
    >
      <h3>Confirmer la suppression</h3>
      <p>
        Voulez-vous supprimer définitivement <strong>{p.libelle}</strong> ? Cette opération est enregistrée
        dans le journal d'audit SHA-256.
      </p>
      <div class="kalumo-actions">
        <button type="button" onClick={p.onAnnuler}>
          Annuler
        </button>
        <button
          type="button"
          class="destructif"
          data-testid="confirmer-suppression"
          disabled={p.enCours}
          aria-busy={p.enCours ? 'true' : undefined}
          onClick={p.onConfirmer}
        >
          {icone('corbeille', 16)} {p.enCours ? 'Suppression…' : 'Confirmer la suppression'}
        </button>
      </div>
    </Modal>
  );
}

export function ProtectionSaisie(p: {
  enCours: boolean;
  onContinuer: () => void;
  onAbandonner: () => void;
  onEnregistrer: () => void;
}) {
  return (
    <Modal nom="Modifications non enregistrées" testId="modal-protection-saisie" onEchap={p.onContinuer}>
      <h3>Modifications non enregistrées</h3>
      <p>
        Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou
        abandonner vos modifications ?
      </p>
      <div class="kalumo-actions">
        <button type="button" data-testid="btn-continuer-saisie" onClick={p.onContinuer}>
          Continuer la saisie
        </button>
        <button type="button" class="destructif" data-testid="btn-abandonner-saisie" onClick={p.onAbandonner}>
          Abandonner
        </button>
        <button
          type="button"
          class="primaire"
          data-testid="btn-enregistrer-quitter"
          disabled={p.enCours}
          aria-busy={p.enCours ? 'true' : undefined}
          onClick={p.onEnregistrer}
        >
          {p.enCours ? 'Enregistrement…' : 'Enregistrer'}
        </button>
      </div>
    </Modal>
  );
}

export function FeuilleActions(p: {
  module: DefinitionModule;
  fiche: ValeursFiche;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onFermer: () => void;
  onOuvrir: () => void;
  onModifier: () => void;
  onSupprimer: () => void;
  /** Narrow screens: the record's A4 sheet in the viewer, and its print. */
  onConsulterPdf?: () => void;
  onImprimer?: () => void;
}) {
  const id = p.module.id;
  const entree = (action: () => void) => () => {
    p.onFermer();
    action();
  };
  return (
    <Modal
      nom={cleAffichage(p.fiche)}
      testId={`menu-actions-ligne-${id}`}
      onFond={p.onFermer}
      onEchap={p.onFermer}
      classe="feuille"
    >
      <div class="kalumo-feuille-barre">
        <button type="button" data-testid="btn-retour-actions-ligne" onClick={p.onFermer}>
          {icone('chevron-gauche', 16)} Retour
        </button>
        <strong>{cleAffichage(p.fiche)}</strong>
        <button type="button" data-testid="btn-fermer-actions-ligne" onClick={p.onFermer}>
          {icone('fermer', 16)} Fermer
        </button>
      </div>
      <div class="kalumo-feuille-entrees">
        <button type="button" data-testid={`action-ouvrir-${id}`} onClick={entree(p.onOuvrir)}>
          {icone('apercu', 18)} Ouvrir la fiche détaillée
        </button>
        {p.onConsulterPdf && (
          <button type="button" data-testid={`action-pdf-ligne-${id}`} onClick={entree(p.onConsulterPdf)}>
            {icone('document', 18)} Consulter / PDF A4 interne
          </button>
        )}
        {p.onImprimer && (
          <button type="button" onClick={entree(p.onImprimer)}>
            {icone('imprimer', 18)} Imprimer A4
          </button>
        )}
        {p.peutEcrire && (
          <button type="button" data-testid={`modifier-ligne-${id}`} onClick={entree(p.onModifier)}>
            {icone('crayon', 18)} Modifier l'enregistrement
          </button>
        )}
        {p.peutSupprimer && (
          <button type="button" class="destructif" onClick={entree(p.onSupprimer)}>
            {icone('corbeille', 18)} Supprimer
          </button>
        )}
      </div>
    </Modal>
  );
}

/** The quick-create form: the first six fields of the target that are neither computed nor free text. */
export function CreationRapide(p: {
  cible: DefinitionModule;
  valeurs: ValeursFiche;
  erreur: string;
  devise: string;
  enCours: boolean;
  onChange: (cle: string, valeur: unknown) => void;
  onAnnuler: () => void;
  onCreer: () => void;
}) {
  const champs = p.cible.champs.filter((c) => c.type !== 'calcule' && c.type !== 'textarea').slice(0, 6);
  const [placements] = useState(() => agencerFormulaire(champs));
  const [mobiles] = useState(() => colonnesMobiles(champs, p.devise));
  return (
    <Modal nom={`Création rapide : ${p.cible.objetCentral}`} onEchap={p.onAnnuler}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          p.onCreer();
        }}
      >
        <div class="kalumo-feuille-barre">
          <h3>Création rapide — {p.cible.objetCentral}</h3>
          <button type="button" onClick={p.onAnnuler}>
            {icone('fermer', 16)} Fermer
          </button>
        </div>
        <GrilleChamps
          champs={champs}
          valeurs={p.valeurs}
          placements={placements}
          mobiles={mobiles}
          rendre={(champ, placement, mobCol) => (
            <Champ
              key={champ.cle}
              champ={champ}
              valeur={p.valeurs[champ.cle]}
              devise={p.devise}
              placement={placement}
              ratioParDefaut={50}
              mobCol={mobCol}
              prefixe="qa-"
              avecAide={false}
              choixVide={false}
              onChange={p.onChange}
            />
          )}
        />
        {p.erreur && (
          <p class="kalumo-champ-erreur" role="alert">
            {p.erreur}
          </p>
        )}
        <div class="kalumo-actions">
          <button type="button" onClick={p.onAnnuler}>
            Annuler
          </button>
          <button
            type="submit"
            class="primaire"
            disabled={p.enCours}
            aria-busy={p.enCours ? 'true' : undefined}
          >
            {p.enCours ? 'Création…' : 'Créer et sélectionner'}
          </button>
        </div>
      </form>
    </Modal>
  );
}

/** Rows shown in the import preview; the counts always cover the whole file. */
const LIGNES_APERCU = 200;

/** What an import file will create and what it refuses, row by row, before anything is saved. */
export function ApercuImport(p: {
  module: DefinitionModule;
  nomFichier: string;
  lecture: Extract<LectureCsv, { ok: true }>;
  enCours: boolean;
  suivreProgression: SuiviProgression;
  onAnnuler: () => void;
  onImporter: () => void;
}) {
  const { lignes, colonnes, ignorees } = p.lecture;
  const acceptees = useMemo(() => lignes.filter((l) => l.ok).length, [lignes]);
  const refusees = lignes.length - acceptees;
  const cles = p.module.colonnes.slice(0, 2);
  return (
    <Modal
      nom="Aperçu de l'import CSV"
      testId="apercu-import"
      onFond={p.enCours ? undefined : p.onAnnuler}
      onEchap={p.enCours ? undefined : p.onAnnuler}
    >
      <h3>Aperçu de l'import CSV</h3>
      <p data-testid="apercu-import-bilan">
        <strong>{p.nomFichier}</strong> : {acceptees} ligne(s) à importer, {refusees} ligne(s) refusée(s).
        Rien n'est enregistré avant votre confirmation.
      </p>
      <p class="kalumo-discret">
        Colonnes reconnues : {colonnes.join(', ')}.
        {ignorees.length > 0 && ` Colonnes ignorées : ${ignorees.join(', ')}.`}
      </p>
      <div class="kalumo-table-boite kalumo-apercu-import">
        <table class="kalumo-table">
          <thead>
            <tr>
              <th>Ligne</th>
              <th>Enregistrement</th>
              <th>Résultat</th>
            </tr>
          </thead>
          <tbody>
            {lignes.slice(0, LIGNES_APERCU).map((l) => (
              <tr key={l.numero} class={l.ok ? '' : 'refusee'} data-testid={`apercu-ligne-${l.numero}`}>
                <td>{l.numero}</td>
                <td>{cles.map((c) => String(l.fiche[c] ?? '')).join(' · ')}</td>
                <td>{l.ok ? 'À importer' : l.raisons.join(' ')}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {lignes.length > LIGNES_APERCU && (
        <p class="kalumo-discret">… et {lignes.length - LIGNES_APERCU} autre(s) ligne(s).</p>
      )}
      <div class="kalumo-actions">
        <button type="button" disabled={p.enCours} onClick={p.onAnnuler}>
          Annuler
        </button>
        <BoutonImporter
          acceptees={acceptees}
          enCours={p.enCours}
          suivreProgression={p.suivreProgression}
          onImporter={p.onImporter}
        />
      </div>
    </Modal>
  );
}

/** The import's button, which alone follows the save's progress. */
function BoutonImporter(p: {
  acceptees: number;
  enCours: boolean;
  suivreProgression: SuiviProgression;
  onImporter: () => void;
}) {
  const [pourcent, setPourcent] = useState<number>();
  const { suivreProgression } = p;
  useEffect(() => {
    suivreProgression(setPourcent);
    return () => suivreProgression(null);
  }, [suivreProgression]);
  return (
    <button
      type="button"
      class="primaire"
      data-testid="confirmer-import"
      disabled={p.enCours || p.acceptees === 0}
      aria-busy={p.enCours ? 'true' : undefined}
      onClick={p.onImporter}
    >
      {p.enCours
        ? pourcent === undefined
          ? 'Import en cours…'
          : `Import en cours : ${pourcent} %…`
        : `Importer ${p.acceptees} ligne(s)`}
    </button>
  );
}
