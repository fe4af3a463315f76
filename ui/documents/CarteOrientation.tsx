// The settings card of the remembered orientations: one full selector per document kind and the way
// back to the recommended ones. Read again each time the settings screen opens.
import { useState } from 'preact/hooks';
import { nomOrientation, type Orientation } from './modele';
import { lirePreferencesOrientation, memoriserOrientation, reinitialiserOrientations } from './preferences';
import { SelecteurOrientation } from './SelecteurOrientation';
import './documents.css';

const RANGEES = [
  {
    libelle: 'Fiches individuelles',
    type: 'fiche',
    message: 'Orientation des fiches individuelles enregistrée',
  },
  {
    libelle: 'États récapitulatifs & tableaux',
    type: 'liste',
    message: 'Orientation des états récapitulatifs enregistrée',
  },
  {
    libelle: 'Fiches vierges terrain (PDF)',
    type: 'vierge',
    message: 'Orientation des fiches vierges enregistrée',
  },
] as const;

export function CarteOrientation(p: { onMessage: (m: string) => void }) {
  const [prefs, setPrefs] = useState(lirePreferencesOrientation);
  return (
    <>
      <p>
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers
        PDF. Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      <div class="kalumo-orientations-param">
        {RANGEES.map((r) => (
          <div key={r.type} class="kalumo-orientation-rangee">
            <strong>{r.libelle}</strong>
            <SelecteurOrientation
              valeur={prefs[r.type]}
              typeDocument={r.type}
              testIdPrefix={`param-orientation-${r.type}`}
              onChange={(o: Orientation) => {
                setPrefs(memoriserOrientation(r.type, o));
                p.onMessage(`${r.message} : ${nomOrientation(o)}.`);
              }}
            />
          </div>
        ))}
      </div>
      <button
        type="button"
        data-testid="btn-reset-orientation"
        onClick={() => {
          setPrefs(reinitialiserOrientations());
          p.onMessage(
            'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
          );
        }}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </>
  );
}
