import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fermerBaseLocale, lireTout, lireUn, ouvrirBaseLocale } from './base';
import { catalogueModules } from './catalogue';
import { effacerExemples, genererExemples } from './exemples';
import { enregistrerFiche, supprimerFiches, type Fiche } from './fiches';
import type { EntreeJournal } from './journal';

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

async function toutes(): Promise<Fiche[]> {
  return (await Promise.all(catalogueModules.map((m) => lireTout<Fiche>(m.table)))).flat();
}

const journal = async (action: string) =>
  (await lireTout<EntreeJournal>('journal'))
    .sort((a, b) => a.horodatage.localeCompare(b.horodatage))
    .filter((e) => e.action === action)
    .map((e) => e.details);

describe('samples', () => {
  it('creates the 16 samples with their computed values, then only the missing ones', async () => {
    expect(await genererExemples('awa')).toEqual({ ok: true, valeur: 16 });
    const fiches = await toutes();
    expect(fiches).toHaveLength(16);
    const par = (cle: string, valeur: string) => fiches.find((f) => f[cle] === valeur)!;
    expect(par('numero_addition', 'ADD-SBL-103')).toMatchObject({
      montant_total: 21000,
      reste_a_payer: 6000,
    });
    expect(par('code_stock', 'STK-SBL-002').valeur_stock).toBe(72000);
    expect(par('code_plat', 'PLT-SBL-004')).toMatchObject({
      marge_unitaire: 2400,
      id: 'ex-module1-4',
      op_uuid: 'op-ex-module1-4',
      version_enregistrement: 1,
      est_exemple: true,
      est_formation: false,
    });
    expect(new Set(fiches.map((f) => f.cree_le)).size).toBe(1);
    expect(fiches.every((f) => f.modifie_le === f.cree_le)).toBe(true);

    // A sample deleted through the workspace comes back; the others are not written again.
    await supprimerFiches('stocks_vivres', ['ex-module3-2'], 'awa');
    expect(await genererExemples('awa')).toEqual({ ok: true, valeur: 1 });
    expect(await genererExemples('awa')).toEqual({ ok: true, valeur: 0 });
    expect(await journal('GENERATION_EXEMPLES')).toEqual(['nb=16', 'nb=1', 'nb=0']);
  });

  it('erases samples only: an edited sample and a real record with a sample code stay', async () => {
    await genererExemples('awa');
    const exemple = (await lireUn<Fiche>('carte_plats', 'ex-module1-2'))!;
    await enregistrerFiche(
      'carte_plats',
      { ...exemple, op_uuid: '', est_exemple: false, prix_unitaire: 4200 },
      'awa',
    );
    const reelle = await enregistrerFiche(
      'carte_plats',
      { code_plat: 'PLT-SBL-001', designation: 'Vrai plat' },
      'awa',
    );

    expect(await effacerExemples('awa')).toEqual({ ok: true, valeur: 15 });
    expect((await toutes()).map((f) => f.id).sort()).toEqual(['ex-module1-2', reelle.id].sort());
    expect(await effacerExemples('awa')).toEqual({ ok: true, valeur: 0 });
    expect(await journal('EFFACEMENT_EXEMPLES')).toEqual(['nb=15', 'nb=0']);
  });
});
