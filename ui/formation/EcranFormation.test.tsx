// @vitest-environment jsdom
// The training screen when its store fails: nothing is lost, nothing false is reported.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { catalogueModules } from '../core/catalogue';
import { EcranFormation } from './EcranFormation';
import { enregistrerResultatFormation } from './resultats';

vi.mock('./resultats', () => ({
  lireResultatsFormation: vi.fn(async () => ({})),
  compterFichesFormation: vi.fn(async () => ({})),
  enregistrerResultatFormation: vi.fn(async () => false),
}));

const racine = document.createElement('div');
document.body.append(racine);
beforeEach(async () => {
  await act(async () => {
    render(
      <EcranFormation
        modules={catalogueModules}
        apprenant="Awa Diop"
        auteur={{ identifiant: 'awa', role: 'lecteur' }}
        onDemarrerPratique={() => {}}
      />,
      racine,
    );
  });
});
afterEach(() => render(null, racine));

const quiz = () => racine.querySelector('[data-testid="quiz-formation"]');
const message = () => racine.querySelector('[data-testid="message-formation"] span')?.textContent ?? null;

function cliquer(selecteur: string) {
  act(() => (racine.querySelector(selecteur) as HTMLElement).click());
}

it('asks for every answer before marking, then keeps the quiz and its answers when the result cannot be written', async () => {
  cliquer('[data-testid="evaluer-module1"]');
  const groupes = () => [...quiz()!.querySelectorAll('fieldset')];
  expect(groupes()).toHaveLength(5);
  for (const g of groupes().slice(0, 4)) act(() => g.querySelectorAll('input')[0]!.click());
  cliquer('[data-testid="soumettre-quiz-formation"]');
  expect(message()).toBe("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
  expect(enregistrerResultatFormation).not.toHaveBeenCalled();

  act(() => groupes()[4]!.querySelectorAll('input')[1]!.click());
  await act(async () => {
    (racine.querySelector('[data-testid="soumettre-quiz-formation"]') as HTMLElement).click();
  });
  expect(enregistrerResultatFormation).toHaveBeenCalledOnce();
  expect(quiz()).not.toBeNull();
  expect(groupes().map((g) => [...g.querySelectorAll('input')].findIndex((i) => i.checked))).toEqual([
    0, 0, 0, 0, 1,
  ]);
  // The incomplete-quiz message stays; no mark is announced and the module still has none.
  expect(message()).toBe("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
  expect(racine.querySelector('[data-testid="note-formation-module1"]')!.textContent).toBe('À évaluer');
});
