// The differences of a close, mode by mode: what the records say, what was counted, and the gap,
// short in red and over in green. The close's form shows it as the owner counts, the Z as it was kept.
import type { LigneEcart } from './documentsZ';

export function TableEcarts(p: {
  lignes: readonly LigneEcart[];
  montant: (n: number) => string;
  testId?: string;
}) {
  return (
    <table class="kalumo-cloture-table" data-testid={p.testId}>
      <thead>
        <tr>
          <th>Mode</th>
          <th>Attendu</th>
          <th>Compté</th>
          <th>Écart</th>
        </tr>
      </thead>
      <tbody>
        {p.lignes.map(({ mode, attendu, compte, ecart }) => (
          <tr key={mode}>
            <th scope="row">{mode}</th>
            <td>{p.montant(attendu)}</td>
            <td>{p.montant(compte)}</td>
            <td class={ecart < 0 ? 'negatif' : ecart > 0 ? 'positif' : ''} data-testid={`ecart-${mode}`}>
              {ecart > 0 ? '+' : ''}
              {p.montant(ecart)}
              {ecart < 0 ? ' (manque)' : ecart > 0 ? ' (surplus)' : ''}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
