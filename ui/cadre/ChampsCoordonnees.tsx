// The restaurant's address, phone and tax number in the identity card of the settings: printed at the
// head of every receipt.
import { COORDONNEES, type Structure } from '../core/structure';

interface Props {
  structure: Structure;
  saisir: (cle: keyof Structure) => (e: Event) => void;
}

export function ChampsCoordonnees({ structure, saisir }: Props) {
  return (
    <>
      {COORDONNEES.map(({ cle, libelle }) => (
        <label key={cle} class="kalumo-champ">
          <span>{libelle}</span>
          <input
            type="text"
            inputMode={cle === 'telephone' ? 'tel' : 'text'}
            data-testid={`parametres-${cle}`}
            autoComplete={cle === 'adresse' ? 'street-address' : cle === 'telephone' ? 'tel' : 'off'}
            value={structure[cle]}
            onInput={saisir(cle)}
          />
        </label>
      ))}
    </>
  );
}
