// The A4 viewer: the document drawn on a true-proportion sheet, page by page, with zoom and fit, the
// orientation switch, and the print, save, share and open-externally actions. The drawing is the
// screen's own; the PDF and the printed page are made when the user acts.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { icone } from '../commun/Icone';
import { dateDuJour } from '../core/temps';
import {
  fonctionSignataire,
  imagesSignature,
  lignesEnteteDroite,
  nomSignataire,
  texteFaitA,
} from './definitionPdf';
import {
  libelleCourtOrientation,
  libelleOrientation,
  paddingCss,
  type AlignementCellule,
  type DocumentA4,
  type Orientation,
  type TypeDocument,
} from './modele';
import { pagesDocument, type PageDocument } from './pagination';
import { partagerFichier } from './partage';
import { tailleFeuille, zoomAjuste, zoomPas, type ModeAjustement } from './visualiseur';
import './visualiseur.css';

export interface ProprietesVisualiseur {
  document: DocumentA4;
  typeDocument: TypeDocument;
  /** Produces the PDF of the same document (for "Partager" without `onPartager`). */
  genererPdfBase64?: (progression: (texte: string) => void) => Promise<string>;
  /** The shared file's name: "<module id>-<orientation>.pdf". */
  nomFichierPdf?: string;
  onChangerOrientation: (o: Orientation) => void;
  onImprimer: () => unknown;
  /** Long documents report their progress through `progression` ("Préparation du PDF… page 3 / 9"). */
  onTelechargerPdf: (progression: (texte: string) => void) => unknown;
  onOuvrirExterne?: (progression: (texte: string) => void) => unknown;
  /** Given only for a single record: its WhatsApp summary. */
  onPartager?: () => void;
  onFermer: () => void;
  /** The module's current message. */
  statutOperation?: string;
}

function styleCellule(
  reglage: AlignementCellule | undefined,
  h: string,
  densite: string,
): Record<string, string> {
  return {
    textAlign: reglage?.h ?? h,
    verticalAlign: reglage?.v ?? 'middle',
    padding: reglage?.pad ? paddingCss(reglage.pad) : densite,
  };
}

