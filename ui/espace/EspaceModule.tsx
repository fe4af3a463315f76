// The module workspace: the list, the record sheet and the record form of one module, generated from
// its definition. The root hands it the module, the user's context and its callbacks. The list lives
// in `useListeModule`, the form in `useEdition`, the other actions in `useActions`.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { VueEspace } from './affichage';
import { completerStructure, type Structure } from '../core/structure';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import { BarreAlignement } from '../documents/BarreAlignement';
import { useDocuments } from '../documents/useDocuments';
import { OutilsDocumentsFiche, OutilsDocumentsListe } from './OutilsDocuments';
import {
  ApercuImport,
  CreationRapide,
  ConfirmationSuppression,
  FeuilleActions,
  ProtectionSaisie,
} from './Dialogues';
import { BarreContextuelle, EnTeteEspace, MessageEspace } from './EnTeteEspace';
import type { ProprietesTableau } from './Tableaux';
import { VueFiche } from './VueFiche';
import { VueFormulaire } from './VueFormulaire';
import { VueListe } from './VueListe';
import { executer, executerLocalement } from '../core/operations';
import { inscrireRetour } from '../core/retour';
import { executeurDistant, type EnvoiMutation } from '../core/operationsDistantes';
import type { ContexteEnregistrement } from './donnees';
import { useEcranEtroit } from './ecran';
import { ligneCompte, triApresClic } from '../core/listes/liste';
import { useActions } from './useActions';
import { useEdition } from './useEdition';
import { useListeModule } from './useListeModule';
import { DEVISE_PAR_DEFAUT } from '../core/montants';
import { cleAffichage } from './valeurs';
import './espace.css';

export type { VueEspace };

export interface ProprietesEspace {
  config: DefinitionModule;
  utilisateur: string;
  /** The current account's role: the operations check it (the owner's when not given). */
  role?: string;
  devise?: string;
  /** The company profile, for the documents and the record summary. */
  structure?: Structure;
  peutEcrire?: boolean;
  peutSupprimer?: boolean;
  modeFormation?: boolean;
  /** Given only on a collaborator's browser: the main device's records by store. */
  tablesExternes?: Readonly<Record<string, readonly ValeursFiche[]>>;
  /** Bumped by the root when collaborators' changes were written here: the list is read again. */
  arrivees?: number;
  onMutationExterne?: EnvoiMutation;
  onEntrainerFormulaire?: (moduleId: string) => void;
  onDonneesModifiees?: () => void;
  onDirtyChange?: (sale: boolean) => void;
  onVueChange?: (vue: VueEspace, titre: string) => void;
  /** Tools of this module's list that the frame adds (the cash register's day close). */
  outilsModule?: ComponentChildren;
}

