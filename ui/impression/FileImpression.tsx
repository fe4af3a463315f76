// The main device's kitchen printing and its visible queue: every two seconds the slips the records
// call for are printed; a slip that failed stays here with its error and "Réimprimer" until it prints.
// The same cycle prints the receipts the phones ask for.
import { useEffect, useState } from 'preact/hooks';
import { lireFichesModule } from '../core/listes/chargement';
import { TABLE_CARTE, TABLE_SALLE } from '../service/regles';
import { cycleBons, reimprimerBon } from './cuisine';
import { cycleRecusTelephones } from './recusTelephones';
import { enEchec, type EntreeRegistre } from './registre';
import './impression.css';

export const CADENCE_BONS_MS = 2000;

export function FileImpression() {
  const [echecs, setEchecs] = useState<EntreeRegistre[]>([]);
  const [occupe, setOccupe] = useState('');

  useEffect(() => {
    let fini = false;
    let minuterie: ReturnType<typeof setTimeout> | undefined;
    const tour = async () => {
      try {
        const lireFiches = () =>
          Promise.all([lireFichesModule(TABLE_SALLE, false), lireFichesModule(TABLE_CARTE, false)]);
        // A host that refuses now is asked again at the next cycle; the slips go on meanwhile.
        await cycleRecusTelephones(lireFiches).catch(() => undefined);
        const r = await cycleBons(lireFiches);
        if (!fini) setEchecs(r ? enEchec(r) : []);
      } finally {
        if (!fini) minuterie = setTimeout(() => void tour(), CADENCE_BONS_MS);
      }
    };
    void tour();
    return () => {
      fini = true;
      clearTimeout(minuterie);
    };
  }, []);

  if (echecs.length === 0) return null;
  return (
    <aside
      class="kalumo-file-impression kalumo-no-print"
      aria-label="Bons non imprimés"
      data-testid="file-impression"
    >
      <h2>Bons non imprimés ({echecs.length})</h2>
      <ul>
        {echecs.map((e) => (
          <li key={e.id} data-testid="bon-en-echec">
            <strong>{e.titre}</strong>
            <span class="kalumo-file-impression-erreur">{e.erreur}</span>
            <button
              type="button"
              disabled={occupe !== ''}
              onClick={async () => {
                setOccupe(e.id);
                const r = await reimprimerBon(e.id);
                setOccupe('');
                if (r.ok) setEchecs(enEchec(r.valeur));
              }}
            >
              {occupe === e.id ? 'Impression…' : 'Réimprimer'}
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}
