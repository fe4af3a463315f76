import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ecrireTous, fermerBaseLocale, ouvrirBaseLocale } from '../core/base';
import { moduleParId } from '../core/catalogue';
import { enregistrerFiche } from '../core/fiches';
import { compterFichesModules } from './comptes';
import {
  enregistrerDepuisEspace,
  lireFichesModule,
  oublierFichesChargees,
  supprimerDepuisEspace,
  type EnvoiMutation,
} from './donnees';
import { trier, trierMemorise } from './liste';

const stockage = new Map<string, string>();
beforeEach(async () => {
  stockage.clear();
  vi.stubGlobal('localStorage', {
    getItem: (c: string) => stockage.get(c) ?? null,
    setItem: (c: string, v: string) => void stockage.set(c, v),
    removeItem: (c: string) => void stockage.delete(c),
  });
  oublierFichesChargees();
  await ouvrirBaseLocale();
});
afterEach(async () => {
  vi.unstubAllGlobals();
  await fermerBaseLocale({ supprimer: true });
});

const local = { utilisateur: 'awa', modeFormation: false };
const m2 = moduleParId('module2');

describe('local saves', () => {
  it('keeps the loaded list and its sorts up to date without reading the store again', async () => {
    for (const jour of ['01', '15', '07']) {
      await enregistrerDepuisEspace(local, 'commandes_salle', {
        date_service: `${jour}/12/2026`,
        numero_table: jour,
      });
    }
    const avant = await lireFichesModule('commandes_salle', false);
    expect(avant.map((f) => f.numero_table)).toEqual(['07', '15', '01']);
    expect(trierMemorise(m2, avant, 'date_service', 'desc').map((f) => f.numero_table)).toEqual([
      '15',
      '07',
      '01',
    ]);

    const r = await enregistrerDepuisEspace(local, 'commandes_salle', {
      ...avant[2]!,
      op_uuid: '',
      date_service: '20/12/2026',
    });
    expect(r).toMatchObject({ ok: true, record: { numero_table: '01', version_enregistrement: 2 } });
    await supprimerDepuisEspace(local, 'commandes_salle', [avant[0]!.id]);
    const apres = await lireFichesModule('commandes_salle', false);
    expect(apres).not.toBe(avant);
    expect(apres.map((f) => f.numero_table)).toEqual(['01', '15']);
    expect(trierMemorise(m2, apres, 'date_service', 'desc')).toEqual(
      trier(m2, apres, 'date_service', 'desc'),
    );
    expect(trierMemorise(m2, apres, 'date_service', 'desc').map((f) => f.numero_table)).toEqual(['01', '15']);
  });

  it('reads the store again when someone else wrote to it', async () => {
    await enregistrerDepuisEspace(local, 'carte_plats', { designation: 'Mafé' });
    expect(await lireFichesModule('carte_plats', false)).toHaveLength(1);
    await enregistrerFiche('carte_plats', { designation: 'Yassa' }, 'sync');
    expect((await lireFichesModule('carte_plats', false)).map((f) => f.designation)).toEqual([
      'Yassa',
      'Mafé',
    ]);
  });

  it('reads the store again after a change made elsewhere that keeps the number of records', async () => {
    const { record } = await enregistrerDepuisEspace(local, 'carte_plats', { designation: 'Mafé' });
    expect(await lireFichesModule('carte_plats', false)).toHaveLength(1);
    await enregistrerFiche('carte_plats', { id: record!.id, designation: 'Mafé bœuf' }, 'collab_wifi');
    expect((await lireFichesModule('carte_plats', false)).map((f) => f.designation)).toEqual(['Mafé bœuf']);
    await ecrireTous('carte_plats', [{ ...record, designation: 'Mafé poulet' }]);
    expect((await lireFichesModule('carte_plats', false)).map((f) => f.designation)).toEqual(['Mafé poulet']);
  });

  it('counts the records of every module, leaving out training records once training was used', async () => {
    await enregistrerDepuisEspace(local, 'carte_plats', { designation: 'Mafé', est_exemple: true });
    await enregistrerDepuisEspace(local, 'stocks_vivres', { designation: 'Riz' });
    expect(await compterFichesModules()).toEqual({
      module1: 1,
      module2: 0,
      module3: 1,
      module4: 0,
      module5: 0,
    });
    await enregistrerDepuisEspace({ ...local, modeFormation: true }, 'carte_plats', { designation: 'Essai' });
    expect(stockage.get('kalumo-formation-utilisee')).toBe('1');
    expect((await compterFichesModules()).module1).toBe(1);
    expect(await lireFichesModule('carte_plats', true)).toHaveLength(1);
  });
});

describe("on a collaborator's browser", () => {
  it.each([
    [
      { ok: false, conflit: true },
      {
        ok: false,
        conflit: true,
        message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
      },
    ],
    [
      { ok: false, horsLigne: true },
      {
        ok: true,
        message: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
      },
    ],
    [{ ok: false }, { ok: false, message: "Enregistrement refusé par l'appareil maître." }],
    [
      { ok: false, message: 'Rôle insuffisant.' },
      { ok: false, message: 'Rôle insuffisant.' },
    ],
    [
      { ok: true, message: 'Reçu.' },
      { ok: true, message: 'Reçu.' },
    ],
  ])('maps the answer %j of an upsert', async (reponse, attendu) => {
    const envoyer = vi.fn<EnvoiMutation>().mockResolvedValue(reponse);
    const r = await enregistrerDepuisEspace(
      { ...local, onMutationExterne: envoyer },
      'carte_plats',
      { designation: 'Mafé' },
      3,
    );
    expect(r).toMatchObject(attendu);
    const mutation = envoyer.mock.calls[0]![0];
    expect(mutation).toMatchObject({ type: 'upsert', table: 'carte_plats', base_version: 3 });
    expect(mutation.type === 'upsert' && mutation.record).toMatchObject({
      version_enregistrement: 4,
      est_formation: false,
    });
  });

  it('stops deleting at the first refusal that is not an offline answer', async () => {
    const envoyer = vi
      .fn<EnvoiMutation>()
      .mockResolvedValueOnce({ ok: true })
      .mockResolvedValueOnce({ ok: false, message: 'Refusé.' })
      .mockResolvedValueOnce({ ok: true });
    const r = await supprimerDepuisEspace({ ...local, onMutationExterne: envoyer }, 'carte_plats', [
      'a',
      'b',
      'c',
    ]);
    expect(r).toEqual({ ok: false, message: 'Refusé.' });
    expect(envoyer).toHaveBeenCalledTimes(2);
  });
});