/** Everything is reset when the module or the training mode changes. */
export function EspaceModule(p: ProprietesEspace) {
  return <Espace key={`${p.config.id}-${p.modeFormation === true}`} {...p} />;
}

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
  const envoi = collaborateur ? p.onMutationExterne : undefined;
  const executeur = useMemo(() => (envoi ? executeurDistant(envoi, executerLocalement) : executer), [envoi]);
  const contexte: ContexteEnregistrement = {
    auteur: { identifiant: p.utilisateur, role: p.role ?? 'proprietaire' },
    modeFormation,
    executeur,
  };
  const etroit = useEcranEtroit();

  const [vue, setVue] = useState<VueEspace>('liste');
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [message, setMessage] = useState('');
  const [ficheOuverte, setFicheOuverte] = useState<ValeursFiche | null>(null);
  const [actionsLigne, setActionsLigne] = useState<ValeursFiche | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);

  const liste = useListeModule({
    module,
    modeFormation,
    devise,
    tablesExternes: collaborateur ? p.tablesExternes : undefined,
    arrivees: p.arrivees,
    onErreur: setMessage,
  });
  const { affichees, etat } = liste;

  const edition = useEdition({
    module,
    modeFormation,
    peutEcrire,
    contexte,
    liste,
    vue,
    setVue,
    setMessage,
    fermerFiche: () => setFicheOuverte(null),
    onDonneesModifiees: p.onDonneesModifiees,
    distant: collaborateur,
  });
  const { enEdition, quitterVue, ouvrirModification } = edition;
  // An open sheet and an open form follow their record when it changes elsewhere.
  liste.surLecture.current = (lues) => {
    setFicheOuverte((ouverte) => (ouverte ? (lues.find((f) => f.id === ouverte.id) ?? ouverte) : ouverte));
    edition.recevoirLecture(lues);
  };

  const actions = useActions({
    module,
    peutEcrire,
    peutSupprimer,
    contexte,
    liste,
    edition,
    vue,
    ficheOuverte,
    setMessage,
    setSelection,
    fermerOutils: () => setOutilsOuverts(false),
    onDonneesModifiees: p.onDonneesModifiees,
  });
  const { confirmation, rapide, demanderSuppression } = actions;

  const structure = completerStructure(p.structure);
  const documents = useDocuments({ module, structure, affichees, message, setMessage });

  useEffect(() => {
    p.onVueChange?.(vue, titreVue(module, vue, enEdition));
  }, [vue, enEdition]);
  // A message answers what was done on the list or in the form: a sheet or a form opened afterwards
  // starts without it.
  useEffect(() => {
    if (vue !== 'liste') setMessage('');
  }, [vue, ficheOuverte?.id, edition.edition.idEdition]);
  useEffect(() => {
    p.onDirtyChange?.(vue === 'formulaire' && edition.edition.sale);
  }, [vue, edition.edition.sale]);
  useEffect(() => () => p.onDirtyChange?.(false), []);
  // Leaving the form (a save, "Retour") removes what had the focus: the list or the sheet takes it
  // through its title, so that the keyboard goes on from the saved record's place and not from the top.
  const titreModule = useRef<HTMLHeadingElement>(null);
  const vuePrecedente = useRef(vue);
  useEffect(() => {
    const avant = vuePrecedente.current;
    vuePrecedente.current = vue;
    if (avant === vue || vue === 'formulaire') return;
    const actif = document.activeElement;
    if (!actif || actif === document.body || !actif.isConnected) titreModule.current?.focus();
  }, [vue]);

  const ouvrirFiche = (fiche: ValeursFiche) => {
    liste.retenirDefilement();
    setActionsLigne(null);
    setFicheOuverte(fiche);
    setVue('fiche');
  };

  // ------------------------------------------------------------------------- back request

  // An open dialog answers a back itself, above this handler (`usePiegeFocus`).
  const etatRetour = useRef({ edition, outilsOuverts, vue, documents });
  etatRetour.current = { edition, outilsOuverts, vue, documents };
  useEffect(() => {
    const retour = () => {
      const s = etatRetour.current;
      if (s.documents.apercuOuvert) s.documents.fermerApercu();
      else if (s.outilsOuverts) setOutilsOuverts(false);
      else if (s.vue !== 'liste') s.edition.quitterVue(false);
      else return false;
      return true;
    };
    return inscrireRetour(retour);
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
    defilementInitial: liste.defilement.current.liste,
    onDefilement: (haut: number) => {
      liste.defilement.current.liste = haut;
    },
    onTri: (cle: string) => liste.changerEtat(triApresClic(etat, cle)),
    onSelection: selectionner,
    onToutSelectionner: toutSelectionner,
    onOuvrir: ouvrirFiche,
    onModifier: ouvrirModification,
    onActions: (f: ValeursFiche) => setActionsLigne((a) => (a && a.id === f.id ? null : f)),
    alignement: {
      preferences: documents.preferences,
      actif: documents.alignement.actif,
      cible: documents.alignement.cible,
      cibler: documents.alignement.cibler,
    },
  };

  return (
    <section
      class="kalumo-espace"
      data-testid={`module-${module.id}`}
      data-vue={vue}
      data-recherche={etat.recherche}
      aria-busy={liste.chargement}
    >
      {vue !== 'liste' && (
        <BarreContextuelle vue={vue} titre={titreContexte} onQuitter={() => quitterVue()} />
      )}
      <EnTeteEspace
        module={module}
        vue={vue}
        titre={titreModule}
        ligneCompte={
          ligneCompte(affichees, peutEcrire) + (liste.partielle ? ' · Chargement des données locales...' : '')
        }
        etroit={etroit}
        peutEcrire={peutEcrire}
        outilsOuverts={outilsOuverts}
        nombreAffichees={affichees.length}
        onOutils={setOutilsOuverts}
        onQuitter={() => quitterVue()}
        onImporter={(entree) => void actions.importerCsv(entree)}
        onExporter={() => void actions.exporterCsv()}
        outilsModule={p.outilsModule}
        outilsDocuments={
          <OutilsDocumentsListe
            module={module}
            documents={documents}
            nombreAffichees={affichees.length}
            etroit={etroit}
            onFermerOutils={() => setOutilsOuverts(false)}
          />
        }
      />
      <MessageEspace message={message} onFermer={() => setMessage('')} />

      {vue === 'liste' && (
        <VueListe
          module={module}
          cartes={liste.cartes}
          etat={etat}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          selection={selection}
          chargement={liste.chargement}
          nombreChargees={liste.fiches.length}
          tableau={proprietesTableau}
          compact={etroit}
          onEtat={liste.changerEtat}
          onNouvelle={edition.ouvrirNouvelleFiche}
          onSupprimerSelection={() =>
            demanderSuppression([...selection], `${selection.size} élément(s) sélectionné(s)`)
          }
          barreAlignement={
            documents.alignement.actif && !etroit ? (
              <BarreAlignement
                module={module}
                preferences={documents.preferences}
                cible={documents.alignement.cible}
                portee={documents.alignement.portee}
                affichees={affichees}
                onPortee={documents.alignement.setPortee}
                onRegler={documents.alignement.regler}
                onReinitialiser={documents.alignement.reinitialiser}
              />
            ) : null
          }
          onExporterSelection={() =>
            void documents.exporterSelection(affichees.filter((f) => selection.has(String(f.id))))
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
          outils={
            <OutilsDocumentsFiche
              module={module}
              fiche={ficheOuverte}
              documents={documents}
              etroit={etroit}
            />
          }
        />
      )}

      {vue === 'formulaire' && (
        <VueFormulaire
          module={module}
          valeurs={edition.valeursCalculees}
          erreurs={edition.edition.erreurs}
          avis={edition.edition.avis}
          conflits={edition.edition.conflits.map((cle) => ({
            cle,
            saisie: edition.edition.valeurs[cle],
            enregistree: edition.edition.base[cle],
          }))}
          onChoisirConflit={edition.choisirConflit}
          enEdition={enEdition}
          devise={devise}
          peutEcrire={peutEcrire}
          referencees={liste.referencees}
          formationProposee={!modeFormation && p.onEntrainerFormulaire !== undefined}
          onEntrainer={() => p.onEntrainerFormulaire?.(module.id)}
          onChange={(cle, v) => edition.modifierValeur(cle, v)}
          enregistrementEnCours={edition.enregistrementEnCours}
          onEnregistrer={() => void edition.enregistrerFormulaire()}
          onAnnuler={() => quitterVue()}
          onCreationRapide={actions.ouvrirCreationRapide}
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
          onConsulterPdf={etroit ? () => documents.apercuFiche(actionsLigne) : undefined}
          onImprimer={etroit ? () => void documents.imprimerFiche(actionsLigne) : undefined}
        />
      )}
      {confirmation && (
        <ConfirmationSuppression
          libelle={confirmation.libelle}
          enCours={actions.suppressionEnCours}
          onAnnuler={() => actions.setConfirmation(null)}
          onConfirmer={() => void actions.supprimerSelection()}
        />
      )}
      {edition.protection && (
        <ProtectionSaisie
          enCours={edition.enregistrementEnCours}
          onContinuer={() => edition.setProtection(false)}
          onAbandonner={() => quitterVue(true)}
          onEnregistrer={() => void edition.enregistrerFormulaire()}
        />
      )}
      {actions.importEnAttente && (
        <ApercuImport
          module={module}
          nomFichier={actions.importEnAttente.nomFichier}
          lecture={actions.importEnAttente.lecture}
          enCours={actions.importEnAttente.enCours}
          suivreProgression={actions.suivreProgressionImport}
          onAnnuler={actions.annulerImport}
          onImporter={() => void actions.confirmerImport()}
        />
      )}
      {rapide && (
        <CreationRapide
          cible={rapide.cible}
          valeurs={rapide.valeurs}
          erreur={rapide.erreur}
          devise={devise}
          enCours={actions.creationEnCours}
          onChange={(cle, v) =>
            actions.setRapide((r) => (r ? { ...r, valeurs: { ...r.valeurs, [cle]: v } } : r))
          }
          onAnnuler={() => actions.setRapide(null)}
          onCreer={() => void actions.creerRapidement()}
        />
      )}
      {documents.visualiseur}
    </section>
  );
}
