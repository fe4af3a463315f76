import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fermerBaseLocale, lireTout, ouvrirBaseLocale } from './base';
import { lireDernieresEntrees, verifierJournal } from './journal';
import { executerLocalement as executer, REFUS_ECRITURE, type Auteur } from './operations';
import { executeurDistant, SERVICE_HORS_LIGNE, type EnvoiMutation } from './operationsDistantes';
import { LIGNE_CHANGEE, type DemandeService } from './operationsService';
import { nouvelUuid } from './temps';

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  vi.restoreAllMocks();
  await fermerBaseLocale({ supprimer: true });
});

const caissier: Auteur = { identifiant: 'awa', role: 'gestionnaire' };
const ligne = (id: string, prix: number, extra: Record<string, unknown> = {}) => ({
  id,
  op_uuid: nouvelUuid(),
  numero_addition: 'COM-2026-0001',
  commande_id: 'cmd-1',
  numero_table: 'Table 5',
  code_plat: 'PLT-1',
  nb_couverts: 0,
  quantite: 1,
  prix_unitaire: prix,
  montant_verse: 0,
  mode_paiement: 'Espèces',
  statut: 'En cuisine',
  ...extra,
});
const envoi = (lignes: Record<string, unknown>[], versions: Record<string, number> = {}): DemandeService => ({
  motif: 'ENVOI_CUISINE',
  lignes,
  versions,
  details: 'table=Table 5',
});
const paye = (l: Record<string, unknown>) => ({
  ...l,
  op_uuid: nouvelUuid(),
  statut: 'Servi & Encaissé',
  montant_verse: l.prix_unitaire,
});
const salle = async () =>
  Object.fromEntries((await lireTout<Record<string, unknown>>('commandes_salle')).map((f) => [f.id, f]));

describe('service operations', () => {
  it('write every line of a change with its computed totals, and journal each line and the change', async () => {
    const r = await executer(
      { type: 'service.enregistrer', ...envoi([ligne('a', 3500), ligne('b', 3000)]) },
      caissier,
    );
    expect(r.ok).toBe(true);
    const fiches = await salle();
    expect(fiches.a).toMatchObject({ montant_total: 3500, reste_a_payer: 3500, version_enregistrement: 1 });
    const journal = (await lireDernieresEntrees()).map((e) => `${e.action} ${e.cible} ${e.details}`);
    expect(journal).toContain('ENVOI_CUISINE commandes_salle:COM-2026-0001 lignes=2;table=Table 5');
    expect(journal.filter((e) => e.startsWith('CREATION commandes_salle:'))).toHaveLength(2);
  });

  it.each([
    [
      'its last line is written',
      (b: Record<string, unknown>) => ({ ...b, op_uuid: nouvelUuid(), quantite: 2 }),
    ],
    ['its last line is the stored one already', (b: Record<string, unknown>) => b],
  ])('journals a change after its lines, in one chain, when %s', async (_cas, suite) => {
    const a = ligne('a', 3500);
    const b = ligne('b', 3000);
    await executer({ type: 'service.enregistrer', ...envoi([a, b]) }, caissier);
    const r = await executer(
      { type: 'service.enregistrer', ...envoi([{ ...a, op_uuid: nouvelUuid(), quantite: 3 }, suite(b)]) },
      caissier,
    );
    expect(r.ok).toBe(true);
    const [derniere, ...avant] = await lireDernieresEntrees();
    expect(derniere).toMatchObject({ action: 'ENVOI_CUISINE', details: 'lignes=2;table=Table 5' });
    expect(avant[0]).toMatchObject({ action: 'MODIFICATION' });
    expect(await verifierJournal()).toMatchObject({ intact: true });
  });

  it('write a payment all or nothing: a line already paid elsewhere leaves the other unpaid', async () => {
    const a = ligne('a', 3500);
    const b = ligne('b', 3000);
    await executer({ type: 'service.enregistrer', ...envoi([a, b]) }, caissier);
    await executer(
      {
        type: 'service.encaisser',
        motif: 'ENCAISSEMENT',
        lignes: [paye(b)],
        versions: { b: 1 },
        details: '',
      },
      caissier,
    );
    const r = await executer(
      {
        type: 'service.encaisser',
        motif: 'ENCAISSEMENT',
        lignes: [paye(a), paye(b)],
        versions: { a: 1 },
        details: 'montant=6500',
      },
      caissier,
    );
    expect(r.ok ? '' : r.message).toContain('déjà encaissée');
    expect((await salle()).a).toMatchObject({ statut: 'En cuisine', montant_verse: 0 });
    expect((await lireDernieresEntrees()).filter((e) => e.action === 'ENCAISSEMENT')).toHaveLength(1);
  });

  it.each([
    ['a line stored at a newer version than read', { versions: { a: 0 } }, LIGNE_CHANGEE],
    ['an amount paid above the total', { lignes: [ligne('a', 3500, { montant_verse: 5000 })] }, 'dépasser'],
    ['a change motive sent as a payment', { type: 'service.encaisser' as const }, 'mal formée'],
  ])('refuse %s', async (_cas, modif, message) => {
    await executer({ type: 'service.enregistrer', ...envoi([ligne('a', 3500)]) }, caissier);
    const r = await executer(
      { type: 'service.enregistrer', ...envoi([ligne('a', 3500)]), ...modif },
      caissier,
    );
    expect(r.ok ? '' : r.message).toContain(message);
    expect((await salle()).a!.version_enregistrement).toBe(1);
  });

  it('refuse a read-only role', async () => {
    const r = await executer(
      { type: 'service.enregistrer', ...envoi([ligne('a', 1)]) },
      { identifiant: 'l', role: 'lecteur' },
    );
    expect(r).toEqual({ ok: false, message: REFUS_ECRITURE });
  });
});

