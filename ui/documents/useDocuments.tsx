// The document actions of a module view: the list and sheet orientations, the statement preview, the
// blank sheet, the selection export, and the record's preview, print, export and WhatsApp summary.
// The viewer and the print page are loaded on first use.
import type { ComponentType } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { Structure } from '../cadre/structure';
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import { construireDocument, genererFicheVierge, nomFichierExport, nomFichierVierge } from './construction';
import {
  libelleOrientation,
  type DocumentA4,
  type Orientation,
  type PreferencesAlignement,
  type TypeDocument,
} from './modele';
import { recapitulatifWhatsApp } from './partage';
import {
  lirePreferencesAlignement,
  memoriserOrientation,
  memoriserPreferencesAlignement,
  orientationPour,
} from './preferences';
import { exporterPdf, produirePdf } from './rendu';
import type { ProprietesVisualiseur } from './VisualiseurA4';
import './documents.css';

interface DemandeApercu {
  type: TypeDocument;
  titre: string;
  fiches: readonly ValeursFiche[];
}

let visualiseurCharge: Promise<ComponentType<ProprietesVisualiseur>> | undefined;
function chargerVisualiseur() {
  visualiseurCharge ??= import('./VisualiseurA4').then((m) => m.VisualiseurA4);
  return visualiseurCharge;
}

function texteErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export interface Documents {
  orientationListe: Orientation;
  orientationFiche: Orientation;
  preferences: PreferencesAlignement;
  changerPreferences: (prefs: PreferencesAlignement) => void;
  changerOrientation: (type: 'liste' | 'fiche', o: Orientation) => void;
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
  const [Visualiseur, setVisualiseur] = useState<ComponentType<ProprietesVisualiseur> | null>(null);

  useEffect(() => {
    if (apercu && !Visualiseur)
      chargerVisualiseur().then(
        (c) => setVisualiseur(() => c),
        (e: unknown) => {
          setApercu(null);
          p.setMessage(`Erreur export PDF : ${texteErreur(e)}`);
        },
      );
  }, [apercu, Visualiseur]);

  const orientationDe = (type: TypeDocument) => (type === 'fiche' ? orientationFiche : orientationListe);

  const documentDe = (type: TypeDocument, titre: string, fiches: readonly ValeursFiche[], o: Orientation) =>
    construireDocument(module, fiches, titre, o, type, { structure: p.structure, preferences });

  function changerOrientation(type: 'liste' | 'fiche', o: Orientation) {
    memoriserOrientation(type, o);
    if (type === 'liste') {
      setOrientationListe(o);
      setListeChangee(true);
    } else setOrientationFiche(o);
  }

  async function exporter(doc: DocumentA4, nom: string, ouvrir = false, progression = p.setMessage) {
    try {
      const r = await exporterPdf(doc, nom, ouvrir, { onMessage: progression });
      p.setMessage(`${r.message} (${libelleOrientation(doc.orientation)})`);
    } catch (e) {
      p.setMessage(`Erreur export PDF : ${texteErreur(e)}`);
    }
  }

  async function imprimer(doc: DocumentA4) {
    try {
      const { imprimerDocument } = await import('./impression');
      const r = await imprimerDocument(doc);
      p.setMessage(`${r.message} (${libelleOrientation(doc.orientation)})`);
    } catch (e) {
      p.setMessage(`Erreur impression : ${texteErreur(e)}`);
    }
  }

  const titreFiche = module.objetCentral;
  const titreListe = `État — ${module.nom}`;

  // Rebuilt when the view changes (orientation, alignment, profile), not at every repaint.
  const docApercu = useMemo(
    () => (apercu ? documentDe(apercu.type, apercu.titre, apercu.fiches, orientationDe(apercu.type)) : null),
    [apercu, orientationListe, orientationFiche, preferences, p.structure],
  );

  let visualiseur: preact.JSX.Element | null = null;
  if (apercu && docApercu && Visualiseur) {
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
        onImprimer={() => imprimer(doc)}
        onTelechargerPdf={(progression) => exporter(doc, nomFichierExport(module.id, o), false, progression)}
        onOuvrirExterne={(progression) => exporter(doc, nomFichierExport(module.id, o), true, progression)}
        onPartager={unique ? () => whatsApp(unique) : undefined}
        onFermer={() => setApercu(null)}
        statutOperation={p.message}
      />
    );
  }

  function whatsApp(fiche: ValeursFiche) {
    p.setMessage(recapitulatifWhatsApp(module, fiche, p.structure.nomOrganisme, p.structure.devise));
  }

  return {
    orientationListe,
    orientationFiche,
    preferences,
    changerPreferences: (prefs) => setPreferences(memoriserPreferencesAlignement(module.id, prefs)),
    changerOrientation,
    apercuListe: () => setApercu({ type: 'liste', titre: titreListe, fiches: p.affichees }),
    ficheVierge: async () => {
      const o = listeChangee ? orientationListe : orientationPour('vierge');
      await exporter(
        genererFicheVierge(module, o, { structure: p.structure }),
        nomFichierVierge(module.id, o),
      );
    },
    exporterSelection: async (fiches) => {
      const doc = documentDe('liste', `${module.nom} — Sélection`, fiches, orientationListe);
      await exporter(doc, nomFichierExport(module.id, orientationListe));
    },
    apercuFiche: (fiche) => setApercu({ type: 'fiche', titre: titreFiche, fiches: [fiche] }),
    imprimerFiche: (fiche) => imprimer(documentDe('fiche', titreFiche, [fiche], orientationFiche)),
    exporterFiche: (fiche) =>
      exporter(
        documentDe('fiche', titreFiche, [fiche], orientationFiche),
        nomFichierExport(module.id, orientationFiche),
      ),
    whatsApp,
    visualiseur,
    apercuOuvert: apercu !== null,
    fermerApercu: () => setApercu(null),
  };
}
