// The count: each stock item's expected quantity, the counted quantity typed in, the gap in quantity
// and in money; validated as count movements in one operation, printed as an A4 sheet.
import './stock.css';
import { Component } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { dateDuJour } from '../core/temps';
import type { Fiche } from '../core/fiches';
import { formaterMontant } from '../core/montants';
import { executer, type Auteur } from '../core/operations';
import { lireArticlesStock, lireMomentDeduction } from '../core/stocks/lectures';
import { ligneInventaire, type LigneInventaire, type MomentDeduction } from '../core/stocks/regles';
import { enregistrerFichierLocal } from '../documents/fichiers';
import { nomAvecExtensionPdf, rendrePdfBase64 } from '../documents/rendu';
import { definitionInventaire, type LigneDocumentInventaire } from './documentInventaire';

/** A typed count: a number of 0 or more (a comma as decimal mark), or null while empty or wrong. */
export function lireCompte(texte: string): number | null {
  const t = texte.trim().replace(',', '.');
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

/**
 * Rows go by blocks, each its own table body: the browser lays out and paints a block only when it
 * comes near the screen, and a count of 3 000 items watches 30 blocks instead of 3 000 rows.
 */
const LIGNES_PAR_BLOC = 100;
/** Blocks made at the first paint (a screenful and more), then per slice: 500 rows take about 20 ms. */
const PREMIERS_BLOCS = 1;
const BLOCS_PAR_TRANCHE = 5;

const quantite = (n: number) =>
  Number.isInteger(n) ? String(n) : n.toLocaleString('fr-FR', { maximumFractionDigits: 3 });

interface ProprietesLigne {
  article: Fiche;
  saisie: string;
  devise: string;
}

/**
 * One item's row. It renders again only when its own typed text changes: typing a count in a list of
 * 3 000 items redraws one row, not all of them. Its field's input is heard by the table.
 */
class LigneComptage extends Component<ProprietesLigne> {
  override shouldComponentUpdate(p: ProprietesLigne) {
    return (
      p.article !== this.props.article || p.saisie !== this.props.saisie || p.devise !== this.props.devise
    );
  }

  override render(p: ProprietesLigne) {
    const l = ligneInventaire(p.article, lireCompte(p.saisie));
    const designation = String(p.article.designation ?? '');
    return (
      <tr class={l.compte !== null && l.ecart < 0 ? 'perte' : undefined}>
        <td>{designation}</td>
        <td>{String(p.article.unite ?? '')}</td>
        <td class="nombre">{quantite(l.attendu)}</td>
        <td class="nombre">
          <input
            type="text"
            inputMode="decimal"
            data-article={p.article.id}
            aria-label={`Quantité comptée : ${designation}`}
            value={p.saisie}
          />
        </td>
        <td class="nombre">{l.compte === null ? '' : quantite(l.ecart)}</td>
        <td class="nombre">{l.compte === null ? '' : formaterMontant(l.ecartValeur, p.devise)}</td>
      </tr>
    );
  }
}

interface ProprietesBloc {
  articles: Fiche[];
  saisies: Record<string, string>;
  devise: string;
}

/** A block of rows; it renders again only when one of its own items' typed text changes. */
class BlocComptage extends Component<ProprietesBloc> {
  override shouldComponentUpdate(p: ProprietesBloc) {
    const avant = this.props;
    if (p.articles !== avant.articles || p.devise !== avant.devise) return true;
    return p.saisies !== avant.saisies && p.articles.some((a) => p.saisies[a.id] !== avant.saisies[a.id]);
  }

  override render(p: ProprietesBloc) {
    return (
      <tbody>
        {p.articles.map((a) => (
          <LigneComptage key={a.id} article={a} saisie={p.saisies[a.id] ?? ''} devise={p.devise} />
        ))}
      </tbody>
    );
  }
}

export function EcranInventaire(p: {
  auteur: Auteur;
  devise: string;
  restaurant: string;
  peutRegler: boolean;
  onFermer: () => void;
}) {
  const [articles, setArticles] = useState<Fiche[] | null>(null);
  const [saisies, setSaisies] = useState<Record<string, string>>({});
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);
  const [moment, setMoment] = useState<MomentDeduction | null>(null);
  // How many blocks are made so far: the first screenful at once, the rest slice by slice.
  const [faits, setFaits] = useState(PREMIERS_BLOCS);
  const charger = () => lireArticlesStock().then(setArticles);
  const blocs = useMemo(() => {
    const liste = articles ?? [];
    return Array.from({ length: Math.ceil(liste.length / LIGNES_PAR_BLOC) }, (_, i) =>
      liste.slice(i * LIGNES_PAR_BLOC, (i + 1) * LIGNES_PAR_BLOC),
    );
  }, [articles]);
  // The next slice is asked for as soon as one is made, not after the next paint: the browser still
  // paints between two slices when a frame is due, and does not wait for one when it is not.
  useLayoutEffect(() => {
    if (faits >= blocs.length) return;
    const suite = setTimeout(() => setFaits((n) => n + BLOCS_PAR_TRANCHE), 0);
    return () => clearTimeout(suite);
  }, [blocs, faits]);
  useEffect(() => {
    void charger();
    void lireMomentDeduction().then(setMoment);
  }, []);

  const parId = useMemo(() => new Map((articles ?? []).map((a) => [a.id, a])), [articles]);
  // Only the typed items are worked out at each key: the others have no gap to add.
  const comptees: LigneInventaire[] = useMemo(
    () =>
      Object.entries(saisies).flatMap(([id, texte]) => {
        const article = parId.get(id);
        const compte = lireCompte(texte);
        return article && compte !== null ? [ligneInventaire(article, compte)] : [];
      }),
    [parId, saisies],
  );
  const total = comptees.reduce((s, l) => s + l.ecartValeur, 0);
  const saisir = useCallback((e: Event) => {
    const champ = e.target as HTMLInputElement;
    const id = champ.dataset.article;
    if (id !== undefined) setSaisies((s) => ({ ...s, [id]: champ.value }));
  }, []);

  async function valider() {
    if (comptees.length === 0) {
      setMessage('Saisissez au moins une quantité comptée.');
      return;
    }
    setEnCours(true);
    const r = await executer(
      {
        type: 'stock.inventaire',
        comptages: comptees.map((l) => ({ stock_id: l.stock_id, compte: l.compte })),
      },
      p.auteur,
    );
    setEnCours(false);
    if (!r.ok) {
      setMessage(r.message);
      return;
    }
    setMessage(
      `Inventaire validé : ${r.valeur.mouvements.length} mouvement(s) de comptage, écart ${formaterMontant(r.valeur.ecartValeur, p.devise)}.`,
    );
    setSaisies({});
    await charger();
  }

  async function pdf() {
    setEnCours(true);
    try {
      const date = dateDuJour();
      const lignes: LigneDocumentInventaire[] = (articles ?? []).map((a) => ({
        ...ligneInventaire(a, lireCompte(saisies[a.id] ?? '')),
        designation: String(a.designation ?? ''),
        unite: String(a.unite ?? ''),
      }));
      const base64 = await rendrePdfBase64(
        definitionInventaire({ restaurant: p.restaurant, date, lignes, devise: p.devise }),
      );
      const r = await enregistrerFichierLocal(
        nomAvecExtensionPdf(`inventaire-stocks-${date.split('/').reverse().join('-')}`),
        'application/pdf',
        base64,
      );
      setMessage(r.message);
    } catch (e) {
      setMessage(`PDF impossible : ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setEnCours(false);
    }
  }

  async function regler(m: MomentDeduction) {
    const r = await executer({ type: 'stock.reglage', moment: m }, p.auteur);
    if (r.ok) setMoment(r.valeur);
    setMessage(r.ok ? 'Réglage enregistré.' : r.message);
  }

  return (
    <section class="kalumo-inventaire" data-testid="ecran-inventaire">
      <div class="kalumo-inventaire-tete">
        <h2>Inventaire des stocks (comptage)</h2>
        <div class="kalumo-actions">
          <button type="button" onClick={p.onFermer}>
            Retour à la liste
          </button>
          <button type="button" onClick={() => void pdf()} disabled={enCours || articles === null}>
            PDF de l'inventaire
          </button>
          <button
            type="button"
            class="primaire"
            data-testid="valider-inventaire"
            onClick={() => void valider()}
            disabled={enCours}
          >
            Valider l'inventaire
          </button>
        </div>
      </div>
      {p.peutRegler && moment !== null && (
        <label class="kalumo-inventaire-reglage">
          <span>Les recettes des plats sortent du stock</span>
          <select
            value={moment}
            data-testid="moment-deduction"
            onChange={(e) => void regler((e.currentTarget as HTMLSelectElement).value as MomentDeduction)}
          >
            <option value="encaissement">à l'encaissement</option>
            <option value="cuisine">à l'envoi en cuisine</option>
          </select>
        </label>
      )}
      {message !== '' && (
        <p class="kalumo-message" role="status" data-testid="message-inventaire">
          {message}
        </p>
      )}
      {articles === null ? (
        <p>Chargement…</p>
      ) : articles.length === 0 ? (
        <p>Aucune denrée en stock à compter.</p>
      ) : (
        <div class="kalumo-table-boite">
          <table class="kalumo-table kalumo-inventaire-table" onInput={saisir}>
            <thead>
              <tr>
                <th>Denrée</th>
                <th>Unité</th>
                <th class="nombre">Attendu</th>
                <th class="nombre">Compté</th>
                <th class="nombre">Écart</th>
                <th class="nombre">{`Écart (${p.devise})`}</th>
              </tr>
            </thead>
            {blocs.slice(0, faits).map((bloc, i) => (
              <BlocComptage key={i} articles={bloc} saisies={saisies} devise={p.devise} />
            ))}
          </table>
        </div>
      )}
      <p class="kalumo-inventaire-total" data-testid="total-inventaire">
        {`Articles comptés : ${comptees.length} · Écart total : ${formaterMontant(total, p.devise)}`}
      </p>
    </section>
  );
}
