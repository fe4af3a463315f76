// Today's money on the dashboard: takings by payment mode, open tables, still due, stock alerts, the
// last Z and whether today is closed. Read from the day totals, so it costs the same after years.
import { useEffect, useState } from 'preact/hooks';
import { MODES_PAIEMENT } from '../core/cloture';
import { lireTableauDuJour, type TableauDuJour as Tableau } from '../core/lecturesTableau';
import { formaterMontant } from '../core/montants';
import './cloture.css';

export function TableauDuJour(p: {
  devise: string;
  /** Changes whenever the records may have changed: the dashboard reads again. */
  fraicheur: unknown;
  onCloture: () => void;
  onPilotage: () => void;
}) {
  const [t, setT] = useState<Tableau | null>(null);
  const [erreur, setErreur] = useState('');
  useEffect(() => {
    let actuel = true;
    lireTableauDuJour().then(
      (r) => actuel && setT(r),
      (e: unknown) =>
        actuel && setErreur(`Chiffres du jour illisibles : ${e instanceof Error ? e.message : String(e)}`),
    );
    return () => {
      actuel = false;
    };
  }, [p.fraicheur]);
  const m = (n: number) => formaterMontant(n, p.devise);
  if (erreur)
    return (
      <p class="kalumo-erreur" role="alert">
        {erreur}
      </p>
    );
  if (!t)
    return (
      <p class="kalumo-discret" role="status">
        Chiffres du jour…
      </p>
    );
  const encaisse = t.totaux?.encaisse ?? {};
  const modes = MODES_PAIEMENT.filter((mode) => (encaisse[mode] ?? 0) !== 0);
  const recettes = modes.reduce((s, mode) => s + (encaisse[mode] ?? 0), 0);
  const ouvertes = Object.entries(t.totaux?.ouvertes ?? {}).filter(([, [n]]) => n > 0);
  const montantOuvert = ouvertes.reduce((s, [, [, v]]) => s + v, 0);
  const clos = t.zDuJour.length > 0;
  return (
    <section class="kalumo-tableau-jour" aria-labelledby="titre-jour" data-testid="tableau-jour">
      <div class="kalumo-tableau-jour-tete">
        <h3 id="titre-jour">Aujourd’hui — {t.date}</h3>
        <div class="kalumo-cloture-actions">
          <button type="button" class="kalumo-primaire" data-testid="accueil-cloture" onClick={p.onCloture}>
            Clôture de journée
          </button>
          <button type="button" data-testid="accueil-pilotage" onClick={p.onPilotage}>
            Pilotage
          </button>
        </div>
      </div>
      <div class="kalumo-chiffres">
        <div class="kalumo-carte kalumo-chiffre kalumo-tableau-recettes">
          <span>Recettes du jour</span>
          <strong data-testid="tableau-recettes">{m(recettes)}</strong>
          <ul class="kalumo-tableau-modes">
            {modes.length === 0 && <li>Aucun encaissement</li>}
            {modes.map((mode) => (
              <li key={mode}>
                <span>{mode}</span> <span data-testid={`tableau-mode-${mode}`}>{m(encaisse[mode] ?? 0)}</span>
              </li>
            ))}
          </ul>
        </div>
        <div class="kalumo-carte kalumo-chiffre">
          <span>Tables ouvertes</span>
          <strong data-testid="tableau-tables">{ouvertes.length}</strong>
          <small>{m(montantOuvert)} en cours</small>
        </div>
        <div class="kalumo-carte kalumo-chiffre">
          <span>Reste dû</span>
          <strong data-testid="tableau-du">{m(t.totaux?.du ?? 0)}</strong>
        </div>
        <div class="kalumo-carte kalumo-chiffre">
          <span>Alertes stock</span>
          <strong data-testid="tableau-alertes">{t.alertesStock.length}</strong>
          <small>
            {t.alertesStock
              .slice(0, 3)
              .map((s) => `${s.designation} (${s.quantite}/${s.seuil})`)
              .join(' · ')}
          </small>
        </div>
        <div class="kalumo-carte kalumo-chiffre">
          <span>Clôture</span>
          <strong data-testid="tableau-cloture" class={clos ? 'kalumo-ok' : 'kalumo-attention'}>
            {clos ? 'Journée clôturée' : 'Non clôturée'}
          </strong>
          <small>
            {t.derniereZ
              ? `Dernier Z : ${t.derniereZ.numero} (${t.derniereZ.service} du ${t.derniereZ.date})`
              : 'Aucun Z'}
          </small>
        </div>
      </div>
    </section>
  );
}
