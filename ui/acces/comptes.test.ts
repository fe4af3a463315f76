import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fermerBaseLocale, lireValeur, ouvrirBaseLocale } from '../core/base';
import { lireDernieresEntrees, verifierJournal } from '../core/journal';
import { completerStructure } from '../cadre/structure';
import { basculerActivationCompte, creerCollaborateur, creerProprietaire, lireComptes } from './comptes';
import { hacherSecret } from './secret';

const ITERATIONS = 10;

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

const actions = async () =>
  (await lireDernieresEntrees()).map((e) => `${e.action} ${e.cible} ${e.details}`).reverse();

describe('account operations', () => {
  it('creates the owner with its settings and journals the initialisation', async () => {
    const structure = { ...completerStructure({}), nomOrganisme: 'Chez Awa' };
    const proprio = await creerProprietaire('Patron', '123456', structure, ITERATIONS);
    expect(proprio).toMatchObject({
      identifiant: 'Patron',
      nom_complet: 'Patron',
      role: 'proprietaire',
      actif: true,
    });
    expect(proprio.premier_acces).toBeUndefined();
    expect(await hacherSecret('123456', proprio.sel_hex, ITERATIONS)).toBe(proprio.pin_hash_hex);
    expect(await lireValeur('parametres', 'structure')).toEqual(structure);
    expect(await actions()).toEqual(['INITIALISATION appareil_maitre Chez Awa']);
  });

  it('creates a collaborator with one salt for both secrets, then revokes and restores it', async () => {
    const demande = { nomComplet: ' Awa Diop ', identifiant: ' AWA ', motDePasse: 'secret', pin: '654321' };
    const r = await creerCollaborateur(
      { ...demande, role: 'operateur', telephone: ' +242 06 ' },
      [],
      'patron',
      ITERATIONS,
    );
    if (!r.ok) throw new Error(r.message);
    const c = r.compte;
    expect(c).toMatchObject({
      identifiant: 'awa',
      nom_complet: 'Awa Diop',
      premier_acces: true,
      telephone_whatsapp: '+242 06',
    });
    expect(await hacherSecret('secret', c.sel_hex, ITERATIONS)).toBe(c.mot_de_passe_hash_hex);
    expect(await hacherSecret('654321', c.sel_hex, ITERATIONS)).toBe(c.pin_hash_hex);

    const revoque = await basculerActivationCompte(c, 'patron');
    expect(revoque).toMatchObject({ ok: true, message: 'Accès de awa révoqué immédiatement.' });
    const [stocke] = await lireComptes();
    const retabli = await basculerActivationCompte(stocke!, 'patron');
    expect(retabli).toMatchObject({ ok: true, message: 'Compte awa réactivé.' });
    expect(await lireComptes()).toEqual([{ ...c, actif: true, premier_acces: true }]);
    expect(await actions()).toEqual([
      'AJOUT_COLLABORATEUR awa operateur',
      'REVOCATION_COLLAB awa operateur',
      'REACTIVATION_COLLAB awa operateur',
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });
  });

  it('never revokes the owner', async () => {
    const proprio = await creerProprietaire('patron', '123456', completerStructure({}), ITERATIONS);
    expect((await basculerActivationCompte(proprio, 'patron')).ok).toBe(false);
    expect((await lireComptes())[0]!.actif).toBe(true);
  });
});
