// A phone's view of the stock movements it received from the main device: the newest first, for one
// item or all, with their cause. Read-only: the main device writes every movement.
import './stock.css';
import { useMemo, useState } from 'preact/hooks';
import { LIBELLES_CAUSES, type CauseMouvement } from '../core/stocks/regles';

/** Rows shown at most: a phone lists the latest movements, not years of them. */
export const MOUVEMENTS_AFFICHES = 200;

type Ligne = Readonly<Record<string, unknown>>;

const quantite = (n: number) =>
  `${n > 0 ? '+' : ''}${n.toLocaleString('fr-FR', { maximumFractionDigits: 3 })}`;

function instant(iso: unknown): string {
  const d = new Date(String(iso));
  return Number.isNaN(d.getTime())
    ? ''
    : d.toLocaleString('fr-FR', { dateStyle: 'short', timeStyle: 'short' });
}

export function MouvementsStock(p: {
  mouvements: readonly Ligne[];
  articles: readonly Ligne[];
  onFermer: () => void;
}) {
  const [article, setArticle] = useState('');
  const noms = useMemo(
    () => new Map(p.articles.map((a) => [String(a.id), String(a.designation ?? a.id)])),
    [p.articles],
  );
  const lignes = useMemo(
    () =>
      p.mouvements
        .filter((m) => article === '' || m.stock_id === article)
        .sort((a, b) => String(b.cree_le).localeCompare(String(a.cree_le)))
        .slice(0, MOUVEMENTS_AFFICHES),
    [p.mouvements, article],
  );
  return (
    <section class="kalumo-inventaire" data-testid="mouvements-stock">
      <div class="kalumo-inventaire-tete">
        <h2>Mouvements de stock</h2>
        <div class="kalumo-actions">
          <button type="button" onClick={p.onFermer}>
            Retour à la liste
          </button>
        </div>
      </div>
      <label class="kalumo-inventaire-reglage">
        <span>Denrée</span>
        <select
          value={article}
          data-testid="mouvements-article"
          onChange={(e) => setArticle((e.currentTarget as HTMLSelectElement).value)}
        >
          <option value="">Toutes les denrées</option>
          {[...noms].map(([id, nom]) => (
            <option key={id} value={id}>
              {nom}
            </option>
          ))}
        </select>
      </label>
      {lignes.length === 0 ? (
        <p>Aucun mouvement de stock reçu de l'appareil maître.</p>
      ) : (
        <div class="kalumo-table-boite">
          <table class="kalumo-table kalumo-mouvements-table">
            <thead>
              <tr>
                <th>Date</th>
                <th>Denrée</th>
                <th>Cause</th>
                <th class="nombre">Quantité</th>
              </tr>
            </thead>
            <tbody>
              {lignes.map((m) => (
                <tr key={String(m.id)} class={Number(m.quantite) < 0 ? 'perte' : undefined}>
                  <td>{instant(m.cree_le)}</td>
                  <td>{noms.get(String(m.stock_id)) ?? 'Denrée supprimée'}</td>
                  <td>{LIBELLES_CAUSES[m.cause as CauseMouvement] ?? String(m.cause)}</td>
                  <td class="nombre">{quantite(Number(m.quantite))}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
