// The alignment toolbar of the wide-screen list: the targeted cell or column, the scope, the horizontal
// and vertical alignment and the padding, stored at once for the module (they also drive its
// statements).
import type { DefinitionModule, ValeursFiche } from '../core/catalogue';
import {
  alignementEffectif,
  LIGNE_ENTETE,
  type AlignementCellule,
  type AlignementH,
  type AlignementV,
  type Densite,
  type PorteeAlignement,
  type PreferencesAlignement,
} from './modele';

export interface CibleAlignement {
  idLigne: string;
  cle: string;
}

const HORIZONTAL: [AlignementH, string][] = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const VERTICAL: [AlignementV, string][] = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const MARGES: [Densite, string][] = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

export function libelleCible(
  module: DefinitionModule,
  cible: CibleAlignement | null,
  affichees: readonly ValeursFiche[],
): string {
  if (!cible) return 'Cliquez sur une cellule du tableau';
  const libelle = module.champs.find((c) => c.cle === cible.cle)?.libelle ?? cible.cle;
  if (cible.idLigne === LIGNE_ENTETE) return `En-tête · ${libelle}`;
  const n = affichees.findIndex((f) => String(f.id) === cible.idLigne) + 1;
  return `Ligne ${n} · ${libelle}`;
}

export function BarreAlignement(p: {
  module: DefinitionModule;
  preferences: PreferencesAlignement;
  cible: CibleAlignement | null;
  portee: PorteeAlignement;
  affichees: readonly ValeursFiche[];
  onPortee: (portee: PorteeAlignement) => void;
  onRegler: (reglage: AlignementCellule) => void;
  onReinitialiser: () => void;
}) {
  const { cible, preferences } = p;
  const type = cible ? p.module.champs.find((c) => c.cle === cible.cle)?.type : undefined;
  const effectif = cible
    ? alignementEffectif(preferences, cible.idLigne, cible.cle, type)
    : { h: 'left', v: 'middle', pad: preferences.densiteGlobale };
  const bouton = (
    testId: string,
    texte: string,
    actif: boolean,
    reglage: AlignementCellule,
    inactif = false,
  ) => (
    <button
      key={testId}
      type="button"
      data-testid={testId}
      aria-pressed={actif}
      class={actif ? 'kalumo-align-actif' : undefined}
      disabled={inactif}
      onClick={() => p.onRegler(reglage)}
    >
      {texte}
    </button>
  );
  return (
    <div
      class="kalumo-barre-alignement"
      role="toolbar"
      aria-label="Alignement et espacement des cellules du tableau"
      data-testid="barre-alignement-cellules"
    >
      <strong data-testid="align-cible-label">{libelleCible(p.module, cible, p.affichees)}</strong>
      <span class="kalumo-align-groupe">
        Portée
        {(['cellule', 'colonne'] as const).map((portee) => (
          <button
            key={portee}
            type="button"
            data-testid={`align-portee-${portee}`}
            aria-pressed={p.portee === portee}
            class={p.portee === portee ? 'kalumo-align-actif' : undefined}
            onClick={() => p.onPortee(portee)}
          >
            {portee === 'cellule' ? 'Cellule' : 'Colonne'}
          </button>
        ))}
      </span>
      <span class="kalumo-align-groupe">
        Horizontal
        {HORIZONTAL.map(([h, t]) => bouton(`align-h-${h}`, t, effectif.h === h, { h }, !cible))}
      </span>
      <span class="kalumo-align-groupe">
        Vertical
        {VERTICAL.map(([v, t]) => bouton(`align-v-${v}`, t, effectif.v === v, { v }, !cible))}
      </span>
      <span class="kalumo-align-groupe">
        Marges
        {MARGES.map(([pad, t]) => bouton(`align-pad-${pad}`, t, effectif.pad === pad, { pad }))}
      </span>
      <button type="button" data-testid="align-reset" onClick={p.onReinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
