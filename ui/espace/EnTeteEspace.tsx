// The top of the workspace: the context bar of the sheet and form views, the module's title and
// count, the way back to the list or the list tools (CSV import and export), and the message line.
import type { ComponentChildren, RefObject } from 'preact';
import { useRef } from 'preact/hooks';
import type { VueEspace } from './affichage';
import type { DefinitionModule } from '../core/catalogue';
import { icone } from '../commun/Icone';

export function BarreContextuelle(p: { vue: VueEspace; titre: string; onQuitter: () => void }) {
  return (
    <div class="kalumo-barre-contextuelle-module" data-testid="barre-contextuelle-module">
      <button type="button" data-testid="btn-retour-vue-module" onClick={p.onQuitter}>
        {icone('chevron-gauche', 16)} Retour
      </button>
      <strong>{p.titre}</strong>
      <button type="button" data-testid="btn-fermer-vue-module" onClick={p.onQuitter}>
        {p.vue === 'formulaire' ? 'Annuler' : 'Fermer'}
      </button>
    </div>
  );
}

export function EnTeteEspace(p: {
  module: DefinitionModule;
  vue: VueEspace;
  /** The module's title: it takes the focus when the view it heads comes back (see the workspace). */
  titre: RefObject<HTMLHeadingElement | null>;
  ligneCompte: string;
  etroit: boolean;
  peutEcrire: boolean;
  outilsOuverts: boolean;
  nombreAffichees: number;
  onOutils: (ouverts: boolean) => void;
  onQuitter: () => void;
  onImporter: (entree: HTMLInputElement) => void;
  onExporter: () => void;
  /** Tools the frame adds to this module's list, first in the list. */
  outilsModule?: ComponentChildren;
  /** The document tools of the list (preview, blank sheet, alignment, orientation). */
  outilsDocuments?: ComponentChildren;
}) {
  const { module } = p;
  const fichierImport = useRef<HTMLInputElement>(null);
  return (
    <header class="kalumo-espace-tete">
      <div>
        <h2 ref={p.titre} tabIndex={-1} data-testid={`titre-${module.id}`}>
          {module.nom}
        </h2>
        <p class="kalumo-compte" data-testid={`compte-liste-${module.id}`}>
          {p.ligneCompte}
        </p>
      </div>
      {p.vue !== 'liste' ? (
        <button type="button" class="kalumo-retour-liste" onClick={p.onQuitter}>
          {icone('chevron-gauche', 16)} Retour à la liste
        </button>
      ) : (
        <div class={`kalumo-outils${p.outilsOuverts ? ' ouverts' : ''}`}>
          {p.etroit && (
            <button
              type="button"
              data-testid="btn-outils-mobile"
              aria-expanded={p.outilsOuverts ? 'true' : 'false'}
              onClick={() => p.onOutils(!p.outilsOuverts)}
            >
              {icone('parametres', 16)} Outils {p.outilsOuverts ? '▴' : '▾'}
            </button>
          )}
          {(!p.etroit || p.outilsOuverts) && (
            <div class="kalumo-outils-liste">
              {p.outilsModule}
              {p.peutEcrire && (
                <button
                  type="button"
                  data-testid={`btn-import-${module.id}`}
                  onClick={() => {
                    p.onOutils(false);
                    fichierImport.current?.click();
                  }}
                >
                  {icone('importer', 16)} Importer CSV
                </button>
              )}
              <button
                type="button"
                data-testid={`csv-export-${module.id}`}
                disabled={p.nombreAffichees === 0}
                onClick={p.onExporter}
              >
                {icone('exporter', 16)} CSV
              </button>
              {p.outilsDocuments}
            </div>
          )}
        </div>
      )}
      {/* Out of sight and out of the Tab order: the "Importer CSV" button opens it, and it stays
          mounted while the phone's tool list closes behind the file chooser. */}
      {p.peutEcrire && (
        <input
          ref={fichierImport}
          type="file"
          accept=".csv,text/csv"
          tabIndex={-1}
          aria-hidden="true"
          data-testid={`csv-import-${module.id}`}
          class="kalumo-cache"
          onChange={(e) => p.onImporter(e.currentTarget as HTMLInputElement)}
        />
      )}
    </header>
  );
}

export function MessageEspace(p: { message: string; onFermer: () => void }) {
  if (p.message === '') return null;
  return (
    <div class="kalumo-message" role="status" data-testid="message-info-module">
      <span>{p.message}</span>
      <button type="button" aria-label="Fermer le message" title="Fermer le message" onClick={p.onFermer}>
        {icone('fermer', 16)}
      </button>
    </div>
  );
}