describe('service operations from a phone', () => {
  const demande = {
    type: 'service.encaisser' as const,
    motif: 'ENCAISSEMENT' as const,
    lignes: [paye(ligne('a', 3500)), paye(ligne('b', 3000))],
    versions: { a: 2, b: 4 },
    details: 'mode=Espèces',
  };

  it('go as one change holding every line and the versions read, answered with the stored lines', async () => {
    const envoyer = vi
      .fn<EnvoiMutation>()
      .mockResolvedValue({ ok: true, records: [{ id: 'a', version_enregistrement: 3 }] });
    const r = await executeurDistant(envoyer, executer)(demande, caissier);
    expect(envoyer).toHaveBeenCalledTimes(1);
    const [m] = envoyer.mock.calls[0]!;
    expect(m.type === 'service' && m.service).toEqual({
      motif: 'ENCAISSEMENT',
      lignes: demande.lignes,
      versions: { a: 2, b: 4 },
      details: 'mode=Espèces',
    });
    expect(r).toEqual({ ok: true, valeur: [{ id: 'a', version_enregistrement: 3 }] });
  });

  it.each([
    ['a line changed elsewhere', { ok: false, conflit: true, message: LIGNE_CHANGEE }, LIGNE_CHANGEE],
    ['the main device out of reach', { ok: false, horsLigne: true }, SERVICE_HORS_LIGNE],
  ])('fail whole when %s', async (_cas, reponse, message) => {
    const r = await executeurDistant(vi.fn<EnvoiMutation>().mockResolvedValue(reponse), executer)(
      demande,
      caissier,
    );
    expect(r.ok ? '' : r.message).toBe(message);
  });
});

