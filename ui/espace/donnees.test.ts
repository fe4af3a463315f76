import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ecrireTous, fermerBaseLocale, ouvrirBaseLocale } from '../core/base';
import { moduleParId } from '../core/catalogue';
import { enregistrerFiche } from '../core/fiches';
import { executerLocalement } from '../core/operations';
import { lireFichesModule, oublierFichesChargees } from '../core/listes/chargement';
import { enregistrerDepuisEspace, supprimerDepuisEspace } from './donnees';
import { trier, trierMemorise } from '../core/listes/liste';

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

const local = {
  auteur: { identifiant: 'awa', role: 'operateur' },
  modeFormation: false,
  executeur: executerLocalement,
};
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
    expect(r).toMatchObject({ ok: true, valeur: { numero_table: '01', version_enregistrement: 2 } });
    await supprimerDepuisEspace(
      { ...local, auteur: { identifiant: 'awa', role: 'gestionnaire' } },
      'commandes_salle',
      [avant[0]!.id],
    );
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
    const r = await enregistrerDepuisEspace(local, 'carte_plats', { designation: 'Mafé' });
    if (!r.ok) throw new Error(r.message);
    const record = r.valeur;
    expect(await lireFichesModule('carte_plats', false)).toHaveLength(1);
    await enregistrerFiche('carte_plats', { id: record.id, designation: 'Mafé bœuf' }, 'collab_wifi');
    expect((await lireFichesModule('carte_plats', false)).map((f) => f.designation)).toEqual(['Mafé bœuf']);
    await ecrireTous('carte_plats', [{ ...record, designation: 'Mafé poulet' }]);
    expect((await lireFichesModule('carte_plats', false)).map((f) => f.designation)).toEqual(['Mafé poulet']);
  });
});
