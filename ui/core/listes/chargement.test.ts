import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { ecrireTous, fermerBaseLocale, ouvrirBaseLocale } from '../base';
import { enregistrerFiche, type Fiche } from '../fiches';
import { lireFichesModule, oublierFichesChargees } from './chargement';
import { PREMIERES_FICHES } from './lectureListe';

const T = 'commandes_salle';
// More records than the first ones shown, so that the store is read in two steps.
const fiches: Fiche[] = Array.from({ length: PREMIERES_FICHES + 50 }, (_, i) => {
  const instant = new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString();
  return {
    id: `id-${String(i).padStart(4, '0')}`,
    op_uuid: `op-${i}`,
    version_enregistrement: 1,
    cree_le: instant,
    modifie_le: instant,
    est_exemple: false,
    est_formation: false,
    numero_table: `Table ${i}`,
  };
});

beforeEach(async () => {
  oublierFichesChargees();
  await ouvrirBaseLocale();
  await ecrireTous(T, fiches);
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

it('shows a small store whole at once, and lets a second opening join the read of a larger one', async () => {
  await ecrireTous('carte_plats', fiches.slice(0, 3));
  const vues: Fiche[][] = [];
  expect(await lireFichesModule('carte_plats', false, (f) => vues.push(f))).toHaveLength(3);
  expect(vues).toEqual([]);
});

it('lets a second opening join the read under way, but not one started before a later write', async () => {
  const vues: Fiche[][] = [];
  const premiere = lireFichesModule(T, false, (f) => vues.push(f));
  const jointe = lireFichesModule(T, false, (f) => vues.push(f));
  expect(await jointe).toBe(await premiere);
  expect(vues).toHaveLength(2);
  expect(vues[0]).toEqual(vues[1]);
  expect(vues[0]).toHaveLength(PREMIERES_FICHES);
  expect(vues[0]![0]!.id).toBe(`id-${PREMIERES_FICHES + 49}`);

  oublierFichesChargees();
  const avant = lireFichesModule(T, false);
  const r = await enregistrerFiche(T, { numero_table: 'Écrite pendant la lecture' }, 'awa');
  const apres = await lireFichesModule(T, false);
  await avant;
  expect(apres.map((f) => f.id)).toContain(r.id);
  expect(apres).toHaveLength(fiches.length + 1);
});
