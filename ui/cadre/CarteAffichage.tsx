// Form display controls of the settings screen: field height, label gap, live preview, reset.
import { BORNES_ESPACEMENT, BORNES_HAUTEUR, reglagesParDefaut, type ReglagesFormulaire } from './apparence';

interface Props {
  reglages: ReglagesFormulaire;
  etroit: boolean;
  onReglages: (r: ReglagesFormulaire) => void;
}

export function CarteAffichage({ reglages, etroit, onReglages }: Props) {
  const unite = etroit ? 'dp' : 'px';
  return (
    <>
      <label class="kalumo-champ" for="reg-hauteur">
        <span>{`Hauteur (${reglages.hauteurChampPx} ${unite})`}</span>
        <input
          id="reg-hauteur"
          data-testid="slider-hauteur-champs"
          type="range"
          min={BORNES_HAUTEUR[0]}
          max={BORNES_HAUTEUR[1]}
          value={reglages.hauteurChampPx}
          onInput={(e) => onReglages({ ...reglages, hauteurChampPx: Number(e.currentTarget.value) })}
        />
      </label>
      <label class="kalumo-champ" for="reg-esp">
        <span>{`Écart libellé (${reglages.espacementLibellePx} ${unite})`}</span>
        <input
          id="reg-esp"
          data-testid="slider-espacement-libelle"
          type="range"
          min={BORNES_ESPACEMENT[0]}
          max={BORNES_ESPACEMENT[1]}
          value={reglages.espacementLibellePx}
          onInput={(e) => onReglages({ ...reglages, espacementLibellePx: Number(e.currentTarget.value) })}
        />
      </label>
      <div class="kalumo-carte" data-testid="apercu-reglages-form">
        <strong>Aperçu immédiat (mémorisé pour votre compte)</strong>
        <label class="kalumo-champ" style={{ gap: `${reglages.espacementLibellePx}px`, marginTop: '8px' }}>
          <span>Exemple de libellé</span>
          <input
            type="text"
            readOnly
            style={{ height: `${reglages.hauteurChampPx}px` }}
            value={
              etroit
                ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                : 'Saisie confortable 16 px — hauteur et espacement appliqués'
            }
          />
        </label>
      </div>
      <button
        type="button"
        data-testid="btn-reset-reglages-form"
        onClick={() => onReglages(reglagesParDefaut(etroit))}
      >
        {etroit ? 'Rétablir par défaut (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
      </button>
    </>
  );
}
