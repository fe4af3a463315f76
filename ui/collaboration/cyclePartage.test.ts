import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Compte } from '../core/roles';
import { ecrireUn, fermerBaseLocale, lireTout, lireUn, ouvrirBaseLocale } from '../core/base';
import { enregistrerFiche, type Fiche } from '../core/fiches';
import type { EntreeJournal } from '../core/journal';
import { creerCyclePartage, type EcouteCycle } from './cyclePartage';

/** The host's Wi-Fi commands as the cycle uses them: a queue of pulls and the snapshots received. */
function hote() {
  const tirages: unknown[] = [];
  const publies: string[] = [];
  const invoke = async (commande: string, args: Record<string, unknown>) => {
    if (commande === 'tirer_mutations_wifi')
      return JSON.stringify(
        tirages.shift() ?? {
          mutations: [],
          comptes_maj: null,
          invitations_maj: null,
          sessions: [],
          revision: 1,
        },
      );
    if (commande === 'maj_snapshot_wifi') {
      publies.push(String(args.snapshotJson));
      return JSON.stringify({ ok: true, revision: publies.length + 1 });
    }
    throw new Error(`commande inattendue ${commande}`);
  };
  (globalThis as { kalumoHote?: unknown }).kalumoHote = { core: { invoke } };
  return { tirages, publies };
}

const ecoute = (): EcouteCycle & { comptesRecus: number } => {
  const e = {
    comptesRecus: 0,
    onFichesAppliquees: () => undefined,
    onComptesRecus: async () => void (e.comptesRecus += 1),
    onInvitationsRecues: () => undefined,
    onEtat: () => undefined,
    onAbandons: () => undefined,
  };
  return e;
};

const proprietaire = () => ({ identifiant: 'patron', role: 'proprietaire' });

const compte = (identifiant: string, role: string, autres: Partial<Compte> = {}): Compte => ({
  id: `id-${identifiant}`,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: identifiant,
  role,
  sel_hex: 'aa',
  pin_hash_hex: 'bb',
  actif: true,
  cree_le: '2026-12-13T10:00:00.000Z',
  ...autres,
});

const journal = async () =>
  (await lireTout<EntreeJournal>('journal')).sort((a, b) => a.horodatage.localeCompare(b.horodatage));

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  delete (globalThis as { kalumoHote?: unknown }).kalumoHote;
  await fermerBaseLocale({ supprimer: true });
});

describe('the sharing cycle', () => {
  it('saves pulled changes under the collaborator with its own rights, refuses other stores, publishes once', async () => {
    const h = hote();
    await ecrireUn('comptes', compte('awa', 'gestionnaire'));
    await ecrireUn('comptes', compte('ines', 'lecteur'));
    let fiche: Fiche = await enregistrerFiche(
      'commandes_salle',
      { numero_table: 'T1', prix_unitaire: 1000 },
      'patron',
    );
    for (let i = 0; i < 3; i += 1)
      fiche = await enregistrerFiche('commandes_salle', { ...fiche, op_uuid: '' }, 'patron');
    expect(fiche.version_enregistrement).toBe(4);
    h.tirages.push({
      mutations: [
        // The server stored it as version 9: the main device's own count wins.
        {
          type: 'upsert',
          table: 'commandes_salle',
          op_uuid: 'op-awa',
          utilisateur: 'awa',
          record: { ...fiche, prix_unitaire: 1200, version_enregistrement: 9 },
        },
        {
          type: 'upsert',
          table: 'comptes',
          op_uuid: 'op-x',
          utilisateur: 'awa',
          record: { id: 'pirate', role: 'proprietaire' },
        },
        // A reader's change that reached the server is still refused here.
        { type: 'delete', table: 'commandes_salle', op_uuid: 'op-i', utilisateur: 'ines', id: fiche.id },
      ],
      comptes_maj: null,
      invitations_maj: null,
      sessions: [],
      revision: 7,
    });
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    await cycle.executer();

    const stockee = await lireUn<Fiche>('commandes_salle', fiche.id);
    expect(stockee).toMatchObject({ prix_unitaire: 1200, version_enregistrement: 5, op_uuid: 'op-awa' });
    expect(await lireUn('comptes', 'pirate')).toBeUndefined();
    const entrees = (await journal()).slice(-3);
    expect(entrees.map((e) => [e.action, e.utilisateur, e.cible, e.details])).toEqual([
      ['MODIFICATION', 'awa', `commandes_salle:${fiche.id}`, 'version=5'],
      ['MUTATION_WIFI_REFUSEE', 'awa', 'comptes:pirate', 'Table non partagée : « comptes ».'],
      [
        'MUTATION_WIFI_REFUSEE',
        'ines',
        `commandes_salle:${fiche.id}`,
        "Votre rôle ne permet pas la suppression d'enregistrements.",
      ],
    ]);
    expect(await lireUn('meta', 'mutations_wifi_retenues')).toEqual({
      cle: 'mutations_wifi_retenues',
      valeur: [],
    });
    expect(h.publies).toHaveLength(1);
    expect(JSON.parse(h.publies[0]!).tables.commandes_salle[0].prix_unitaire).toBe(1200);

    // Nothing changed since: the next cycles publish nothing; a local save is published.
    await cycle.executer();
    await cycle.executer();
    expect(h.publies).toHaveLength(1);
    await enregistrerFiche('commandes_salle', { numero_table: 'T2' }, 'patron');
    await cycle.executer();
    expect(h.publies).toHaveLength(2);
  });

  it('takes only the new secrets of an account that finished its first access on a phone', async () => {
    const h = hote();
    const awa = compte('awa', 'operateur', {
      id: 'c1',
      nom_complet: 'Awa',
      mot_de_passe_hash_hex: 'cc',
      actif: false,
      premier_acces: true,
    });
    await ecrireUn('comptes', awa);
    // The owner's account is never changed from outside, even with well-formed secrets.
    await ecrireUn('comptes', compte('patron', 'proprietaire', { premier_acces: true }));
    h.tirages.push({
      mutations: [],
      comptes_maj: [
        { ...compte('patron', 'proprietaire'), sel_hex: 'ee', premier_acces: false },
        {
          ...awa,
          sel_hex: '11',
          pin_hash_hex: '22',
          mot_de_passe_hash_hex: '33',
          premier_acces: false,
          role: 'proprietaire',
          actif: true,
        },
      ],
      invitations_maj: null,
      sessions: [],
      revision: 3,
    });
    const e = ecoute();
    await creerCyclePartage(e, proprietaire).executer();
    expect(await lireUn('comptes', 'id-patron')).toMatchObject({ sel_hex: 'aa' });
    expect(await lireUn('comptes', 'c1')).toEqual({
      ...awa,
      sel_hex: '11',
      pin_hash_hex: '22',
      mot_de_passe_hash_hex: '33',
      premier_acces: false,
    });
    expect(e.comptesRecus).toBe(1);
    expect((await journal()).map((j) => [j.action, j.utilisateur])).toEqual([['PREMIER_ACCES_WIFI', 'awa']]);
  });
});
