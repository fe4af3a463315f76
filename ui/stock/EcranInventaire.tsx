// The count: each stock item's expected quantity, the counted quantity typed in, the gap in quantity
// and in money; validated as count movements in one operation, printed as an A4 sheet.
import './stock.css';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { dateDuJour } from '../core/temps';
import type { Fiche } from '../core/fiches';
import { formaterMontant } from '../core/montants';
import { executer, type Auteur } from '../core/operations';
import { lireArticlesStock, lireMomentDeduction } from '../core/stocks/lectures';
import { ligneInventaire, type MomentDeduction } from '../core/stocks/regles';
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

const quantite = (n: number) =>
  Number.isInteger(n) ? String(n) : n.toLocaleString('fr-FR', { maximumFractionDigits: 3 });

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
  const charger = () => lireArticlesStock().then(setArticles);
  useEffect(() => {
    void charger();
    void lireMomentDeduction().then(setMoment);
  }, []);

  const lignes: LigneDocumentInventaire[] = useMemo(
    () =>
      (articles ?? []).map((a) => ({
        ...ligneInventaire(a, lireCompte(saisies[a.id] ?? '')),
        designation: String(a.designation ?? ''),
        unite: String(a.unite ?? ''),
      })),
    [articles, saisies],
  );
  const comptees = lignes.filter((l) => l.compte !== null);
  const total = comptees.reduce((s, l) => s + l.ecartValeur, 0);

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
          <table class="kalumo-table kalumo-inventaire-table">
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
            <tbody>
              {lignes.map((l) => (
                <tr key={l.stock_id} class={l.compte !== null && l.ecart < 0 ? 'perte' : undefined}>
                  <td>{l.designation}</td>
                  <td>{l.unite}</td>
                  <td class="nombre">{quantite(l.attendu)}</td>
                  <td class="nombre">
                    <input
                      type="text"
                      inputMode="decimal"
                      aria-label={`Quantité comptée : ${l.designation}`}
                      value={saisies[l.stock_id] ?? ''}
                      onInput={(e) => {
                        const v = (e.currentTarget as HTMLInputElement).value;
                        setSaisies((s) => ({ ...s, [l.stock_id]: v }));
                      }}
                    />
                  </td>
                  <td class="nombre">{l.compte === null ? '' : quantite(l.ecart)}</td>
                  <td class="nombre">{l.compte === null ? '' : formaterMontant(l.ecartValeur, p.devise)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <p class="kalumo-inventaire-total" data-testid="total-inventaire">
        {`Articles comptés : ${comptees.length} · Écart total : ${formaterMontant(total, p.devise)}`}
      </p>
    </section>
  );
}
