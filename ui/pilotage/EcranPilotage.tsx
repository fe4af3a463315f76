// Pilotage: the business over time, read from the day totals (a year of them at most): takings per day
// over 30 days and per month over a year, split cash / mobile money; purchases against takings per
// month; takings by service; the ten best-selling dishes by quantity and by margin. Loaded with its
// first opening, chart library included.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { ValeursFiche } from '../core/catalogue';
import { lireCarte, lireTotaux } from '../core/lecturesTableau';
import { formaterMontant } from '../core/montants';
import type { Structure } from '../core/structure';
import type { TotauxJour } from '../core/totauxJour';
import { Graphique, type SerieGraphique } from './Graphique';
import {
  derniersJours,
  derniersMois,
  jourDe,
  meilleures,
  parJour,
  parMois,
  parService,
  ventesPlats,
  type SerieParPeriode,
  type Vente,
} from './series';
import './pilotage.css';

const VERT = '#16a34a';
/** Service names short enough for a phone's axis. */
const COURTS: Readonly<Record<string, string>> = {
  'Service Midi': 'Midi',
  'Service Soir': 'Soir',
  'Réservation groupe': 'Groupe',
};
const BLEU = '#3b82f6';
const ORANGE = '#f59e0b';

/** Cash at the bottom, mobile money stacked on it. */
function empilees(s: SerieParPeriode): SerieGraphique[] {
  return [
    {
      libelle: 'Mobile money',
      valeurs: s.especes.map((v, i) => v + s.mobile[i]!),
      affichees: s.mobile,
      couleur: BLEU,
    },
    { libelle: 'Espèces', valeurs: s.especes, couleur: VERT },
  ];
}

function Classement(p: {
  titre: string;
  ventes: Vente[];
  par: 'quantite' | 'marge';
  devise: string;
  testId: string;
}) {
  const max = Math.max(1, ...p.ventes.map((v) => v[p.par]));
  return (
    <figure class="kalumo-carte kalumo-graphique" data-testid={p.testId}>
      <figcaption>{p.titre}</figcaption>
      {p.ventes.length === 0 ? (
        <p class="kalumo-discret">Aucune vente sur la période.</p>
      ) : (
        <ol class="kalumo-classement">
          {p.ventes.map((v) => (
            <li key={v.nom}>
              <span class="nom">{v.nom}</span>
              <span class="valeur">
                {p.par === 'quantite' ? v.quantite : formaterMontant(v.marge, p.devise)}
              </span>
              <span class="barre" style={{ width: `${Math.max(2, (100 * Math.max(0, v[p.par])) / max)}%` }} />
            </li>
          ))}
        </ol>
      )}
    </figure>
  );
}

export function EcranPilotage(p: { structure: Structure }) {
  const [donnees, setDonnees] = useState<{ totaux: Map<string, TotauxJour>; carte: ValeursFiche[] } | null>(
    null,
  );
  const [erreur, setErreur] = useState('');
  /** How far the rebuild of the day totals is, while one runs. */
  const [avancement, setAvancement] = useState<number | null>(null);
  const aujourdhui = useMemo(() => new Date(), []);
  useEffect(() => {
    let actuel = true;
    const debut = new Date(aujourdhui.getFullYear() - 1, aujourdhui.getMonth(), 1);
    const suivre = (f: number) => actuel && setAvancement(f);
    Promise.all([lireTotaux(jourDe(debut), jourDe(aujourdhui), suivre), lireCarte()]).then(
      ([totaux, carte]) => actuel && setDonnees({ totaux, carte }),
      (e: unknown) =>
        actuel && setErreur(`Chiffres illisibles : ${e instanceof Error ? e.message : String(e)}`),
    );
    return () => {
      actuel = false;
    };
  }, [aujourdhui]);

  const vues = useMemo(() => {
    if (!donnees) return null;
    const jours30 = derniersJours(aujourdhui, 30);
    const jours365 = derniersJours(aujourdhui, 365);
    const mois = parMois(donnees.totaux, derniersMois(aujourdhui));
    const ventes = ventesPlats(donnees.totaux, jours365, donnees.carte);
    const services = parService(donnees.totaux, jours30);
    return {
      jours: parJour(donnees.totaux, jours30),
      mois,
      recettesMois: mois.especes.map((v, i) => v + mois.mobile[i]!),
      services,
      quantite: meilleures(ventes, 'quantite'),
      marge: meilleures(ventes, 'marge'),
    };
  }, [donnees, aujourdhui]);

  return (
    <section
      class="kalumo-ecran kalumo-pilotage"
      aria-labelledby="titre-pilotage"
      data-testid="ecran-pilotage"
    >
      <h2 id="titre-pilotage">Pilotage</h2>
      {erreur && (
        <p class="kalumo-erreur" role="alert">
          {erreur}
        </p>
      )}
      {!vues && !erreur && (
        <div class="kalumo-progression" role="status" aria-live="polite" data-testid="pilotage-attente">
          <span>
            {avancement === null
              ? 'Calcul des chiffres…'
              : `Calcul des totaux par jour depuis les fiches… ${Math.floor(avancement * 100)} %`}
          </span>
          {avancement !== null && <progress max={1} value={avancement} />}
        </div>
      )}
      {vues && (
        <div class="kalumo-pilotage-grille" data-testid="pilotage-graphiques">
          <Graphique
            titre="Recettes par jour (30 derniers jours)"
            etiquettes={vues.jours.etiquettes}
            series={empilees(vues.jours)}
            testId="graphique-jours"
          />
          <Graphique
            titre="Recettes par mois (12 mois)"
            etiquettes={vues.mois.etiquettes}
            series={empilees(vues.mois)}
            testId="graphique-mois"
          />
          <Graphique
            titre="Achats marché et recettes par mois"
            etiquettes={vues.mois.etiquettes}
            series={[
              { libelle: 'Recettes', valeurs: vues.recettesMois, couleur: VERT },
              { libelle: 'Achats', valeurs: vues.mois.achats, couleur: ORANGE, largeur: 0.4 },
            ]}
            testId="graphique-achats"
          />
          <Graphique
            titre="Recettes par service (30 derniers jours)"
            etiquettes={vues.services.map(([s]) => COURTS[s] ?? s)}
            series={[
              { libelle: 'Recettes', valeurs: vues.services.map(([, v]) => v), couleur: BLEU, largeur: 0.6 },
            ]}
            testId="graphique-services"
          />
          <Classement
            titre="10 meilleures ventes en quantité (12 mois)"
            ventes={vues.quantite}
            par="quantite"
            devise={p.structure.devise}
            testId="classement-quantite"
          />
          <Classement
            titre="10 meilleures marges (12 mois)"
            ventes={vues.marge}
            par="marge"
            devise={p.structure.devise}
            testId="classement-marge"
          />
        </div>
      )}
    </section>
  );
}
