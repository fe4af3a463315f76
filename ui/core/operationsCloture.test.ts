import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { baseLocale, fermerBaseLocale, lireTout, ouvrirBaseLocale } from './base';
import type { Z } from './cloture';
import { lireDernieresEntrees } from './journal';
import { executerLocalement as executer, type Auteur } from './operations';
import { lireZ, preparerCloture, REMARQUE_OBLIGATOIRE, type DemandeCloture } from './operationsCloture';
import { exporterSauvegarde, ouvrirSauvegarde, restaurerSauvegarde } from './sauvegarde';

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

const patronne: Auteur = { identifiant: 'awa', role: 'proprietaire' };
const JOUR = '14/12/2026';

async function poserLignes(lignes: Record<string, unknown>[]) {
  const r = await executer({ type: 'fiches.enregistrer', table: 'commandes_salle', lignes }, patronne);
  expect(r.ok).toBe(true);
}

const ligne = (id: string, prix: number, mode: string, extra: Record<string, unknown> = {}) => ({
  id,
  numero_addition: `COM-${id}`,
  date_service: JOUR,
  creneau_service: 'Service Midi',
  numero_table: 'Table 1',
  code_plat: 'PLT-SBL-001',
  nb_couverts: 1,
  quantite: 1,
  prix_unitaire: prix,
  montant_verse: prix,
  mode_paiement: mode,
  statut: 'Servi & Encaissé',
  ...extra,
});

const cloture = (d: Partial<DemandeCloture>) =>
  executer(
    {
      type: 'cloture.valider',
      date: JOUR,
      service: 'Journée',
      fond: 0,
      comptage: { especes: 0, operateurs: {} },
      remarque: '',
      ...d,
    },
    patronne,
  );

