// The list view of the workspace: key figures, search and status filter, selection bar, and the
// table (compact on narrow screens) or the empty and no-result cards.
import type { ComponentChildren } from 'preact';
import type { DefinitionModule } from '../core/catalogue';
import { icone } from '../commun/Icone';
import { TableauCompact, TableauComplet, type ProprietesTableau } from './Tableaux';
import type { CarteIndicateur } from './indicateurs';
import { champStatut, TOUS, type EtatListe } from '../core/listes/liste';

export function VueListe(p: {
  module: DefinitionModule;
  cartes: readonly CarteIndicateur[];
  etat: EtatListe;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  selection: ReadonlySet<string>;
  chargement: boolean;
  /** Records loaded, before search and filter. */
  nombreChargees: number;
  /** The table's properties; its records are the displayed list. */
  tableau: ProprietesTableau;
  compact: boolean;
  onEtat: (modif: Partial<EtatListe>) => void;
  onNouvelle: () => void;
  onSupprimerSelection: () => void;
  onExporterSelection: () => void;
  /** The alignment toolbar, in alignment mode on wide screens. */
  barreAlignement?: ComponentChildren;
}) {
  const affichees = p.tableau.fiches;
  const statut = champStatut(p.module);
  return (
    <>
      <div class="kalumo-kpis">
        {p.cartes.map((c) => (
          <div key={c.libelle} class="kalumo-kpi">
            <div class="kalumo-kpi-label">{c.libelle}</div>
            <div class="kalumo-kpi-value">{c.texte}</div>
          </div>
        ))}
      </div>
      <div class="kalumo-barre-liste">
        <input
          type="search"
          placeholder="Rechercher…"
          aria-label={`Rechercher dans ${p.module.nom}`}
          data-testid={`recherche-${p.module.id}`}
          value={p.etat.recherche}
          onInput={(e) => p.onEtat({ recherche: (e.currentTarget as HTMLInputElement).value })}
        />
        {statut && (statut.options?.length ?? 0) > 0 && (
          <select
            aria-label="Filtrer par statut"
            data-testid={`filtre-${p.module.id}`}
            value={p.etat.filtreStatut}
            onChange={(e) => p.onEtat({ filtreStatut: (e.currentTarget as HTMLSelectElement).value })}
          >
            <option value={TOUS}>Tous</option>
            {statut.options!.map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        )}
        {p.peutEcrire && (
          <button
            type="button"
            class="primaire"
            aria-label={`Ajouter ${p.module.objetCentral}`}
            data-testid={`ajouter-${p.module.id}`}
            onClick={p.onNouvelle}
          >
            +
          </button>
        )}
      </div>
      {p.selection.size > 0 && (
        <div class="kalumo-barre-selection">
          <button
            type="button"
            data-testid={`exporter-selection-${p.module.id}`}
            onClick={p.onExporterSelection}
          >
            {icone('exporter', 16)} Exporter PDF sélection
          </button>
          {p.peutSupprimer && (
            <button type="button" class="destructif" onClick={p.onSupprimerSelection}>
              {icone('corbeille', 16)} Supprimer ({p.selection.size})
            </button>
          )}
        </div>
      )}
      {p.chargement && p.nombreChargees === 0 ? (
        <div class="kalumo-carte">Chargement des données locales...</div>
      ) : affichees.length === 0 && p.nombreChargees === 0 ? (
        <div class="kalumo-carte kalumo-vide">
          <p>Aucun élément enregistré dans {p.module.nom}.</p>
          {p.peutEcrire && (
            <button type="button" class="primaire" onClick={p.onNouvelle}>
              {icone('ajouter', 16)} Créer le premier élément
            </button>
          )}
        </div>
      ) : affichees.length === 0 ? (
        <div class="kalumo-carte kalumo-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button type="button" onClick={() => p.onEtat({ recherche: '', filtreStatut: TOUS })}>
            Effacer les filtres
          </button>
        </div>
      ) : p.compact ? (
        <TableauCompact {...p.tableau} />
      ) : (
        <>
          {p.barreAlignement}
          <TableauComplet {...p.tableau} />
        </>
      )}
    </>
  );
}
