// The orientation choice of an A4 document: two buttons, the current one highlighted.
import { nomOrientation, orientationRecommandee, type Orientation, type TypeDocument } from './modele';

export function SelecteurOrientation(p: {
  valeur: Orientation;
  typeDocument: TypeDocument;
  onChange: (o: Orientation) => void;
  compact?: boolean;
  testIdPrefix?: string;
}) {
  const prefixe = p.testIdPrefix ?? 'orientation';
  const compact = p.compact === true;
  return (
    <div
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      data-testid={`${prefixe}-selecteur`}
      class={`kalumo-orientation${compact ? ' kalumo-orientation-compacte' : ''}`}
    >
      <span>Orientation :</span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={p.valeur === o}
          class={p.valeur === o ? 'kalumo-orientation-active' : undefined}
          data-testid={`${prefixe}-${o}`}
          onClick={() => p.onChange(o)}
        >
          {nomOrientation(o)}
        </button>
      ))}
      {!compact && (
        <small>{`(Recommandé : ${nomOrientation(orientationRecommandee(p.typeDocument))})`}</small>
      )}
    </div>
  );
}
