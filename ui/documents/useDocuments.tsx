// The document actions of a module view: the list and sheet orientations, the statement preview, the
// blank sheet, the selection export, and the record's preview, print, export and WhatsApp summary.
// The viewer and the print page are loaded on first use.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { Structure } from '../core/structure';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import type { CibleAlignement } from './BarreAlignement';
import {
  appliquerReglage,
  libelleOrientation,
  LIGNE_ENTETE,
  preferencesAlignementParDefaut,
  type AlignementCellule,
  type DocumentA4,
  type PorteeAlignement,
  type Orientation,
  type PreferencesAlignement,
  type TypeDocument,
} from './modele';
import {
  lirePreferencesAlignement,
  memoriserOrientation,
  memoriserPreferencesAlignement,
  orientationPour,
} from './preferences';
import './documents.css';

type Actions = typeof import('./actionsDocuments');

let actionsChargees: Promise<Actions> | undefined;
function chargerActions(): Promise<Actions> {
  actionsChargees ??= import('./actionsDocuments').catch((e: unknown) => {
    actionsChargees = undefined;
    throw e;
  });
  return actionsChargees;
}

interface DemandeApercu {
  type: TypeDocument;
  titre: string;
  fiches: readonly ValeursFiche[];
}

function texteErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export interface Documents {
  orientationListe: Orientation;
  orientationFiche: Orientation;
  preferences: PreferencesAlignement;
  changerOrientation: (type: 'liste' | 'fiche', o: Orientation) => void;
  /** Alignment mode of the wide-screen list, its target and scope. */
  alignement: {
    actif: boolean;
    cible: CibleAlignement | null;
    portee: PorteeAlignement;
    basculer: () => void;
    cibler: (idLigne: string, cle: string, portee: PorteeAlignement, activer: boolean) => void;
    setPortee: (portee: PorteeAlignement) => void;
    regler: (reglage: AlignementCellule) => void;
    reinitialiser: () => void;
  };
  apercuListe: () => void;
  ficheVierge: () => Promise<void>;
  exporterSelection: (fiches: readonly ValeursFiche[]) => Promise<void>;
  apercuFiche: (fiche: ValeursFiche) => void;
  imprimerFiche: (fiche: ValeursFiche) => Promise<void>;
  exporterFiche: (fiche: ValeursFiche) => Promise<void>;
  whatsApp: (fiche: ValeursFiche) => void;
  /** The viewer when it is open, else null. */
  visualiseur: preact.JSX.Element | null;
  apercuOuvert: boolean;
  fermerApercu: () => void;
}

