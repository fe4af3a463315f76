import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fermerBaseLocale, lireTout, lireValeur, ouvrirBaseLocale } from './base';
import { lireDernieresEntrees, verifierJournal } from './journal';
import { MESSAGE_MODIFIEE_AILLEURS, type Fiche } from './fiches';
import type { Conflit } from './fusionVersions';
import {
  CLE_CONFLITS_WIFI,
  executerLocalement as executer,
  IDENTIFIANT_EXISTANT,
  MESSAGE_CONFLIT_DEPASSE,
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
import { digestEnPanne, digestRetabli } from './empreinteEnPanne';

vi.mock('./empreinte', async (original) => (await import('./empreinteEnPanne')).empreinteAvecPanne(original));

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  vi.restoreAllMocks();
  digestRetabli();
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

    digestRetabli();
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

    digestRetabli();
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

    digestRetabli();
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

describe('a record changed in two places', () => {
  const addition = {
    numero_addition: 'ADD-1',
    date_service: '13/12/2026',
    numero_table: 'Table 4',
    quantite: 1,
    prix_unitaire: 10000,
    montant_verse: 0,
    statut: 'Table occupée',
    observations: '',
  };

  /** The owner's bill at version 1, and the collaborator's account the phone's changes come from. */
  async function preparer() {
    const r = await executer(
      { type: 'fiche.enregistrer', table: 'commandes_salle', valeurs: addition },
      patron,
    );
    await executer({ type: 'compte.creer', compte: compte('awa', 'operateur') }, patron);
    if (!r.ok) throw new Error(r.message);
    return r.valeur;
  }

  /** A phone's change as the server hands it over: the whole record, one version above its base. */
  const tiree = (record: Record<string, unknown>, versionBase: number, op = 'op-tel') => ({
    type: 'upsert',
    table: 'commandes_salle',
    op_uuid: op,
    utilisateur: 'awa',
    record: { ...record, version_enregistrement: versionBase + 1 },
  });

  const stockee = async (id: string) =>
    (await lireTout<Record<string, unknown>>('commandes_salle')).find((f) => f.id === id)!;

  it('phone first, owner second: the payment stays and the owner’s field is merged in', async () => {
    const v1 = await preparer();
    const paiement = tiree({ ...v1, montant_verse: 10000 }, 1);
    expect(await executer({ type: 'wifi.appliquer', mutation: paiement }, patron)).toEqual({
      ok: true,
      valeur: { appliquee: true },
    });
    // The owner's form was opened on version 1 and sends every field it showed.
    const formulaire = { id: v1.id, ...addition };
    const r = await executer(
      {
        type: 'fiche.enregistrer',
        table: 'commandes_salle',
        valeurs: { ...formulaire, observations: 'Sans piment' },
        versionBase: 1,
        valeursBase: formulaire,
      },
      patron,
    );
    expect(r.ok && r.valeur).toMatchObject({
      version_enregistrement: 3,
      montant_verse: 10000,
      reste_a_payer: 0,
      observations: 'Sans piment',
    });
  });

  it('phone first, owner second: the same field changed on both sides is a conflict, not written', async () => {
    const v1 = await preparer();
    await executer({ type: 'wifi.appliquer', mutation: tiree({ ...v1, montant_verse: 10000 }, 1) }, patron);
    const formulaire = { id: v1.id, ...addition };
    const r = await executer(
      {
        type: 'fiche.enregistrer',
        table: 'commandes_salle',
        valeurs: { ...formulaire, montant_verse: 5000 },
        versionBase: 1,
        valeursBase: formulaire,
      },
      patron,
    );
    expect(r).toEqual({ ok: false, message: MESSAGE_MODIFIEE_AILLEURS, conflit: true });
    expect(await stockee(v1.id)).toMatchObject({ version_enregistrement: 2, montant_verse: 10000 });
  });

  it('owner first, phone second: the older change is kept for the owner’s choice, then written when chosen', async () => {
    const v1 = await preparer();
    const proprio = await executer(
      {
        type: 'fiche.enregistrer',
        table: 'commandes_salle',
        valeurs: { id: v1.id, ...addition, observations: 'Client fidèle' },
        versionBase: 1,
        valeursBase: { id: v1.id, ...addition },
      },
      patron,
    );
    expect(proprio.ok && proprio.valeur.version_enregistrement).toBe(2);
    const r = await executer(
      { type: 'wifi.appliquer', mutation: tiree({ ...v1, montant_verse: 10000 }, 1) },
      patron,
    );
    if (!r.ok || !r.valeur.conflit) throw new Error('conflit attendu');
    const { conflit } = r.valeur;
    expect(r.valeur.appliquee).toBe(false);
    expect(conflit).toMatchObject({
      table: 'commandes_salle',
      id: v1.id,
      source: 'wifi',
      local: { observations: 'Client fidèle', montant_verse: 0, version_enregistrement: 2 },
      distant: { observations: '', montant_verse: 10000, reste_a_payer: 0 },
    });
    expect(await stockee(v1.id)).toMatchObject({ version_enregistrement: 2, observations: 'Client fidèle' });
    expect((await lireValeur<Conflit[]>('meta', CLE_CONFLITS_WIFI))?.map((c) => c.id)).toEqual([v1.id]);
    expect((await actions()).at(-1)).toBe(
      `awa MUTATION_WIFI_CONFLIT commandes_salle:${v1.id} champs=montant_verse,observations`,
    );

    // The phone's next change builds on its own first one: it joins the waiting conflict, in its place.
    const suite = await executer(
      {
        type: 'wifi.appliquer',
        mutation: tiree({ ...v1, montant_verse: 10000, observations: 'Payé' }, 2, 'op-tel-2'),
      },
      patron,
    );
    expect(suite.ok && suite.valeur.conflit?.distant).toMatchObject({ observations: 'Payé' });
    expect(await stockee(v1.id)).toMatchObject({ version_enregistrement: 2, observations: 'Client fidèle' });
    expect((await lireValeur<Conflit[]>('meta', CLE_CONFLITS_WIFI))?.length).toBe(1);

    // The owner takes the phone's version: written above both, and no longer kept.
    const fiche = { ...conflit.distant, version_enregistrement: 3, op_uuid: 'op-choix' } as Fiche;
    const choisie = await executer(
      { type: 'conflit.resoudre', table: 'commandes_salle', fiche, choix: 'distant' },
      patron,
    );
    expect(choisie.ok && choisie.valeur).toMatchObject({ version_enregistrement: 3, montant_verse: 10000 });
    expect(choisie.ok && choisie.valeur.observations).toBe('');
    expect(await lireValeur('meta', CLE_CONFLITS_WIFI)).toEqual([]);
    // A second choice on the same conflict would overwrite a newer record: refused.
    expect(
      await executer({ type: 'conflit.resoudre', table: 'commandes_salle', fiche, choix: 'distant' }, patron),
    ).toEqual({ ok: false, message: MESSAGE_CONFLIT_DEPASSE });
  });

  it('applies a phone change made from the current version as before', async () => {
    const v1 = await preparer();
    const r = await executer(
      { type: 'wifi.appliquer', mutation: tiree({ ...v1, observations: 'Dessert offert' }, 1) },
      patron,
    );
    expect(r).toEqual({ ok: true, valeur: { appliquee: true } });
    expect(await stockee(v1.id)).toMatchObject({ version_enregistrement: 2, observations: 'Dessert offert' });
  });
});

describe('what comes from outside', () => {
  it('never makes a record a sample: an operator re-sending a real bill marked as a sample, a package, a new record', async () => {
    await executer({ type: 'compte.creer', compte: compte('awa', 'operateur') }, patron);
    const r = await executer(
      { type: 'fiche.enregistrer', table: 'commandes_salle', valeurs: { numero_table: 'Table 1' } },
      patron,
    );
    if (!r.ok) throw new Error(r.message);
    const envoi = (record: Record<string, unknown>, op: string) => ({
      type: 'upsert',
      table: 'commandes_salle',
      op_uuid: op,
      utilisateur: 'awa',
      record,
    });
    await executer(
      {
        type: 'wifi.appliquer',
        mutation: envoi({ ...r.valeur, version_enregistrement: 2, est_exemple: true }, 'o1'),
      },
      patron,
    );
    await executer(
      {
        type: 'wifi.appliquer',
        mutation: envoi({ id: 'neuve', numero_table: 'T2', est_exemple: true }, 'o2'),
      },
      patron,
    );
    await executer(
      {
        type: 'paquet.importer',
        tombstones: [],
        ecritures: [{ table: 'carte_plats', fiches: [{ id: 'p1', designation: 'Mafé', est_exemple: true }] }],
      },
      patron,
    );
    expect(await executer({ type: 'exemples.effacer' }, patron)).toEqual({ ok: true, valeur: 0 });
    expect(await lireTout('commandes_salle')).toHaveLength(2);
    expect(await lireTout('carte_plats')).toHaveLength(1);
  });

  it.each<[string, Record<string, unknown>, string]>([
    [
      'a list in a text field',
      { numero_table: ['=HYPERLINK("x")'] },
      '« Table / Client » : un texte est attendu',
    ],
    ['a text in a number field', { quantite: '3' }, '« Quantité » : un nombre entier positif est attendu'],
    [
      'an infinite amount',
      { prix_unitaire: Infinity },
      '« Prix unitaire » : un nombre entier positif est attendu',
    ],
    ['a negative amount', { montant_verse: -500 }, '« Encaissé » : un nombre entier positif est attendu'],
    [
      'a date that does not exist',
      { date_service: '31/02/2026' },
      '« Date service » : une date JJ/MM/AAAA est attendue',
    ],
    [
      'a very long text',
      { observations: 'x'.repeat(10001) },
      '« Précisions service » : texte trop long (10000 caractères au plus)',
    ],
    ['an object beside the fields', { bonus: { a: 1 } }, '« bonus » : une valeur simple est attendue'],
  ])('refuses %s from a form, a phone or a package, writing nothing', async (_cas, valeurs, raison) => {
    await executer({ type: 'compte.creer', compte: compte('awa', 'operateur') }, patron);
    const avant = await lireTout('journal');
    const message = `Fiche refusée : ${raison}.`;
    const record = { id: 'c1', numero_table: 'Table 1', ...valeurs };
    expect(
      await executer({ type: 'fiche.enregistrer', table: 'commandes_salle', valeurs: record }, patron),
    ).toEqual({ ok: false, message: `Enregistrement non appliqué : ${message}` });
    const tiree = { type: 'upsert', table: 'commandes_salle', op_uuid: 'o', utilisateur: 'awa', record };
    expect(await executer({ type: 'wifi.appliquer', mutation: tiree }, patron)).toEqual({
      ok: false,
      message: `Modification non appliquée : ${message}`,
    });
    expect(
      await executer(
        {
          type: 'paquet.importer',
          tombstones: [],
          ecritures: [{ table: 'commandes_salle', fiches: [record] }],
        },
        patron,
      ),
    ).toEqual({ ok: false, message: `Fichier de synchronisation non appliqué : ${message}` });
    expect(await lireTout('commandes_salle')).toEqual([]);
    expect(await lireTout('journal')).toEqual(avant);
  });

  it('works the computed fields out again, whatever the sender computed', async () => {
    await executer({ type: 'compte.creer', compte: compte('awa', 'operateur') }, patron);
    const plat = {
      id: 'p1',
      designation: 'Yassa',
      cout_revient: 2000,
      prix_unitaire: 6000,
      marge_unitaire: 123,
    };
    await executer(
      {
        type: 'wifi.appliquer',
        mutation: { type: 'upsert', table: 'carte_plats', op_uuid: 'o', utilisateur: 'awa', record: plat },
      },
      patron,
    );
    expect(await lireTout('carte_plats')).toMatchObject([{ marge_unitaire: 4000 }]);
  });
});
