import { describe, expect, it } from 'vitest';
import { libelleRole, permissionsRole } from './roles';

describe('roles', () => {
  it.each([
    ['proprietaire', 'Propriétaire', [true, true, true, true, true]],
    ['gestionnaire', 'Gestionnaire', [true, true, false, false, true]],
    ['operateur', 'Opérateur', [true, false, false, false, false]],
    ['lecteur', 'Lecteur', [false, false, false, false, false]],
    ['admin', 'Lecteur', [false, false, false, false, false]],
    ['toString', 'Lecteur', [false, false, false, false, false]],
    ['', 'Lecteur', [false, false, false, false, false]],
  ])('%s reads "%s" with permissions %j', (role, libelle, attendu) => {
    const p = permissionsRole(role);
    expect([
      p.peutEcrire,
      p.peutSupprimer,
      p.peutGererEquipe,
      p.peutGererParametres,
      p.peutVoirAudit,
    ]).toEqual(attendu);
    expect(libelleRole(role)).toBe(libelle);
  });
});
