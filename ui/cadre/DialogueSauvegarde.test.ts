import { describe, expect, it } from 'vitest';
import { texteConfirmation } from './DialogueSauvegarde';

describe('confirmation before a restore', () => {
  it.each([
    [
      11980,
      12430,
      'Cette sauvegarde du 28/11/2026 contient 11\u00a0980 fiches ; les 12\u00a0430 fiches actuelles de ces modules seront remplacées.',
    ],
    [
      1,
      1,
      'Cette sauvegarde du 28/11/2026 contient 1 fiche ; la fiche actuelle de ces modules sera remplacée.',
    ],
    [16, 0, 'Cette sauvegarde du 28/11/2026 contient 16 fiches ; ces modules sont vides pour le moment.'],
  ])('%i records in the file, %i replaced', (fichesSauvegarde, fichesActuelles, attendu) => {
    expect(
      texteConfirmation({ exporteLe: '2026-11-28T10:00:00.000Z', fichesSauvegarde, fichesActuelles }),
    ).toBe(attendu);
  });

  it('leaves the date out when the file gives none that can be read', () => {
    expect(texteConfirmation({ exporteLe: 'hier', fichesSauvegarde: 0, fichesActuelles: 3 })).toBe(
      'Cette sauvegarde contient 0 fiche ; les 3 fiches actuelles de ces modules seront remplacées.',
    );
  });
});
