import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fermerBaseLocale, lireTout, lireValeur, ouvrirBaseLocale } from './base';
import { lireDernieresEntrees, verifierJournal } from './journal';
import {
  executerLocalement as executer,
  IDENTIFIANT_EXISTANT,
  PROPRIETAIRE_EXISTANT,
  REFUS_ECRITURE,
  REFUS_EQUIPE,
  REFUS_PARAMETRES,
  REFUS_SUPPRESSION,
  type Auteur,
  type Operation,
} from './operations';
import type { Compte } from './roles';
import { completerStructure } from './structure';

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  vi.restoreAllMocks();
  await fermerBaseLocale({ supprimer: true });
});

const actions = async () =>
  (await lireDernieresEntrees()).map((e) => `${e.utilisateur} ${e.action} ${e.cible} ${e.details}`).reverse();

const compte = (identifiant: string, role: string): Compte => ({
  id: `id-${identifiant}`,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: identifiant,
  role,
  sel_hex: '00',
  pin_hash_hex: '11',
  actif: true,
  cree_le: '2026-12-01T10:00:00.000Z',
});

const patron: Auteur = { identifiant: 'Patron', role: 'proprietaire' };
const structure = { ...completerStructure({}), nomOrganisme: 'Chez Awa' };
const creationProprietaire: Operation = {
  type: 'proprietaire.creer',
  compte: compte('Patron', 'proprietaire'),
  structure,
};

/** Makes the journal's digest fail at its `n`-th call (1 for the first). */
function digestEnPanne(n = 1) {
  const original = crypto.subtle.digest.bind(crypto.subtle);
  let appels = 0;
  return vi.spyOn(crypto.subtle, 'digest').mockImplementation((...args) => {
    appels += 1;
    return appels === n ? Promise.reject(new Error('panne')) : original(...args);
  });
}

describe('role checks inside the operations', () => {
  it.each<[string, Operation, string]>([
    [
      'lecteur',
      { type: 'fiche.enregistrer', table: 'carte_plats', valeurs: { designation: 'Mafé' } },
      REFUS_ECRITURE,
    ],
    [
      'lecteur',
      { type: 'fiches.enregistrer', table: 'carte_plats', lignes: [{ designation: 'Mafé' }] },
      REFUS_ECRITURE,
    ],
    ['inconnu', { type: 'fiche.enregistrer', table: 'carte_plats', valeurs: {} }, REFUS_ECRITURE],
    ['operateur', { type: 'fiches.supprimer', table: 'carte_plats', ids: ['a'] }, REFUS_SUPPRESSION],
    ['gestionnaire', { type: 'compte.creer', compte: compte('awa', 'operateur') }, REFUS_EQUIPE],
    ['gestionnaire', { type: 'compte.activer', id: 'id-awa', actif: false }, REFUS_EQUIPE],
    ['operateur', { type: 'invitations.enregistrer', invitations: [] }, REFUS_EQUIPE],
    ['gestionnaire', { type: 'structure.enregistrer', structure }, REFUS_PARAMETRES],
    ['lecteur', { type: 'exemples.generer' }, REFUS_ECRITURE],
    ['operateur', { type: 'exemples.effacer' }, REFUS_SUPPRESSION],
    [
      'gestionnaire',
      {
        type: 'sauvegarde.restaurer',
        contenu: {
          application: 'x',
          exporte_le: '2026-12-01T10:00:00.000Z',
          carte_plats: [{ id: 'r1', designation: 'Mafé' }],
          structure,
        },
      },
      REFUS_PARAMETRES,
    ],
  ])('a %s asking %j is refused, and nothing is written', async (role, op, message) => {
    expect(await executer(op, { identifiant: 'x', role })).toEqual({ ok: false, message });
    expect(await lireTout('carte_plats')).toEqual([]);
    expect(await lireTout('comptes')).toEqual([]);
    expect(await lireTout('journal')).toEqual([]);
    expect(await lireValeur('parametres', 'structure')).toBeUndefined();
  });

  it('lets an operator save records and the owner delete them, each with its journal entry', async () => {
    const r = await executer(
      { type: 'fiche.enregistrer', table: 'carte_plats', valeurs: { designation: 'Mafé' } },
      { identifiant: 'awa', role: 'operateur' },
    );
    if (!r.ok) throw new Error(r.message);
    expect(
      await executer({ type: 'fiches.supprimer', table: 'carte_plats', ids: [r.valeur.id] }, patron),
    ).toEqual({
      ok: true,
      valeur: 1,
    });
    expect(await actions()).toEqual([
      `awa CREATION carte_plats:${r.valeur.id} version=1`,
      'Patron SUPPRESSION_GROUPEE carte_plats nb=1',
    ]);
  });
});