describe('closing a day', () => {
  it('writes the takings records, the numbered Z and its journal entry together', async () => {
    await poserLignes([ligne('a', 14000, 'Espèces'), ligne('b', 9000, 'Wave')]);
    const r = await cloture({
      fond: 5000,
      comptage: { especes: 18500, operateurs: { Wave: 9000 } },
      remarque: 'Billet manquant',
    });
    expect(r.ok).toBe(true);
    const z = (r as { valeur: Z }).valeur;
    expect(z.numero).toBe('Z-0001');
    expect(z.ecarts['Espèces']).toBe(-500);
    const caisse = await lireTout<Record<string, unknown>>('caisse_restaurant');
    expect(caisse.map((f) => [f.type_operation, f.mode_paiement, f.montant_entree, f.statut]).sort()).toEqual(
      [
        ['Recette Service Midi', 'Espèces', 14000, 'Validé'],
        ['Recette Service Midi', 'Wave', 9000, 'Validé'],
      ],
    );
    expect((await lireDernieresEntrees(1))[0]).toMatchObject({
      action: 'CLOTURE_Z',
      cible: 'clotures:Z-0001',
    });
  });

  it('refuses a difference without a remark, and writes nothing', async () => {
    await poserLignes([ligne('a', 14000, 'Espèces')]);
    const r = await cloture({ comptage: { especes: 13500, operateurs: {} } });
    expect(r).toEqual({ ok: false, message: REMARQUE_OBLIGATOIRE });
    expect(await lireTout('caisse_restaurant')).toEqual([]);
    expect(await lireTout('clotures')).toEqual([]);
  });

  it('refuses a second close of the same day, but takes the evening after the lunch', async () => {
    await poserLignes([ligne('a', 14000, 'Espèces')]);
    expect(
      (await cloture({ service: 'Service Midi', comptage: { especes: 14000, operateurs: {} } })).ok,
    ).toBe(true);
    expect(await cloture({ service: 'Service Midi' })).toEqual({
      ok: false,
      message:
        'Le Service Midi du 14/12/2026 est déjà clôturé (Z-0001) : une erreur se rectifie par un Z de correction.',
    });
    expect((await cloture({ service: 'Journée' })).ok).toBe(false);
    await poserLignes([ligne('b', 7000, 'Espèces', { creneau_service: 'Service Soir' })]);
    // The evening counts only the new bill; the drawer starts from the lunch's count.
    const p = await preparerCloture(JOUR, 'Service Soir');
    expect(p.fondPropose).toBe(14000);
    expect(p.calcul.attendu.encaisse['Espèces']).toBe(7000);
    const soir = await cloture({
      service: 'Service Soir',
      fond: 14000,
      comptage: { especes: 21000, operateurs: {} },
    });
    expect(soir.ok && soir.valeur.numero).toBe('Z-0002');
  });

  it('sends a bill paid after its day was closed to the next Z', async () => {
    await poserLignes([ligne('a', 21000, 'Orange Money', { montant_verse: 6000, statut: 'Note en compte' })]);
    const z1 = await cloture({ comptage: { especes: 0, operateurs: { 'Orange Money': 6000 } } });
    expect(z1.ok && z1.valeur.attendu.resteDu).toBe(15000);
    // Paid the next day, on the same line of the closed day.
    await poserLignes([ligne('a', 21000, 'Orange Money', { statut: 'Servi & Encaissé' })]);
    const p = await preparerCloture('15/12/2026', 'Journée');
    expect(p.calcul.attendu.encaisse['Orange Money']).toBe(15000);
    expect(p.calcul.attendu.reports).toBe(15000);
    const z2 = await cloture({
      date: '15/12/2026',
      comptage: { especes: 0, operateurs: { 'Orange Money': 15000 } },
    });
    expect(z2.ok && z2.valeur.attendu.resteDu).toBe(0);
    // Counted once: a third close has nothing more from it.
    expect((await preparerCloture('16/12/2026', 'Journée')).calcul.attendu.encaisse['Orange Money']).toBe(0);
  });

  it('corrects a Z with a new one that names it, once, leaving the first as it was', async () => {
    await poserLignes([ligne('a', 14000, 'Espèces')]);
    await cloture({ comptage: { especes: 14000, operateurs: {} } });
    expect((await cloture({ corrige: 'Z-0001', comptage: { especes: 13000, operateurs: {} } })).ok).toBe(
      false,
    );
    const c = await cloture({
      corrige: 'Z-0001',
      comptage: { especes: 13000, operateurs: {} },
      remarque: 'Recompté',
    });
    expect(c.ok && [c.valeur.numero, c.valeur.corrige, c.valeur.ecarts['Espèces']]).toEqual([
      'Z-0002',
      'Z-0001',
      -1000,
    ]);
    // The takings were written once, by the first close.
    expect(await lireTout('caisse_restaurant')).toHaveLength(1);
    expect((await lireZ('Z-0001'))?.compte.especes).toBe(14000);
    const encore = await cloture({ corrige: 'Z-0001', remarque: 'x' });
    expect(encore).toEqual({
      ok: false,
      message: 'Z-0001 est déjà corrigé par Z-0002 : corrigez ce dernier.',
    });
  });

  it('never reuses a number, and keeps closes to the owner and the manager', async () => {
    const z1 = await cloture({ date: '01/12/2026' });
    await baseLocale()
      .table('clotures')
      .add({ ...(z1.ok && z1.valeur), id: 'x', rang: 7, numero: 'Z-0007' });
    const r = await cloture({});
    expect(r.ok && r.valeur.numero).toBe('Z-0008');
    const refus = await executer(
      {
        type: 'cloture.valider',
        date: '15/12/2026',
        service: 'Journée',
        fond: 0,
        comptage: { especes: 0 },
        remarque: '',
      },
      { identifiant: 'moussa', role: 'operateur' },
    );
    expect(refus.ok).toBe(false);
  });

  it('travel in a backup: after a restore the day is still closed and numbering goes on', async () => {
    await poserLignes([ligne('a', 14000, 'Espèces')]);
    await cloture({ comptage: { especes: 14000, operateurs: {} } });
    const sauvegarde = await exporterSauvegarde({ nomOrganisme: 'Chez Awa' }, 'manioc-2026');
    await fermerBaseLocale({ supprimer: true });
    await ouvrirBaseLocale();
    const apercu = await ouvrirSauvegarde(sauvegarde.ok ? sauvegarde.valeur.texte : '', 'manioc-2026');
    expect(apercu.ok && (await restaurerSauvegarde(apercu.valeur.contenu, 'awa')).ok).toBe(true);
    expect((await lireZ('Z-0001'))?.compte.especes).toBe(14000);
    expect((await cloture({})).ok).toBe(false);
    const suivant = await cloture({ date: '15/12/2026' });
    expect(suivant.ok && suivant.valeur.numero).toBe('Z-0002');
  });

  it('refuse a backup whose closes are malformed, restoring nothing', async () => {
    const r = await restaurerSauvegarde(
      {
        application: 'x',
        exporte_le: '',
        structure: null,
        commandes_salle: [],
        clotures: [{ id: 'z', rang: 1, numero: 'Z-0009' }],
      },
      'awa',
    );
    expect(r.ok).toBe(false);
  });
});
