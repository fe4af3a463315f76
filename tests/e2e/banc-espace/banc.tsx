// Test bench page: mounts the module workspace for the module named in the address (?module=module2)
// on the real IndexedDB, and exposes the record core and what the workspace reports on `window.banc`.
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import * as base from '../../../ui/core/base';
import { catalogueModules, moduleParId } from '../../../ui/core/catalogue';
import { genererExemples } from '../../../ui/core/exemples';
import * as fiches from '../../../ui/core/fiches';
import { copiesTerminees, lireStoreComplet } from '../../../ui/core/listes/lectureListe';
import { traiterRetour } from '../../../ui/core/retour';
import { compterFichesModules } from '../../../ui/core/lectures';
import { EspaceModule, type VueEspace } from '../../../ui/espace/EspaceModule';

const parametres = new URLSearchParams(location.search);

/** Writes the catalogue's sample records through the sample generator, the one writer of samples. */
async function chargerExemples(): Promise<number> {
  const r = await genererExemples('banc');
  if (!r.ok) throw new Error(r.message);
  return r.valeur;
}

const banc = {
  ...base,
  ...fiches,
  chargerExemples,
  compterFichesModules,
  copiesTerminees,
  lireStoreComplet,
  traiterRetour,
  sale: false,
  vue: 'liste' as VueEspace,
  titre: '',
  modifications: 0,
  /** Milliseconds from the start of the page to the first frame showing the dashboard's counts. */
  accueilMs: 0,
};
export type Banc = typeof banc;

declare global {
  interface Window {
    banc: Banc;
    bancPret: Promise<void>;
  }
}
window.banc = banc;

/** A bare dashboard: the per-module counts, as the home screen shows them. */
function Accueil(p: { ouvrir: (id: string) => void }) {
  const [comptes, setComptes] = useState<Record<string, number> | null>(null);
  useEffect(() => {
    void compterFichesModules().then(setComptes);
  }, []);
  useEffect(() => {
    if (comptes) requestAnimationFrame(() => (banc.accueilMs = performance.now()));
  }, [comptes]);
  if (!comptes) return <p>Chargement…</p>;
  return (
    <section data-testid="accueil">
      <p data-testid="kpi-total-fiches">{Object.values(comptes).reduce((a, b) => a + b, 0)}</p>
      {catalogueModules.map((m) => (
        <button key={m.id} type="button" onClick={() => p.ouvrir(m.id)}>
          {m.nom} <span data-testid={`compte-accueil-${m.id}`}>{comptes[m.id]}</span>
        </button>
      ))}
    </section>
  );
}

function Banc() {
  const [moduleId, setModuleId] = useState(parametres.get('module') ?? 'module1');
  const [accueil, setAccueil] = useState(parametres.get('accueil') === '1');
  const ouvrir = (id: string) => {
    setAccueil(false);
    setModuleId(id);
  };
  return (
    <div>
      <nav>
        {catalogueModules.map((m) => (
          <button key={m.id} type="button" data-testid={`banc-${m.id}`} onClick={() => ouvrir(m.id)}>
            {m.nomCourt}
          </button>
        ))}
      </nav>
      {accueil ? (
        <Accueil ouvrir={ouvrir} />
      ) : (
        <EspaceModule
          config={moduleParId(moduleId)}
          utilisateur="banc"
          peutEcrire={parametres.get('ecrire') !== '0'}
          peutSupprimer={parametres.get('supprimer') !== '0'}
          modeFormation={parametres.get('formation') === '1'}
          onDirtyChange={(sale) => (banc.sale = sale)}
          onVueChange={(vue, titre) => Object.assign(banc, { vue, titre })}
          onDonneesModifiees={() => banc.modifications++}
        />
      )}
    </div>
  );
}

window.bancPret = base.ouvrirBaseLocale().then(async () => {
  if (parametres.get('exemples') === '1' && (await base.compter('carte_plats')) === 0)
    await chargerExemples();
  const racine = document.getElementById('racine')!;
  render(<Banc />, racine);
});
