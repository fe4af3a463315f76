import { describe, expect, it } from 'vitest';
import {
  ASSISTANT_INITIAL,
  garderChiffresPin,
  lireBrouillonAssistant,
  preparerConnexion,
  statutPin,
  PINS_DIFFERENTS,
  terminerAssistant,
  validerCollaborateur,
} from './regles';
import type { Compte } from '../core/roles';

const compte = (identifiant: string, actif = true): Compte => ({
  id: identifiant,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: identifiant,
  role: 'operateur',
  sel_hex: '00',
  pin_hash_hex: '00',
  actif,
  cree_le: '2026-01-01T00:00:00.000Z',
});

describe('PIN input', () => {
  it.each([
    ['12a3-4 56', '123456'],
    ['1234567', '123456'],
    ['abc', ''],
  ])('%j keeps %j', (saisie, garde) => expect(garderChiffresPin(saisie)).toBe(garde));

  it.each([
    [0, false, 'Saisissez vos 6 chiffres'],
    [3, false, '3 / 6 chiffres saisis'],
    [6, false, 'PIN complet — prêt à déverrouiller'],
    [6, true, 'Vérification sécurisée…'],
  ])('%i digits (checking %s) read %j', (n, verif, texte) => expect(statutPin(n, verif)).toBe(texte));
});

describe('first-run wizard', () => {
  it('reads back only the values of the expected type', () => {
    const lu = lireBrouillonAssistant(
      JSON.stringify({ etape: 2, identifiant: 'Awa', paysCode: 'SN', villeSignature: 7, pin: '123456' }),
    );
    expect(lu).toEqual({ ...ASSISTANT_INITIAL, etape: 2, identifiant: 'Awa', paysCode: 'SN' });
    expect(lireBrouillonAssistant('{pas du json')).toEqual(ASSISTANT_INITIAL);
    expect(lireBrouillonAssistant(JSON.stringify({ etape: '2' })).etape).toBe(1);
  });

  it.each([
    [{ identifiant: '  ' }, '123456', '123456', "L'identifiant Propriétaire est obligatoire."],
    [{}, '12345', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    [{}, '123456', '123465', PINS_DIFFERENTS],
    [{}, '123456', '', PINS_DIFFERENTS],
  ])('refuses %j with PIN %s confirmed as %j', (champs, pin, confirmation, message) => {
    expect(terminerAssistant({ ...ASSISTANT_INITIAL, ...champs }, pin, confirmation)).toEqual({
      ok: false,
      message,
    });
  });

  it('builds the settings with defaults for empty fields and keeps the identifier capitals', () => {
    const r = terminerAssistant(
      {
        ...ASSISTANT_INITIAL,
        identifiant: ' Awa ',
        paysCode: 'CD',
        villeSignature: ' ',
        signataireFonction: '',
      },
      '123456',
      '123456',
    );
    expect(r).toMatchObject({
      ok: true,
      valeur: {
        identifiant: 'Awa',
        structure: {
          nomOrganisme: 'Mon Entreprise',
          paysCode: 'CD',
          devise: 'CDF',
          mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
          villeSignature: 'Brazzaville',
          signataireFonction: 'Le Responsable',
          afficherLogo: false,
        },
      },
    });
  });
});

describe('collaborator form', () => {
  const valide = {
    nomComplet: ' Awa Diop ',
    identifiant: ' AWA ',
    motDePasse: 'abcdef',
    pin: '123456',
    confirmationPin: '123456',
  };
  const incomplet =
    "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.";

  it('normalises the identifier and accepts a 6-character password', () => {
    expect(validerCollaborateur(valide, [compte('Patron')])).toEqual({
      ok: true,
      valeur: { identifiant: 'awa', nomComplet: 'Awa Diop' },
    });
  });

  it.each([
    [{ motDePasse: 'abcde' }, [], incomplet],
    [{ pin: '12345' }, [], incomplet],
    [{ nomComplet: ' ' }, [], incomplet],
    [{ confirmationPin: '654321' }, [], PINS_DIFFERENTS],
    [{}, [compte('Awa')], 'Cet identifiant existe déjà sur cet appareil.'],
    [{ identifiant: 'patron' }, [compte('Patron')], 'Cet identifiant existe déjà sur cet appareil.'],
  ])('refuses %j', (change, comptes, message) => {
    expect(validerCollaborateur({ ...valide, ...change }, comptes)).toEqual({ ok: false, message });
  });
});

describe('login attempt', () => {
  const comptes = [compte('awa'), compte('bob', false)];
  it.each([
    [' ', '123456', 'Sélectionnez ou saisissez votre identifiant.'],
    ['awa', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['zoe', '123456', 'Identifiant introuvable sur cet appareil.'],
    ['BOB', '123456', 'Ce compte a été révoqué par le Propriétaire.'],
  ])('%j with %j is refused', (id, pin, message) => {
    expect(preparerConnexion(id, pin, comptes)).toEqual({ ok: false, message });
  });

  it('matches the identifier ignoring case and surrounding spaces', () => {
    expect(preparerConnexion('  AWA ', '123456', comptes)).toMatchObject({ ok: true, valeur: { id: 'awa' } });
  });
});
