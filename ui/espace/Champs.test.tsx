// @vitest-environment jsdom
// A numeric field refuses what it cannot store as typed, rather than storing another number.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import type { DefinitionChamp } from '../core/catalogue';
import { Champ } from './Champs';

const racine = document.createElement('div');
document.body.append(racine);
afterEach(() => render(null, racine));

function monter(champ: DefinitionChamp) {
  const recus: unknown[] = [];
  const rendre = (valeur: unknown) =>
    render(
      <Champ
        champ={champ}
        valeur={valeur}
        devise="FCFA"
        placement={undefined}
        ratioParDefaut={25}
        mobCol="full"
        prefixe=""
        avecAide
        choixVide
        onChange={(_cle, v) => {
          recus.push(v);
          rendre(v);
        }}
      />,
      racine,
    );
  act(() => rendre(''));
  const entree = racine.querySelector('input')!;
  act(() => {
    entree.dispatchEvent(new FocusEvent('focus'));
  });
  const saisir = (texte: string, inputType = 'insertText') =>
    act(() => {
      entree.value = texte;
      entree.dispatchEvent(new InputEvent('input', { bubbles: true, inputType }));
    });
  return { entree, recus, saisir, refus: () => racine.querySelector('[data-testid^="refus-"]')?.textContent };
}

describe('numeric fields', () => {
  it('refuses the comma of "2,5" kilos in a whole-number field and says why', () => {
    const f = monter({ cle: 'quantite', libelle: 'Quantité', type: 'entier' });
    f.saisir('2');
    f.saisir('2,');
    expect(f.entree.value).toBe('2');
    expect(f.refus()).toBe('Nombre entier uniquement');
    f.saisir('25');
    expect(f.recus).toEqual([2, 25]);
    expect(f.refus()).toBeUndefined();
  });

  it('refuses a pasted amount it cannot read, keeping the value typed before', () => {
    const f = monter({ cle: 'prix', libelle: 'Prix', type: 'montant' });
    f.saisir('1500');
    f.saisir('15003 500 FCFA', 'insertFromPaste');
    expect(f.entree.value).toBe('1500');
    expect(f.refus()).toBe('Valeur collée illisible : nombre entier uniquement.');
    f.saisir('-', 'insertText');
    expect(f.refus()).toBe('Nombre positif uniquement');
    expect(f.recus).toEqual([1500]);
  });
});

describe('choice fields', () => {
  it('show and keep a stored state that is not one of the options', () => {
    const champ: DefinitionChamp = {
      cle: 'statut',
      libelle: 'État table',
      type: 'statut',
      options: ['Servi & Encaissé', 'En cuisine'],
    };
    const recus: unknown[] = [];
    act(() =>
      render(
        <Champ
          champ={champ}
          valeur="Annulée"
          devise="FCFA"
          placement={undefined}
          ratioParDefaut={25}
          mobCol="full"
          prefixe=""
          avecAide={false}
          choixVide
          onChange={(_cle, v) => void recus.push(v)}
        />,
        racine,
      ),
    );
    const liste = racine.querySelector('select')!;
    expect(liste.value).toBe('Annulée');
    expect([...liste.options].map((o) => o.value)).toEqual(['', 'Annulée', 'Servi & Encaissé', 'En cuisine']);
    expect(recus).toEqual([]);
  });
});
