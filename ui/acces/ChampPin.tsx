// A six-digit PIN input: masked, numeric keypad on phones, anything but digits dropped as typed.
import { garderChiffresPin } from './regles';

export function ChampPin(p: {
  libelle: string;
  valeur: string;
  autoComplete: 'new-password' | 'current-password';
  placeholder?: string;
  onChange: (pin: string) => void;
}) {
  return (
    <label class="kalumo-champ">
      <span>{p.libelle}</span>
      <input
        type="password"
        inputMode="numeric"
        autoComplete={p.autoComplete}
        placeholder={p.placeholder}
        maxLength={6}
        value={p.valeur}
        onInput={(e) => {
          const garde = garderChiffresPin(e.currentTarget.value);
          e.currentTarget.value = garde;
          p.onChange(garde);
        }}
      />
    </label>
  );
}
