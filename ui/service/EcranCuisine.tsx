// The kitchen's screen, on any phone or tablet of the team: the lines sent and not ready, by table, the
// table waiting longest first, with the time waited; the cook marks a line or a whole table ready. A
// line cancelled after it was sent stays, struck through, until the cook has seen it.
import { useState } from 'preact/hooks';
import { valeurNumerique } from '../core/catalogue';
import type { Structure } from '../core/structure';
import { maintenantIso } from '../core/temps';
import { estAnnulee, fileCuisine, marquerPrete, minutesAttente, type Ligne } from './regles';
import { designationLigne } from './ticket';
import { useService, type SourceService } from './useService';
import './service.css';

export interface ProprietesCuisine extends SourceService {
  structure: Structure;
  modeFormation: boolean;
}

const attente = (minutes: number) => (minutes < 1 ? "à l'instant" : `${minutes} min`);
/** How long a table has waited: "envoyée à l'instant", "depuis 12 min". */
const depuis = (minutes: number) => (minutes < 1 ? "envoyée à l'instant" : `depuis ${minutes} min`);

export function EcranCuisine(p: ProprietesCuisine) {
  if (p.modeFormation)
    return (
      <section class="kalumo-service">
        <p class="kalumo-service-message">La cuisine n'est pas disponible en mode formation.</p>
      </section>
    );
  return <Cuisine {...p} />;
}

function Cuisine(p: ProprietesCuisine) {
  const s = useService(p);
  const [occupe, setOccupe] = useState(false);
  const file = fileCuisine(s.salle);

  async function marquer(lignes: readonly Ligne[]) {
    setOccupe(true);
    s.setErreur('');
    try {
      const maintenant = maintenantIso();
      await s.ecrire(
        'service.enregistrer',
        'CUISINE_PRETE',
        lignes.map((l) => marquerPrete(l, maintenant)),
        `table=${String(lignes[0]?.numero_table ?? '')}`,
      );
    } finally {
      setOccupe(false);
    }
  }

  return (
    <section class="kalumo-service kalumo-cuisine" data-testid="ecran-cuisine">
      <h2 class="kalumo-service-titre">Cuisine</h2>
      {s.erreur && (
        <p class="kalumo-service-erreur" role="alert">
          {s.erreur}
        </p>
      )}
      {file.length === 0 ? (
        <p class="kalumo-service-message">Rien en attente : toutes les commandes envoyées sont prêtes.</p>
      ) : (
        <div class="kalumo-cuisine-tables">
          {file.map((g) => (
            <article key={g.commande} class="kalumo-cuisine-table" data-testid={`cuisine-${g.table}`}>
              <header>
                <h3>{g.table}</h3>
                <span class="kalumo-cuisine-depuis">
                  {depuis(minutesAttente(String(g.lignes[0]!.envoye_cuisine_le), s.maintenant))}
                </span>
                <button
                  type="button"
                  class="kalumo-primaire"
                  disabled={occupe}
                  onClick={() => void marquer(g.lignes)}
                >
                  Table prête
                </button>
              </header>
              <ul>
                {g.lignes.map((l) => (
                  <li
                    key={l.id}
                    class={estAnnulee(l) ? 'annulee' : ''}
                    data-testid={`cuisine-ligne-${l.code_plat}`}
                  >
                    <div class="kalumo-cuisine-plat">
                      <strong>
                        {valeurNumerique(l.quantite)} × {designationLigne(l, s.carte)}
                      </strong>
                      {l.observations ? <em>{String(l.observations)}</em> : null}
                      <span class="kalumo-cuisine-attente">
                        {estAnnulee(l)
                          ? 'Annulée par la salle'
                          : attente(minutesAttente(String(l.envoye_cuisine_le), s.maintenant))}
                      </span>
                    </div>
                    <button type="button" disabled={occupe} onClick={() => void marquer([l])}>
                      {estAnnulee(l) ? 'Vu' : 'Prête'}
                    </button>
                  </li>
                ))}
              </ul>
            </article>
          ))}
        </div>
      )}
    </section>
  );
}