describe('a service change pulled from a phone, on the main device', () => {
  const patron: Auteur = { identifiant: 'Patron', role: 'proprietaire' };
  const tiree = (service: DemandeService, utilisateur = 'awa', op = 'op-tel') => ({
    type: 'service',
    table: 'commandes_salle',
    op_uuid: op,
    utilisateur,
    motif: service.motif,
    lignes: service.lignes,
    versions: service.versions,
    details: service.details,
  });
  const appliquer = (mutation: unknown) => executer({ type: 'wifi.appliquer', mutation }, patron);
  const actions = async () =>
    (await lireDernieresEntrees()).map((e) => `${e.utilisateur} ${e.action} ${e.cible}`);

  beforeEach(async () => {
    for (const [identifiant, role] of [
      ['awa', 'operateur'],
      ['lise', 'lecteur'],
    ] as const)
      await executer(
        {
          type: 'compte.creer',
          compte: {
            id: `id-${identifiant}`,
            identifiant,
            nom_affiche: identifiant,
            nom_complet: identifiant,
            role,
            sel_hex: '00',
            pin_hash_hex: '11',
            actif: true,
            cree_le: '2026-12-01T10:00:00.000Z',
          },
        },
        patron,
      );
    await appliquer(tiree(envoi([ligne('a', 3500), ligne('b', 3000)])));
  });

  it('writes every line of a payment and one entry under the collaborator, once even if delivered twice', async () => {
    const paiement = tiree(
      {
        motif: 'ENCAISSEMENT',
        lignes: [paye(ligne('a', 3500)), paye(ligne('b', 3000))],
        versions: { a: 1, b: 1 },
        details: 'montant=6500',
      },
      'awa',
      'op-paie',
    );
    expect(await appliquer(paiement)).toEqual({ ok: true, valeur: { appliquee: true } });
    expect(await appliquer(paiement)).toEqual({ ok: true, valeur: { appliquee: true } });
    expect(await salle()).toMatchObject({
      a: { statut: 'Servi & Encaissé', montant_verse: 3500, reste_a_payer: 0, version_enregistrement: 2 },
      b: { statut: 'Servi & Encaissé', montant_verse: 3000, version_enregistrement: 2 },
    });
    const journal = await actions();
    expect(journal.filter((e) => e === 'awa ENCAISSEMENT commandes_salle:COM-2026-0001')).toHaveLength(1);
    expect(journal.filter((e) => e.startsWith('awa MODIFICATION'))).toHaveLength(2);
  });

  it.each([
    ['a line changed here since', { versions: { a: 0, b: 1 } }, 'awa', LIGNE_CHANGEE],
    [
      'an amount paid above the total',
      { lignes: [paye(ligne('a', 3500)), { ...paye(ligne('b', 3000)), montant_verse: 9000 }] },
      'awa',
      'dépasser',
    ],
    ['a read-only account', {}, 'lise', REFUS_ECRITURE],
    ['an account unknown here', {}, 'intrus', 'introuvable'],
  ])('refuses the whole payment for %s and journals the refusal', async (_cas, modif, qui, raison) => {
    const r = await appliquer(
      tiree(
        {
          motif: 'ENCAISSEMENT',
          lignes: [paye(ligne('a', 3500)), paye(ligne('b', 3000))],
          versions: { a: 1, b: 1 },
          details: '',
          ...modif,
        },
        qui,
      ),
    );
    expect(r.ok && r.valeur.appliquee).toBe(false);
    expect(r.ok && r.valeur.refus?.raison).toContain(raison);
    expect(await salle()).toMatchObject({ a: { statut: 'En cuisine' }, b: { statut: 'En cuisine' } });
    expect((await actions())[0]).toBe(`${qui} MUTATION_WIFI_REFUSEE commandes_salle:COM-2026-0001`);
  });

  it.each([
    ['an unknown motive', { motif: 'SUPPRESSION' }],
    ['no lines', { lignes: [] }],
    ['a line without id', { lignes: [{ numero_addition: 'X' }] }],
    ['a version that is not a whole number', { versions: { a: '1' } }],
    ['a version of a line not sent', { versions: { z: 1 } }],
    ['another store', { table: 'carte_plats' }],
  ])('refuses a change with %s before reading anything', async (_cas, modif) => {
    const r = await appliquer({ ...tiree(envoi([ligne('a', 3500)])), ...modif });
    expect(r.ok && r.valeur.appliquee).toBe(false);
    expect((await actions())[0]).toContain('MUTATION_WIFI_REFUSEE');
  });
});