describe('first run', () => {
  it('writes the owner, the settings and "INITIALISATION" together', async () => {
    expect(await executer(creationProprietaire, patron)).toMatchObject({
      ok: true,
      valeur: { identifiant: 'Patron' },
    });
    expect(await lireValeur('parametres', 'structure')).toEqual(structure);
    expect(await actions()).toEqual(['Patron INITIALISATION appareil_maitre Chez Awa']);
  });

  it('leaves nothing when the journal entry fails, so a retry creates exactly one owner', async () => {
    digestEnPanne();
    const r = await executer(creationProprietaire, patron);
    expect(r).toEqual({ ok: false, message: 'Impossible de créer le compte : panne' });
    expect(await lireTout('comptes')).toEqual([]);
    expect(await lireValeur('parametres', 'structure')).toBeUndefined();

    vi.restoreAllMocks();
    expect((await executer(creationProprietaire, patron)).ok).toBe(true);
    const autre = { ...creationProprietaire, compte: compte('Second', 'proprietaire') };
    expect(await executer(autre, patron)).toEqual({ ok: false, message: PROPRIETAIRE_EXISTANT });
    expect((await lireTout<Compte>('comptes')).map((c) => c.identifiant)).toEqual(['Patron']);
  });

  it('refuses an owner without company name', async () => {
    const sansNom = { ...creationProprietaire, structure: { ...structure, nomOrganisme: '  ' } };
    expect(await executer(sansNom, patron)).toEqual({
      ok: false,
      message: 'Le champ « Entreprise » est obligatoire.',
    });
    expect(await lireTout('comptes')).toEqual([]);
  });
});

describe('team and settings', () => {
  it('creates a collaborator with its invitation first, refusing an identifier taken meanwhile', async () => {
    await executer(creationProprietaire, patron);
    const anciennes = Array.from({ length: 30 }, (_, i) => ({ code: `ANC${i}` }));
    await executer({ type: 'invitations.enregistrer', invitations: anciennes }, patron);
    const creation: Operation = {
      type: 'compte.creer',
      compte: compte('awa', 'operateur'),
      invitation: { code: 'NEUF' },
    };
    expect((await executer(creation, patron)).ok).toBe(true);
    const invitations = await lireValeur<{ code: string }[]>('meta', 'invitations_equipe');
    expect(invitations).toHaveLength(30);
    expect(invitations![0]).toEqual({ code: 'NEUF' });

    // The screen's list may be stale: the operation checks the stored accounts, ignoring case.
    const doublon = { ...creation, compte: { ...compte('AWA', 'lecteur'), id: 'autre' } };
    expect(await executer(doublon, patron)).toEqual({ ok: false, message: IDENTIFIANT_EXISTANT });
    const proprietaire = { ...creation, compte: { ...compte('patron2', 'proprietaire'), id: 'p2' } };
    expect((await executer(proprietaire, patron)).ok).toBe(false);
    expect(await lireTout('comptes')).toHaveLength(2);
  });

  it('revokes and restores a collaborator, never the owner', async () => {
    await executer(creationProprietaire, patron);
    await executer({ type: 'compte.creer', compte: compte('awa', 'operateur') }, patron);
    expect(await executer({ type: 'compte.activer', id: 'id-awa', actif: false }, patron)).toMatchObject({
      ok: true,
      valeur: { actif: false },
    });
    await executer({ type: 'compte.activer', id: 'id-awa', actif: true }, patron);
    expect(await executer({ type: 'compte.activer', id: 'id-Patron', actif: false }, patron)).toEqual({
      ok: false,
      message: 'Le compte Propriétaire ne peut pas être révoqué.',
    });
    expect((await actions()).slice(1)).toEqual([
      'Patron AJOUT_COLLABORATEUR awa operateur',
      'Patron REVOCATION_COLLAB awa operateur',
      'Patron REACTIVATION_COLLAB awa operateur',
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 4 });
  });

  it('checks the settings as a form before storing them with "MAJ_PARAMETRES"', async () => {
    const vide = { ...structure, nomOrganisme: '' };
    expect(await executer({ type: 'structure.enregistrer', structure: vide }, patron)).toEqual({
      ok: false,
      message: 'Le champ « Entreprise » est obligatoire.',
    });
    expect(await lireTout('journal')).toEqual([]);
    expect((await executer({ type: 'structure.enregistrer', structure }, patron)).ok).toBe(true);
    expect(await actions()).toEqual(['Patron MAJ_PARAMETRES structure Chez Awa']);
  });
});

