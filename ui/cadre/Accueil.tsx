// The dashboard: company and session line, today's money for the roles that see it, key figures,
// quick access to the five modules.
import { useState } from 'preact/hooks';
import { TableauDuJour } from '../cloture/TableauDuJour';
import { libelleRole, permissionsRole, type Compte } from '../core/roles';
import { catalogueModules } from '../core/catalogue';
import { icone } from '../commun/Icone';
import { paysParCode, type Structure } from '../core/structure';
import { ecranAutorise, type Ecran } from './ecrans';

interface Props {
  structure: Structure;
  compte: Compte | null;
  comptesModules: Readonly<Record<string, number>>;
  modeCollaborateur: boolean;
  enLigne: boolean;
  onOuvrirModule: (id: string) => void;
  onAide: () => void;
  onAllerVers: (ecran: Ecran) => void;
  /** Loads the sample records; resolves to an error message, or "" when done. */
  onChargerExemples?: () => Promise<string>;
}

export function Accueil(p: Props) {
  const pays = paysParCode(p.structure.paysCode).nom;
  const total = catalogueModules.reduce((somme, m) => somme + (p.comptesModules[m.id] ?? 0), 0);
  const nom = p.compte?.nom_complet ?? '';
  const role = libelleRole(p.compte?.role);
  const [chargement, setChargement] = useState(false);
  const [erreur, setErreur] = useState('');
  const charger = p.onChargerExemples;
  const voitLaCaisse = ecranAutorise('cloture', permissionsRole(p.compte?.role), p.modeCollaborateur);
  return (
    <section class="kalumo-ecran" aria-labelledby="titre-accueil">
      <h2 id="titre-accueil" data-testid="titre-accueil">
        {`Tableau de bord — ${p.structure.nomOrganisme}`}
      </h2>
      <p class="kalumo-discret kalumo-hide-phone">
        {`${pays} · ${p.structure.devise} · Session : ${nom} (${role})`}
      </p>
      <p class="kalumo-phone-only">
        <span class="kalumo-puce">{`${pays} · ${p.structure.devise}`}</span>
        <span class="kalumo-puce">{`${nom} (${role})`}</span>
      </p>
      {total === 0 && charger && (
        <button
          type="button"
          class="kalumo-primaire"
          disabled={chargement}
          data-testid="charger-exemples"
          onClick={async () => {
            setChargement(true);
            setErreur(await charger());
            setChargement(false);
          }}
        >
          Charger des exemples (5 modules)
        </button>
      )}{' '}
      <button type="button" onClick={p.onAide}>
        {icone('aide')} Guide interactif
      </button>
      {erreur && (
        <p class="kalumo-erreur" role="alert">
          {erreur}
        </p>
      )}
      {voitLaCaisse && (
        <TableauDuJour
          devise={p.structure.devise}
          fraicheur={p.comptesModules}
          onCloture={() => p.onAllerVers('cloture')}
          onPilotage={() => p.onAllerVers('pilotage')}
        />
      )}
      <div class="kalumo-chiffres">
        <div class="kalumo-carte kalumo-chiffre">
          <span>Total enregistrements</span>
          <strong data-testid="kpi-total-fiches">{total}</strong>
        </div>
        <div class="kalumo-carte kalumo-chiffre">
          <span>Modules intégrés</span>
          <strong>{catalogueModules.length}</strong>
        </div>
        {p.modeCollaborateur && (
          <div class="kalumo-carte kalumo-chiffre">
            <span>Mode collaborateur</span>
            <strong>{p.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne'}</strong>
          </div>
        )}
      </div>
      <h3>Accès rapide aux cinq modules</h3>
      <div class="kalumo-grille-modules">
        {catalogueModules.map((m) => (
          <button
            key={m.id}
            type="button"
            data-testid={`acces-${m.id}`}
            onClick={() => p.onOuvrirModule(m.id)}
          >
            {icone(m.icone, 24)}
            <span class="kalumo-hide-phone">{m.nom}</span>
            <span class="kalumo-phone-only">{m.nomCourt}</span>
            <span class="kalumo-badge kalumo-badge-gris" data-testid={`compte-${m.id}`}>
              {p.comptesModules[m.id] ?? 0}
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}
