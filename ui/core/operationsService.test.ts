import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fermerBaseLocale, lireTout, ouvrirBaseLocale } from './base';
import { lireDernieresEntrees } from './journal';
import { executerLocalement as executer, REFUS_ECRITURE, type Auteur } from './operations';
import { executeurDistant, type EnvoiMutation } from './operationsDistantes';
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
  it('go as one mutation per line at the version read, and stop at the first refusal', async () => {
    const envoyer = vi
      .fn<EnvoiMutation>()
      .mockResolvedValueOnce({ ok: true })
      .mockResolvedValueOnce({ ok: false, conflit: true });
    const r = await executeurDistant(envoyer, executer)(
      {
        type: 'service.encaisser',
        motif: 'ENCAISSEMENT',
        lignes: [paye(ligne('a', 3500)), paye(ligne('b', 3000)), paye(ligne('c', 1000))],
        versions: { a: 2, b: 4 },
        details: '',
      },
      caissier,
    );
    expect(
      envoyer.mock.calls.map(([m]) => [
        m.type === 'upsert' && m.record.id,
        m.type === 'upsert' && m.base_version,
      ]),
    ).toEqual([
      ['a', 2],
      ['b', 4],
    ]);
    expect(r).toMatchObject({ ok: false, conflit: true });
    expect(r.ok ? '' : r.message).toContain('1 ligne(s) déjà enregistrée(s)');
  });
});