describe('records in one transaction', () => {
  it('imports every row or, when one fails, none', async () => {
    const lignes = [{ designation: 'Mafé' }, { designation: 'Yassa' }, { designation: 'Attiéké' }];
    digestEnPanne(3);
    const r = await executer({ type: 'fiches.enregistrer', table: 'carte_plats', lignes }, patron);
    expect(r).toEqual({ ok: false, message: 'Import non appliqué : panne' });
    expect(await lireTout('carte_plats')).toEqual([]);
    expect(await lireTout('journal')).toEqual([]);

    vi.restoreAllMocks();
    const ok = await executer({ type: 'fiches.enregistrer', table: 'carte_plats', lignes }, patron);
    expect(ok.ok && ok.valeur.map((f) => f.designation)).toEqual(['Mafé', 'Yassa', 'Attiéké']);
    expect(await actions()).toHaveLength(3);
  });

  it('answers a store that holds no records with a message, not an exception', async () => {
    expect(await executer({ type: 'fiche.enregistrer', table: 'comptes', valeurs: {} }, patron)).toEqual({
      ok: false,
      message: 'Table inconnue : « comptes ».',
    });
  });
});

describe('synchronisation packages', () => {
  it("writes a package's deletions and records together, or nothing when its journal entry fails", async () => {
    const ecrite = await executer(
      { type: 'fiche.enregistrer', table: 'carte_plats', valeurs: { designation: 'Mafé' } },
      patron,
    );
    const mafe = ecrite.ok ? ecrite.valeur : null;
    const paquet: Operation = {
      type: 'paquet.importer',
      tombstones: [{ table: 'carte_plats', id: mafe!.id, deleted_at: '', deleted_by: 'awa' }],
      ecritures: [{ table: 'stocks_vivres', fiches: [{ id: 's1', version_enregistrement: 4 }] }],
    };
    const avant = await lireTout('journal');
    digestEnPanne();
    expect((await executer(paquet, patron)).ok).toBe(false);
    expect(await lireTout('carte_plats')).toHaveLength(1);
    expect(await lireTout('stocks_vivres')).toEqual([]);
    expect(await lireTout('journal')).toEqual(avant);

    vi.restoreAllMocks();
    expect(await executer(paquet, { identifiant: 'awa', role: 'gestionnaire' })).toEqual({
      ok: false,
      message: REFUS_EQUIPE,
    });
    expect(await executer(paquet, patron)).toEqual({ ok: true, valeur: 1 });
    expect(await lireTout('carte_plats')).toEqual([]);
    // Records from a package keep their own version, with their computed fields worked out here;
    // only the deletion is journaled.
    expect(await lireTout('stocks_vivres')).toEqual([
      { id: 's1', version_enregistrement: 4, valeur_stock: 0, est_exemple: false, est_formation: false },
    ]);
    expect((await actions()).at(-1)).toBe('Patron SYNC_TOMBSTONES sync_locale nb=1');
  });
});

describe('training results', () => {
  it('are written whole for any role, without a journal entry; a key that does not name its learner and module is refused', async () => {
    const lecteur: Auteur = { identifiant: 'awa', role: 'lecteur' };
    const resultat = {
      id: 'Awa Diop::module1',
      apprenant_id: 'Awa Diop',
      module_id: 'module1',
      etat: 'reussi',
      note: 16,
      reference: 'CERT-SBL-MODULE1-0042',
    };
    expect(await executer({ type: 'formation.enregistrer', resultat, formation: true }, lecteur)).toEqual({
      ok: true,
      valeur: resultat,
    });
    const mauvais = { ...resultat, id: 'Paul::module1', note: 20 };
    expect(
      await executer({ type: 'formation.enregistrer', resultat: mauvais, formation: true }, lecteur),
    ).toEqual({ ok: false, message: 'Résultat de formation mal formé.' });
    expect(await lireTout('formation')).toEqual([resultat]);
    expect(await actions()).toEqual([]);
  });
});
