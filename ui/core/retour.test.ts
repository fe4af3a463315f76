import { describe, expect, it } from 'vitest';
import { inscrireRetour, traiterRetour } from './retour';

describe('back handlers', () => {
  it('runs the most recent first, stops at the first that handles it, and forgets the removed ones', () => {
    const appels: string[] = [];
    const retirerFormulaire = inscrireRetour(() => (appels.push('formulaire'), true));
    const retirerCalendrier = inscrireRetour(() => (appels.push('calendrier'), false));
    expect(traiterRetour()).toBe(true);
    expect(appels).toEqual(['calendrier', 'formulaire']);
    retirerFormulaire();
    retirerCalendrier();
    expect(traiterRetour()).toBe(false);
  });
});
