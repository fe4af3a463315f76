// The recipe block of a dish's form: its ingredients (stock item and quantity per portion), the
// recipe's cost beside the typed cost price, and a warning when the dish sells below that cost.
import './stock.css';
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { ValeursFiche } from '../core/catalogue';
import type { Fiche } from '../core/fiches';
import { formaterMontant } from '../core/montants';
import { lireArticlesStock } from '../core/stocks/lectures';
import {
  coutRecette,
  lireRecette,
  MAX_INGREDIENTS,
  texteRecette,
  type Ingredient,
} from '../core/stocks/regles';
import { valeurNumerique } from '../core/catalogue';

export function EditeurRecette(p: {
  valeurs: ValeursFiche;
  devise: string;
  onChange: (cle: string, valeur: unknown) => void;
}) {
  const [articles, setArticles] = useState<Fiche[] | null>(null);
  useEffect(() => {
    let actif = true;
    void lireArticlesStock().then((a) => actif && setArticles(a));
    return () => {
      actif = false;
    };
  }, []);
  const recette = useMemo(() => lireRecette(p.valeurs.recette), [p.valeurs.recette]);
  const parId = useMemo(() => new Map((articles ?? []).map((a) => [a.id, a])), [articles]);
  const cout = coutRecette(recette, parId);
  const prix = valeurNumerique(p.valeurs.prix_unitaire);
  const changer = (suivante: Ingredient[]) => p.onChange('recette', texteRecette(suivante));
  const libres = (articles ?? []).filter((a) => !recette.some((i) => i.stock_id === a.id));

  return (
    <fieldset class="kalumo-recette" data-testid="recette-plat">
      <legend>Recette (ingrédients par portion)</legend>
      {recette.length === 0 && (
        <p class="kalumo-recette-vide">Aucun ingrédient : les ventes ne touchent pas le stock.</p>
      )}
      {recette.map((ing, i) => {
        const article = parId.get(ing.stock_id);
        return (
          <div class="kalumo-recette-ligne" key={ing.stock_id}>
            <span class="kalumo-recette-nom">
              {article ? String(article.designation) : 'Article supprimé des stocks'}
            </span>
            <input
              type="number"
              min="0"
              step="any"
              inputMode="decimal"
              value={ing.quantite}
              aria-label={`Quantité par portion de ${article ? String(article.designation) : 'cet article'}`}
              onInput={(e) => {
                const q = Number((e.currentTarget as HTMLInputElement).value.replace(',', '.'));
                if (!Number.isFinite(q) || q <= 0) return;
                changer(recette.map((x, j) => (j === i ? { ...x, quantite: q } : x)));
              }}
            />
            <span class="kalumo-recette-unite">{article ? String(article.unite ?? '') : ''}</span>
            <button
              type="button"
              aria-label={`Retirer ${article ? String(article.designation) : 'cet ingrédient'}`}
              onClick={() => changer(recette.filter((_, j) => j !== i))}
            >
              Retirer
            </button>
          </div>
        );
      })}
      {libres.length > 0 && recette.length < MAX_INGREDIENTS && (
        <label class="kalumo-recette-ajout">
          <span>Ajouter un ingrédient</span>
          <select
            value=""
            data-testid="recette-ajout"
            onChange={(e) => {
              const id = (e.currentTarget as HTMLSelectElement).value;
              if (id !== '') changer([...recette, { stock_id: id, quantite: 1 }]);
            }}
          >
            <option value="">Choisir une denrée…</option>
            {libres.map((a) => (
              <option key={a.id} value={a.id}>
                {`${String(a.designation)} (${String(a.unite ?? '')})`}
              </option>
            ))}
          </select>
        </label>
      )}
      <p class="kalumo-recette-cout" data-testid="cout-recette">
        {`Coût de la recette : ${formaterMontant(cout, p.devise)} · Coût revient saisi : ${formaterMontant(valeurNumerique(p.valeurs.cout_revient), p.devise)}`}
      </p>
      {recette.length > 0 && prix < cout && (
        <p class="kalumo-message kalumo-recette-alerte" role="alert" data-testid="alerte-sous-cout">
          {`Attention : ce plat est vendu ${formaterMontant(prix, p.devise)}, sous le coût de sa recette (${formaterMontant(cout, p.devise)}).`}
        </p>
      )}
    </fieldset>
  );
}