function Feuille({
  doc,
  page,
  pages,
  type,
}: {
  doc: DocumentA4;
  page: number;
  pages: readonly PageDocument[];
  type: TypeDocument;
}) {
  const o = doc.orientation ?? 'portrait';
  const s = doc.structure;
  const date = doc.dateDocument || dateDuJour();
  const avecDate = { ...doc, dateDocument: date };
  const densite = paddingCss(doc.densiteTableau);
  const { debut, fin } = pages[page]!;
  const derniere = page === pages.length - 1;
  const { signature, cachet } = imagesSignature(doc);
  const nom = nomSignataire(doc);
  const colonnesLibelles = type === 'fiche' ? (o === 'landscape' ? [0, 2] : [0]) : [];
  return (
    <>
      <div class="kalumo-a4-bande" />
      <div class="kalumo-a4-entete" data-testid="doc-a4-header-3col">
        <div class="kalumo-a4-org">
          <strong>{s.nomOrganisme}</strong>
          {(s.niveaux ?? [])
            .filter((n) => n.trim() !== '')
            .map((n, i) => (
              <span key={i}>{n}</span>
            ))}
        </div>
        <div class="kalumo-a4-logo">
          {s.afficherLogo && s.logoDataUrl && <img src={s.logoDataUrl} alt="Logo" />}
        </div>
        <div class="kalumo-a4-meta">
          {[...lignesEnteteDroite(avecDate), `Format : ${libelleCourtOrientation(o)}`].join('\n')}
        </div>
      </div>
      <h2 class="kalumo-a4-titre">{doc.titre}</h2>
      <p class="kalumo-a4-format">
        {`Format ${libelleOrientation(o)} (${o === 'landscape' ? '297 × 210' : '210 × 297'} mm)`}
        {doc.entetes.length > 0 && ` · ${doc.entetes.length} colonnes`}
      </p>
      <table class="kalumo-a4-table">
        <thead>
          <tr>
            {doc.entetes.map((t, i) => (
              <th
                key={i}
                style={styleCellule(doc.alignementsEntetes?.[i], doc.alignements?.[i] ?? 'left', densite)}
              >
                {t}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {doc.lignes.slice(debut, fin).map((ligne, r) => (
            <tr key={debut + r}>
              {doc.entetes.map((_, i) => (
                <td
                  key={i}
                  class={colonnesLibelles.includes(i) ? 'kalumo-a4-libelle' : undefined}
                  style={styleCellule(
                    doc.alignementsCellules?.[debut + r]?.[i],
                    doc.alignements?.[i] ?? 'left',
                    densite,
                  )}
                >
                  {ligne[i] ?? ''}
                </td>
              ))}
            </tr>
          ))}
          {derniere && doc.ligneTotaux && doc.ligneTotaux.length > 0 && (
            <tr class="kalumo-a4-totaux">
              {doc.entetes.map((_, i) => (
                <td
                  key={i}
                  style={{
                    textAlign: doc.alignements?.[i] ?? (i === 0 ? 'left' : 'right'),
                    padding: densite,
                  }}
                >
                  {doc.ligneTotaux![i] ?? ''}
                </td>
              ))}
            </tr>
          )}
        </tbody>
      </table>
      {derniere && doc.signable && (
        <div class="kalumo-a4-signature">
          <div class="kalumo-a4-fait">{texteFaitA(avecDate)}</div>
          <div class="kalumo-a4-fonction">{fonctionSignataire(doc)}</div>
          {signature || cachet ? (
            <>
              <div class="kalumo-a4-images">
                {signature && <img class="kalumo-a4-sig" src={signature} alt="Signature" />}
                {cachet && <img class="kalumo-a4-cachet" src={cachet} alt="Cachet" />}
              </div>
              <em class="kalumo-a4-importee">Signature importée</em>
            </>
          ) : (
            <div class="kalumo-a4-manuscrit">Signature et cachet</div>
          )}
          {nom && <div class="kalumo-a4-nom">{nom}</div>}
        </div>
      )}
      <div class="kalumo-a4-pied">
        <span>{s.nomOrganisme}</span>
        <strong>{`${libelleCourtOrientation(o)} · Page ${page + 1} / ${pages.length}`}</strong>
      </div>
    </>
  );
}

export function VisualiseurA4(p: ProprietesVisualiseur) {
  const doc = p.document;
  const o = doc.orientation ?? 'portrait';
  // The same pages as the PDF's.
  const decoupage = useMemo(() => pagesDocument(doc), [doc]);
  const pages = decoupage.length;
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>('largeur');
  const [pleinEcran, setPleinEcran] = useState(false);
  const [page, setPage] = useState(0);
  const [message, setMessage] = useState('');
  const [hauteur, setHauteur] = useState(tailleFeuille(o).hauteur);
  const scene = useRef<HTMLDivElement>(null);
  const feuille = useRef<HTMLDivElement>(null);
  const dialogue = useRef<HTMLDivElement>(null);
  const taille = { largeur: tailleFeuille(o).largeur, hauteur: Math.max(tailleFeuille(o).hauteur, hauteur) };

  // Opening, or a new orientation or title: page 1, fitted to the width.
  useEffect(() => {
    setPage(0);
    setMode('largeur');
  }, [o, doc.titre]);
  useEffect(() => {
    if (page >= pages) setPage(pages - 1);
  }, [page, pages]);

  useLayoutEffect(() => {
    if (feuille.current) setHauteur(feuille.current.offsetHeight);
  });

  useLayoutEffect(() => {
    const el = scene.current;
    if (!el) return;
    const ajuster = () => {
      const z = zoomAjuste(mode, zoom, { largeur: el.clientWidth, hauteur: el.clientHeight }, taille);
      if (z !== undefined) setZoom(z);
    };
    ajuster();
    const observateur = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(ajuster);
    observateur?.observe(el);
    window.addEventListener('resize', ajuster);
    return () => {
      observateur?.disconnect();
      window.removeEventListener('resize', ajuster);
    };
  }, [mode, zoom, taille.largeur, taille.hauteur, pleinEcran]);

  useEffect(() => {
    dialogue.current?.focus();
    const clavier = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        p.onFermer();
      }
    };
    window.addEventListener('keydown', clavier);
    return () => window.removeEventListener('keydown', clavier);
  }, [p.onFermer]);

  async function agir(enCours: string, action: (progression: (texte: string) => void) => unknown) {
    setMessage(enCours);
    try {
      await action(setMessage);
    } finally {
      setMessage('');
    }
  }

  async function partager() {
    if (p.onPartager) return p.onPartager();
    if (!p.genererPdfBase64) return;
    setMessage('Préparation du partage PDF…');
    try {
      const base64 = await p.genererPdfBase64(setMessage);
      const r = await partagerFichier(
        p.nomFichierPdf ?? 'document.pdf',
        'application/pdf',
        base64,
        doc.titre,
      );
      setMessage(r.message);
    } catch {
      setMessage('Partage PDF impossible.');
    }
  }

  const zoomer = (sens: 1 | -1) => {
    setMode('manuel');
    setZoom((z) => zoomPas(z, sens));
  };
  const court = libelleCourtOrientation(o);
  return (
    <div
      ref={dialogue}
      class={`kalumo-visualiseur${pleinEcran ? ' kalumo-visualiseur-plein' : ''}`}
      role="dialog"
      aria-modal="true"
      aria-label={`Visualiseur PDF A4 : ${doc.titre}`}
      data-testid="visualiseur-a4-interne"
      tabIndex={-1}
    >
      <div class="kalumo-visualiseur-cadre">
        <div class="kalumo-doc-barre kalumo-doc-haut" data-testid="barre-doc-superieure">
          <button
            type="button"
            data-testid="doc-btn-retour"
            aria-label="Retour à l'écran précédent"
            onClick={p.onFermer}
          >
            {icone('chevron-gauche', 18)} Retour
          </button>
          <h2 class="kalumo-doc-titre">{doc.titre}</h2>
          <button
            type="button"
            data-testid="fermer-apercu"
            aria-label="Fermer le visualiseur documentaire"
            onClick={p.onFermer}
          >
            {icone('fermer', 18)} Fermer
          </button>
        </div>
        <div class="kalumo-doc-barre kalumo-doc-zoom" data-testid="barre-doc-zoom">
          <div role="radiogroup" aria-label="Orientation A4" class="kalumo-doc-groupe">
            {(['portrait', 'landscape'] as const).map((valeur) => (
              <button
                key={valeur}
                type="button"
                role="radio"
                aria-checked={o === valeur}
                class={o === valeur ? 'kalumo-doc-actif' : undefined}
                data-testid={`orientation-apercu-${valeur}`}
                onClick={() => p.onChangerOrientation(valeur)}
              >
                {valeur === 'portrait' ? 'Portrait' : 'Paysage'}
              </button>
            ))}
          </div>
          <div class="kalumo-doc-groupe">
            <button
              type="button"
              data-testid="doc-zoom-moins"
              aria-label="Réduire le zoom"
              onClick={() => zoomer(-1)}
            >
              −
            </button>
            <span class="kalumo-doc-pct" data-testid="doc-zoom-pct">{`${Math.round(zoom * 100)} %`}</span>
            <button
              type="button"
              data-testid="doc-zoom-plus"
              aria-label="Agrandir le zoom"
              onClick={() => zoomer(1)}
            >
              +
            </button>
            <button
              type="button"
              data-testid="doc-zoom-fit"
              class={mode === 'largeur' ? 'kalumo-doc-actif' : undefined}
              aria-pressed={mode === 'largeur'}
              onClick={() => setMode('largeur')}
            >
              Largeur
            </button>
            <button
              type="button"
              data-testid="doc-zoom-page"
              class={mode === 'page' ? 'kalumo-doc-actif' : undefined}
              aria-pressed={mode === 'page'}
              onClick={() => setMode('page')}
            >
              Page
            </button>
            <button type="button" data-testid="doc-plein-ecran" onClick={() => setPleinEcran(!pleinEcran)}>
              {pleinEcran ? 'Réduire' : 'Plein écran'}
            </button>
          </div>
          <div class="kalumo-doc-groupe">
            <button
              type="button"
              data-testid="doc-page-prec"
              disabled={page <= 0}
              onClick={() => setPage(page - 1)}
            >
              Préc.
            </button>
            <span data-testid="doc-page-ind">{`Page ${page + 1} / ${pages}`}</span>
            <button
              type="button"
              data-testid="doc-page-suiv"
              disabled={page >= pages - 1}
              onClick={() => setPage(page + 1)}
            >
              Suiv.
            </button>
          </div>
        </div>
        <div class="kalumo-doc-scene" ref={scene}>
          <div
            class="kalumo-doc-support"
            style={{
              width: `${Math.ceil(taille.largeur * zoom)}px`,
              height: `${Math.ceil(taille.hauteur * zoom)}px`,
            }}
          >
            <div
              ref={feuille}
              class="kalumo-a4-feuille"
              data-testid="apercu-feuille-a4"
              data-orientation={o}
              style={{
                width: `${tailleFeuille(o).largeur}px`,
                minHeight: `${tailleFeuille(o).hauteur}px`,
                transform: `scale(${zoom})`,
              }}
            >
              <Feuille doc={doc} page={Math.min(page, pages - 1)} pages={decoupage} type={p.typeDocument} />
            </div>
          </div>
        </div>
        <div class="kalumo-doc-barre kalumo-doc-bas" data-testid="barre-doc-inferieure">
          <p class="kalumo-doc-statut" role="status">
            {message || p.statutOperation || ''}
          </p>
          <div class="kalumo-doc-actions">
            <button
              type="button"
              data-testid="apercu-imprimer"
              onClick={() => agir(`Ouverture de la boîte d'impression ${court}…`, p.onImprimer)}
            >
              {icone('imprimer', 18)} Imprimer
            </button>
            <button
              type="button"
              class="kalumo-primaire"
              data-testid="apercu-telecharger-pdf"
              onClick={() => agir(`Enregistrement du PDF ${court}…`, p.onTelechargerPdf)}
            >
              {icone('exporter', 18)} Enregistrer PDF
            </button>
            {(p.onPartager || p.genererPdfBase64) && (
              <button type="button" data-testid="apercu-partager" onClick={partager}>
                {icone('partage', 18)} Partager
              </button>
            )}
            {p.onOuvrirExterne && (
              <button
                type="button"
                data-testid="apercu-ouvrir-externe"
                title="Ouvrir dans une application PDF externe (facultatif)"
                onClick={() => agir(`Enregistrement du PDF ${court}…`, p.onOuvrirExterne!)}
              >
                Externe
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