export function useDocuments(p: {
  module: DefinitionModule;
  structure: Structure;
  /** The displayed list (after search, filter and sort). */
  affichees: readonly ValeursFiche[];
  setMessage: (m: string) => void;
  message: string;
}): Documents {
  const { module } = p;
  const [orientationListe, setOrientationListe] = useState<Orientation>(() => orientationPour('liste'));
  const [orientationFiche, setOrientationFiche] = useState<Orientation>(() => orientationPour('fiche'));
  const [listeChangee, setListeChangee] = useState(false);
  const [preferences, setPreferences] = useState(() => lirePreferencesAlignement(module.id));
  const [apercu, setApercu] = useState<DemandeApercu | null>(null);
  const [alignActif, setAlignActif] = useState(false);
  const [cible, setCible] = useState<CibleAlignement | null>(null);
  const [portee, setPortee] = useState<PorteeAlignement>('cellule');
  const stockerPreferences = (prefs: PreferencesAlignement) =>
    setPreferences(memoriserPreferencesAlignement(module.id, prefs));
  const [actions, setActions] = useState<Actions | null>(null);

  useEffect(() => {
    if (apercu && !actions)
      chargerActions().then(
        (a) => setActions(a),
        (e: unknown) => {
          setApercu(null);
          p.setMessage(`Erreur export PDF : ${texteErreur(e)}`);
        },
      );
  }, [apercu, actions]);

  const orientationDe = (type: TypeDocument) => (type === 'fiche' ? orientationFiche : orientationListe);

  const documentDe = (
    a: Actions,
    type: TypeDocument,
    titre: string,
    fiches: readonly ValeursFiche[],
    o: Orientation,
  ) => a.construireDocument(module, fiches, titre, o, type, { structure: p.structure, preferences });

  function changerOrientation(type: 'liste' | 'fiche', o: Orientation) {
    memoriserOrientation(type, o);
    if (type === 'liste') {
      setOrientationListe(o);
      setListeChangee(true);
    } else setOrientationFiche(o);
  }

  /** Builds the document once the actions are loaded, then exports it. */
  async function exporter(
    construire: (a: Actions) => DocumentA4,
    nom: (a: Actions, doc: DocumentA4) => string,
    ouvrir = false,
    progression = p.setMessage,
  ) {
    let doc: DocumentA4 | undefined;
    try {
      const a = await chargerActions();
      doc = construire(a);
      const r = await a.exporterPdf(doc, nom(a, doc), ouvrir, { onMessage: progression });
      p.setMessage(`${r.message} (${libelleOrientation(doc.orientation)})`);
    } catch (e) {
      p.setMessage(`Erreur export PDF : ${texteErreur(e)}`);
    }
  }

  async function imprimer(construire: (a: Actions) => DocumentA4) {
    try {
      const a = await chargerActions();
      const doc = construire(a);
      const r = await a.imprimerDocument(doc);
      p.setMessage(`${r.message} (${libelleOrientation(doc.orientation)})`);
    } catch (e) {
      p.setMessage(`Erreur impression : ${texteErreur(e)}`);
    }
  }

  const titreFiche = module.objetCentral;
  const titreListe = `État — ${module.nom}`;

  // Rebuilt when the view changes (orientation, alignment, profile), not at every repaint.
  const docApercu = useMemo(
    () =>
      apercu && actions
        ? documentDe(actions, apercu.type, apercu.titre, apercu.fiches, orientationDe(apercu.type))
        : null,
    [apercu, actions, orientationListe, orientationFiche, preferences, p.structure],
  );

  let visualiseur: preact.JSX.Element | null = null;
  if (apercu && docApercu && actions) {
    const { VisualiseurA4: Visualiseur, nomFichierExport, produirePdf } = actions;
    const o = orientationDe(apercu.type);
    const doc = docApercu;
    const unique = apercu.type === 'fiche' && apercu.fiches.length === 1 ? apercu.fiches[0] : undefined;
    visualiseur = (
      <Visualiseur
        document={doc}
        typeDocument={apercu.type}
        nomFichierPdf={`${module.id}-${o}.pdf`}
        genererPdfBase64={async (progression) => (await produirePdf(doc, { onMessage: progression })).base64}
        onChangerOrientation={(n) => changerOrientation(apercu.type === 'fiche' ? 'fiche' : 'liste', n)}
        onImprimer={() => imprimer(() => doc)}
        onTelechargerPdf={(progression) =>
          exporter(
            () => doc,
            () => nomFichierExport(module.id, o),
            false,
            progression,
          )
        }
        onOuvrirExterne={(progression) =>
          exporter(
            () => doc,
            () => nomFichierExport(module.id, o),
            true,
            progression,
          )
        }
        onPartager={unique ? () => whatsApp(unique) : undefined}
        onFermer={() => setApercu(null)}
        statutOperation={p.message}
      />
    );
  }

  function whatsApp(fiche: ValeursFiche) {
    chargerActions()
      .then((a) => a.recapitulatifWhatsApp(module, fiche, p.structure.nomOrganisme, p.structure.devise))
      .then(p.setMessage, (e: unknown) => p.setMessage(texteErreur(e)));
  }

  return {
    orientationListe,
    orientationFiche,
    preferences,
    changerOrientation,
    alignement: {
      actif: alignActif,
      cible,
      portee,
      basculer: () => {
        const premiere = p.affichees[0];
        if (!alignActif && !cible && premiere && module.colonnes[0]) {
          setCible({ idLigne: String(premiere.id), cle: module.colonnes[0] });
          setPortee('cellule');
        }
        setAlignActif(!alignActif);
      },
      cibler: (idLigne, cle, nouvellePortee, activer) => {
        if (!alignActif && !activer) return;
        setCible({ idLigne, cle });
        setPortee(nouvellePortee);
        if (activer) setAlignActif(true);
      },
      setPortee,
      regler: (reglage) => {
        if (cible) {
          const ligne = portee === 'colonne' ? LIGNE_ENTETE : cible.idLigne;
          stockerPreferences(appliquerReglage(preferences, portee, ligne, cible.cle, reglage));
        } else if (reglage.pad) stockerPreferences({ ...preferences, densiteGlobale: reglage.pad });
      },
      reinitialiser: () => stockerPreferences(preferencesAlignementParDefaut()),
    },
    apercuListe: () => setApercu({ type: 'liste', titre: titreListe, fiches: p.affichees }),
    ficheVierge: async () => {
      const o = listeChangee ? orientationListe : orientationPour('vierge');
      await exporter(
        (a) => a.genererFicheVierge(module, o, { structure: p.structure }),
        (a) => a.nomFichierVierge(module.id, o),
      );
    },
    exporterSelection: (fiches) =>
      exporter(
        (a) => documentDe(a, 'liste', `${module.nom} — Sélection`, fiches, orientationListe),
        (a) => a.nomFichierExport(module.id, orientationListe),
      ),
    apercuFiche: (fiche) => setApercu({ type: 'fiche', titre: titreFiche, fiches: [fiche] }),
    imprimerFiche: (fiche) => imprimer((a) => documentDe(a, 'fiche', titreFiche, [fiche], orientationFiche)),
    exporterFiche: (fiche) =>
      exporter(
        (a) => documentDe(a, 'fiche', titreFiche, [fiche], orientationFiche),
        (a) => a.nomFichierExport(module.id, orientationFiche),
      ),
    whatsApp,
    visualiseur,
    apercuOuvert: apercu !== null,
    fermerApercu: () => setApercu(null),
  };
}
