// The waiter's screen: the open tables as tiles, a field to open a new one by its name, and the order
// of the table chosen.
import { useState } from 'preact/hooks';
import { moduleParTable } from '../core/catalogue';
import type { ImprimerParMaitre } from '../impression/appareil';
import type { Structure } from '../core/structure';
import { maintenantIso, nouvelUuid } from '../core/temps';
import { formaterMontant } from '../core/montants';
import {
  commandesOuvertes,
  estAnnulee,
  estEnvoyee,
  estPrete,
  estReglee,
  TABLE_SALLE,
  totalCommande,
} from './regles';
import { useService, type Brouillon, type SourceService } from './useService';
import { VueCommande } from './VueCommande';
import './service.css';

export interface ProprietesService extends SourceService {
  structure: Structure;
  modeFormation: boolean;
  /** On a phone: the main device prints the receipts. */
  imprimerParMaitre?: ImprimerParMaitre;
}

/** A new bill number, as the dining-room form gives one. */
function nouveauNumero(): string {
  return moduleParTable(TABLE_SALLE)!.champs.find((c) => c.cle === 'numero_addition')!.auto!();
}

const heure = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime())
    ? ''
    : `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

export function EcranService(p: ProprietesService) {
  if (p.modeFormation)
    return (
      <section class="kalumo-service">
        <p class="kalumo-service-message">Le service en salle n'est pas disponible en mode formation.</p>
      </section>
    );
  return <Service {...p} />;
}

interface Tuile {
  commandeId: string;
  table: string;
  couverts: number;
  ouverteLe: string;
  total: number;
  etat: string;
}

function Service(p: ProprietesService) {
  const s = useService(p);
  const [ouverte, setOuverte] = useState<string | null>(null);
  const [saisie, setSaisie] = useState('');
  const devise = p.structure.devise || 'FCFA';

  const tuiles: Tuile[] = commandesOuvertes(s.salle).map((c) => {
    const brouillon = s.brouillons.find((b) => b.commandeId === c.commandeId);
    const vivantes = c.lignes.filter((l) => !estAnnulee(l) && !estReglee(l));
    const pretes = vivantes.filter(estPrete).length;
    const enCuisine = vivantes.filter((l) => estEnvoyee(l) && !estPrete(l)).length;
    const etat = [
      brouillon && brouillon.lignes.length > 0 ? `${brouillon.lignes.length} à envoyer` : '',
      enCuisine > 0 ? `${enCuisine} en cuisine` : '',
      pretes > 0 ? `${pretes} prête${pretes > 1 ? 's' : ''}` : '',
    ]
      .filter(Boolean)
      .join(' · ');
    return {
      commandeId: c.commandeId,
      table: c.table,
      couverts: c.couverts,
      ouverteLe: c.ouverteLe,
      total: totalCommande([...c.lignes, ...(brouillon?.lignes ?? [])]),
      etat: etat || 'À encaisser',
    };
  });
  for (const b of s.brouillons)
    if (
      !tuiles.some((t) => t.commandeId === b.commandeId) &&
      !s.salle.some((f) => f.commande_id === b.commandeId)
    )
      tuiles.push({
        commandeId: b.commandeId,
        table: b.table,
        couverts: b.couverts,
        ouverteLe: b.ouverteLe,
        total: totalCommande(b.lignes),
        etat: b.lignes.length > 0 ? `${b.lignes.length} à envoyer` : 'Nouvelle table',
      });

  function ouvrirTable(nom: string) {
    const table = nom.trim().replace(/\s+/g, ' ');
    if (table === '') return;
    const existante = tuiles.find((t) => t.table.toLowerCase() === table.toLowerCase());
    if (existante) {
      setOuverte(existante.commandeId);
    } else {
      const brouillon: Brouillon = {
        commandeId: nouvelUuid(),
        table,
        numero: nouveauNumero(),
        couverts: 0,
        ouverteLe: maintenantIso(),
        lignes: [],
      };
      s.setBrouillons((avant) => [...avant, brouillon]);
      setOuverte(brouillon.commandeId);
    }
    setSaisie('');
  }

  if (ouverte)
    return (
      <VueCommande
        service={s}
        commandeId={ouverte}
        structure={p.structure}
        auteur={p.auteur}
        {...(p.imprimerParMaitre ? { imprimerParMaitre: p.imprimerParMaitre } : {})}
        onFermer={() => setOuverte(null)}
      />
    );

  return (
    <section class="kalumo-service" data-testid="ecran-service">
      <h2 class="kalumo-service-titre">Service en salle</h2>
      <form
        class="kalumo-service-ouvrir"
        onSubmit={(e) => {
          e.preventDefault();
          ouvrirTable(saisie);
        }}
      >
        <label for="service-table">Ouvrir une table</label>
        <div class="kalumo-service-ligne-saisie">
          <input
            id="service-table"
            data-testid="service-table"
            value={saisie}
            placeholder="Table 5, À emporter 3…"
            autocomplete="off"
            enterKeyHint="go"
            onInput={(e) => setSaisie(e.currentTarget.value)}
          />
          <button type="submit" class="kalumo-primaire">
            Ouvrir
          </button>
        </div>
      </form>
      {s.erreur && (
        <p class="kalumo-service-erreur" role="alert">
          {s.erreur}
        </p>
      )}
      {tuiles.length === 0 ? (
        <p class="kalumo-service-message">
          Aucune table ouverte. Saisissez le nom d'une table pour commencer.
        </p>
      ) : (
        <div class="kalumo-service-tuiles">
          {tuiles.map((t) => (
            <button
              key={t.commandeId}
              type="button"
              class={`kalumo-service-tuile${t.etat.includes('prête') ? ' prete' : ''}`}
              data-testid={`table-${t.table}`}
              onClick={() => setOuverte(t.commandeId)}
            >
              <strong>{t.table}</strong>
              <span class="kalumo-service-tuile-info">
                {t.couverts > 0 ? `${t.couverts} couv. · ` : ''}
                {heure(t.ouverteLe)}
              </span>
              <span class="kalumo-service-tuile-montant">{formaterMontant(t.total, devise)}</span>
              <span class="kalumo-service-tuile-etat">{t.etat}</span>
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
