// @vitest-environment jsdom
// The count on a long list: every item gets its row, and a count typed far down shows its gaps.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, expect, it, vi } from 'vitest';
import { EcranInventaire } from './EcranInventaire';

const ARTICLES = 750;

vi.mock('../core/stocks/lectures', () => ({
  lireArticlesStock: vi.fn(async () =>
    Array.from({ length: ARTICLES }, (_, i) => ({
      id: `stk-${i}`,
      designation: `Denrée ${String(i).padStart(3, '0')}`,
      unite: 'Kg',
      quantite_stock: 500,
      prix_unitaire: 1000,
    })),
  ),
  lireMomentDeduction: vi.fn(async () => 'encaissement'),
}));

const racine = document.createElement('div');
document.body.append(racine);
afterEach(() => render(null, racine));

const lignes = () => [...racine.querySelectorAll('tbody tr')];
const cellules = (tr: Element) => [...tr.querySelectorAll('td')].map((td) => td.textContent);

function saisir(designation: string, texte: string) {
  const champ = racine.querySelector<HTMLInputElement>(
    `input[aria-label="Quantité comptée : ${designation}"]`,
  )!;
  act(() => {
    champ.value = texte;
    champ.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

it('makes a row for every item in order, and a count typed in a later block shows its gaps and the total', async () => {
  await act(async () => {
    render(
      <EcranInventaire
        auteur={{ identifiant: 'awa', role: 'proprietaire' }}
        devise="FCFA"
        restaurant="Chez Awa"
        peutRegler={false}
        onFermer={() => {}}
      />,
      racine,
    );
  });
  await vi.waitFor(() => expect(lignes()).toHaveLength(ARTICLES));
  expect(lignes().map((tr) => tr.querySelector('td')!.textContent)).toEqual(
    Array.from({ length: ARTICLES }, (_, i) => `Denrée ${String(i).padStart(3, '0')}`),
  );

  saisir('Denrée 701', '400');
  saisir('Denrée 002', '500,5');
  const texte = (s: string) => s.replace(/\u00a0/g, ' ');
  expect(cellules(lignes()[701]!).map((c) => texte(c ?? ''))).toEqual([
    'Denrée 701',
    'Kg',
    '500',
    '',
    '-100',
    '-100 000 FCFA',
  ]);
  expect(lignes()[701]!.className).toBe('perte');
  expect(
    cellules(lignes()[2]!)
      .slice(4)
      .map((c) => texte(c ?? '')),
  ).toEqual(['0,5', '500 FCFA']);
  expect(cellules(lignes()[700]!).slice(4)).toEqual(['', '']);
  expect(texte(racine.querySelector('[data-testid="total-inventaire"]')!.textContent!)).toBe(
    'Articles comptés : 2 · Écart total : -99 500 FCFA',
  );
});
