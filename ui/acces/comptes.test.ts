import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fermerBaseLocale, ouvrirBaseLocale } from '../core/base';
import { lireComptes } from '../core/lectures';
import { executerLocalement as executer } from '../core/operations';
import { completerStructure } from '../core/structure';
import { messageActivation, preparerCollaborateur, preparerProprietaire } from './comptes';
import { hacherSecret } from './secret';

const ITERATIONS = 10;
const patron = { identifiant: 'Patron', role: 'proprietaire' };

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

describe('account preparation', () => {
  it('prepares the owner with the hash of its PIN and the signatory as full name', async () => {
    const structure = { ...completerStructure({}), signataireNom: 'Awa Diop' };
    const r = await preparerProprietaire('Patron', '123456', structure, ITERATIONS);
    if (!r.ok) throw new Error(r.message);
    const { compte } = r.valeur;
    expect(compte).toMatchObject({ identifiant: 'Patron', nom_complet: 'Awa Diop', role: 'proprietaire' });
    expect(compte.premier_acces).toBeUndefined();
    expect(await hacherSecret('123456', compte.sel_hex, ITERATIONS)).toBe(compte.pin_hash_hex);
  });

  it('prepares a collaborator with one salt for both secrets, then revokes and restores it', async () => {
    const demande = {
      nomComplet: ' Awa Diop ',
      identifiant: ' AWA ',
      motDePasse: 'secret',
      pin: '654321',
      confirmationPin: '654321',
    };
    const r = await preparerCollaborateur(
      { ...demande, role: 'operateur', telephone: ' +242 06 ' },
      [],
      ITERATIONS,
    );
    if (!r.ok) throw new Error(r.message);
    const c = r.valeur.compte;
    expect(c).toMatchObject({
      identifiant: 'awa',
      nom_complet: 'Awa Diop',
      premier_acces: true,
      telephone_whatsapp: '+242 06',
    });
    expect(await hacherSecret('secret', c.sel_hex, ITERATIONS)).toBe(c.mot_de_passe_hash_hex);
    expect(await hacherSecret('654321', c.sel_hex, ITERATIONS)).toBe(c.pin_hash_hex);
    expect((await executer(r.valeur, patron)).ok).toBe(true);

    const revoque = await executer({ type: 'compte.activer', id: c.id, actif: false }, patron);
    expect(revoque.ok && messageActivation(revoque.valeur)).toBe('Accès de awa révoqué immédiatement.');
    const retabli = await executer({ type: 'compte.activer', id: c.id, actif: true }, patron);
    expect(retabli.ok && messageActivation(retabli.valeur)).toBe('Compte awa réactivé.');
    expect(await lireComptes()).toEqual([{ ...c, actif: true, premier_acces: true }]);
  });

  it('refuses the form before hashing anything', async () => {
    const r = await preparerCollaborateur(
      {
        nomComplet: 'Awa',
        identifiant: 'awa',
        motDePasse: '12345',
        pin: '654321',
        confirmationPin: '654321',
        role: 'lecteur',
        telephone: '',
      },
      [],
      ITERATIONS,
    );
    expect(r).toEqual({
      ok: false,
      message:
        "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
    });
  });
});
