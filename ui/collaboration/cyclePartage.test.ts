import 'fake-indexeddb/auto';
import { gunzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Compte } from '../core/roles';
import { baseLocale, ecrireUn, fermerBaseLocale, lireTout, lireUn, ouvrirBaseLocale } from '../core/base';
import { enregistrerFiche, type Fiche } from '../core/fiches';
import type { EntreeJournal } from '../core/journal';
import { executerLocalement } from '../core/operations';
import { completerStructure } from '../core/structure';
import { catalogueModules } from '../core/catalogue';
import { creerCyclePartage, type EcouteCycle } from './cyclePartage';
import { tablesPartagees } from './partage';
import type { Conflit } from './fusion';

interface Publication {
  commande: 'complet' | 'changements';
  corps: Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
}

/**
 * The host's Wi-Fi commands as the cycle uses them: a queue of pulls, and the publications taken.
 * Like the host, it refuses changes that do not build on the last publication it took.
 */
function hote() {
  const tirages: unknown[] = [];
  const publies: Publication[] = [];
  const etat = { derniere: 0 };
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
      const corps = JSON.parse(gunzipSync(Buffer.from(String(args.snapshotGzip), 'base64')).toString());
      publies.push({ commande: 'complet', corps });
      etat.derniere = corps.publication ?? 0;
      return JSON.stringify({ ok: true, revision: publies.length + 1 });
    }
    if (commande === 'publier_changements_wifi') {
      const corps = JSON.parse(String(args.changementsJson));
      if (corps.apres !== etat.derniere)
        throw new Error('Publication hors séquence : un instantané complet est nécessaire.');
      publies.push({ commande: 'changements', corps });
      etat.derniere = corps.publication;
      return JSON.stringify({ ok: true, revision: publies.length + 1 });
    }
    throw new Error(`commande inattendue ${commande}`);
  };
  (globalThis as { kalumoHote?: unknown }).kalumoHote = { core: { invoke } };
  return { tirages, publies, etat };
}

const ecoute = (): EcouteCycle & { comptesRecus: number } => {
  const e = {
    comptesRecus: 0,
    onFichesAppliquees: () => undefined,
    onComptesRecus: async () => void (e.comptesRecus += 1),
    onInvitationsRecues: () => undefined,
    onEtat: () => undefined,
    onAbandons: () => undefined,
    onConflits: () => undefined,
  };
  return e;
};

const patron = { identifiant: 'patron', role: 'proprietaire' };
const proprietaire = () => patron;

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
    expect(h.publies[0]!.corps.tables.commandes_salle[0].prix_unitaire).toBe(1200);
  });

  it("hands the owner a phone's change made from a version older than the main device's, unwritten", async () => {
    const h = hote();
    await ecrireUn('comptes', compte('awa', 'operateur'));
    const v1 = await enregistrerFiche('commandes_salle', { numero_table: 'T1', montant_verse: 0 }, 'patron');
    // The owner saved here after the last publication; the phone still worked from version 1.
    await enregistrerFiche(
      'commandes_salle',
      { ...v1, op_uuid: '', observations: 'Client fidèle' },
      'patron',
    );
    const mutation = {
      type: 'upsert',
      table: 'commandes_salle',
      op_uuid: 'op-awa',
      utilisateur: 'awa',
      record: { ...v1, montant_verse: 10000, version_enregistrement: 2 },
    };
    h.tirages.push({
      mutations: [mutation],
      comptes_maj: null,
      invitations_maj: null,
      sessions: [],
      revision: 2,
    });
    const recus: Conflit[] = [];
    await creerCyclePartage({ ...ecoute(), onConflits: (l) => recus.push(...l) }, proprietaire).executer();

    expect(recus.map((c) => [c.id, c.local.observations, c.distant.montant_verse])).toEqual([
      [v1.id, 'Client fidèle', 10000],
    ]);
    expect(await lireUn('commandes_salle', v1.id)).toMatchObject({
      version_enregistrement: 2,
      montant_verse: 0,
    });
    expect(await lireUn('meta', 'mutations_wifi_retenues')).toEqual({
      cle: 'mutations_wifi_retenues',
      valeur: [],
    });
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

  it('publishes everything first, then only what changed: an upsert, a delete, a record edited twice once', async () => {
    const h = hote();
    const a = await enregistrerFiche('commandes_salle', { numero_table: 'T1' }, 'patron');
    const b = await enregistrerFiche('commandes_salle', { numero_table: 'T2' }, 'patron');
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    await cycle.executer();
    expect(h.publies.map((p) => p.commande)).toEqual(['complet']);
    expect(h.publies[0]!.corps).toMatchObject({ publication: 1, tombstones: [] });
    expect(h.publies[0]!.corps.tables.commandes_salle).toHaveLength(2);

    // Idle cycles send nothing.
    await cycle.executer();
    await cycle.executer();
    expect(h.publies).toHaveLength(1);

    const c = await enregistrerFiche('commandes_salle', { numero_table: 'T3' }, 'patron');
    await enregistrerFiche('commandes_salle', { ...a, op_uuid: '', prix_unitaire: 500 }, 'patron');
    await enregistrerFiche('commandes_salle', { ...a, op_uuid: '', prix_unitaire: 700 }, 'patron');
    await cycle.executer();
    const delta = h.publies[1]!;
    expect(delta.commande).toBe('changements');
    expect(delta.corps).toMatchObject({ apres: 1, publication: 2 });
    expect(Object.keys(delta.corps)).toEqual(['apres', 'publication', 'changements']);
    const maj = delta.corps.changements.commandes_salle.maj as Fiche[];
    expect(maj.map((f) => [f.id, f.prix_unitaire ?? null, f.version_enregistrement])).toEqual([
      [c.id, null, 1],
      [a.id, 700, 3],
    ]);
    expect(delta.corps.changements.commandes_salle.suppr).toEqual([]);

    await executerLocalement({ type: 'fiches.supprimer', table: 'commandes_salle', ids: [b.id] }, patron);
    await executerLocalement(
      { type: 'structure.enregistrer', structure: { ...completerStructure({}), nomOrganisme: 'Chez Awa' } },
      patron,
    );
    await cycle.executer();
    const suppression = h.publies[2]!.corps;
    expect(suppression).toMatchObject({
      apres: 2,
      publication: 3,
      changements: { commandes_salle: { maj: [], suppr: [b.id] } },
      structure: { nomOrganisme: 'Chez Awa' },
      tombstones: [{ table: 'commandes_salle', id: b.id }],
    });
    // Accounts and invitations did not change: they are not sent again.
    expect(suppression.comptes).toBeUndefined();
    expect(suppression.invitations).toBeUndefined();
  });

  it("publishes the stock movement of a phone's purchase with it, and refuses a movement sent by a phone", async () => {
    const h = hote();
    await ecrireUn('comptes', compte('awa', 'gestionnaire'));
    const riz = await enregistrerFiche(
      'stocks_vivres',
      { code_stock: 'STO-RIZ', designation: 'Riz brisé', quantite_stock: 10, prix_unitaire: 500 },
      'patron',
    );
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    await cycle.executer();
    expect(h.publies[0]!.corps.tables.mouvements_stock).toMatchObject([
      { stock_id: riz.id, cause: 'correction', quantite: 10 },
    ]);

    const mouvement = { stock_id: riz.id, cause: 'inventaire', quantite: 500, source: 'inventaire:x' };
    h.tirages.push({
      mutations: [
        {
          type: 'upsert',
          table: 'achats_marche',
          op_uuid: 'op-achat',
          utilisateur: 'awa',
          record: { id: 'achat-1', code_stock: 'STO-RIZ', quantite: 5, prix_unitaire: 500, statut: 'Payé' },
        },
        {
          type: 'upsert',
          table: 'mouvements_stock',
          op_uuid: 'op-pirate',
          utilisateur: 'awa',
          record: { id: 'pirate', ...mouvement, cree_le: '2026-12-13T10:00:00.000Z', auteur: 'awa' },
        },
      ],
      comptes_maj: null,
      invitations_maj: null,
      sessions: [],
      revision: 3,
    });
    await cycle.executer();
    const { changements } = h.publies[1]!.corps;
    expect(changements.achats_marche.maj.map((f: Fiche) => f.id)).toEqual(['achat-1']);
    expect(changements.mouvements_stock).toMatchObject({
      maj: [
        { stock_id: riz.id, cause: 'achat', quantite: 5, source: 'achats_marche:achat-1', auteur: 'awa' },
      ],
      suppr: [],
    });
    expect(await lireUn('mouvements_stock', 'pirate')).toBeUndefined();
    expect((await lireUn<Fiche>('stocks_vivres', riz.id))!.quantite_stock).toBe(15);
    // A sync package keeps its five module stores: the movements travel only to the phones.
    expect(Object.keys(await tablesPartagees())).toEqual(catalogueModules.map((m) => m.table));
  });

  it('publishes a change saved while a cycle is under way before the call that follows it resolves', async () => {
    const h = hote();
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    const premier = cycle.executer();
    const a = await enregistrerFiche('commandes_salle', { numero_table: 'T1' }, 'patron');
    await cycle.executer(true);
    const publiees = h.publies.flatMap((p) =>
      p.commande === 'complet' ? p.corps.tables.commandes_salle : p.corps.changements.commandes_salle.maj,
    ) as Fiche[];
    expect(publiees.map((f) => f.id)).toContain(a.id);
    await premier;
    // The periodic cycle skips a turn while one is under way, and asks for nothing after it.
    const enCours = cycle.executer();
    await cycle.executerSiLibre();
    await enCours;
    expect(h.publies.length).toBeLessThanOrEqual(2);
  });

  it('publishes without pulling when a worker checks for the pulls', async () => {
    const h = hote();
    await ecrireUn('comptes', compte('awa', 'gestionnaire'));
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    await cycle.executer();
    // The periodic cycle without its pull: a queued change stays with the host, a local write goes.
    h.tirages.push({
      mutations: [{ type: 'upsert', table: 'commandes_salle', op_uuid: 'op-x', record: { id: 'x' } }],
    });
    await enregistrerFiche('commandes_salle', { numero_table: 'T5' }, 'patron');
    await cycle.executerSiLibre(false);
    expect(h.tirages).toHaveLength(1);
    expect(h.publies.at(-1)!.corps.changements.commandes_salle.maj[0].numero_table).toBe('T5');
  });

  it('publishes everything again when the host refuses the changes (restarted, a publication lost)', async () => {
    const h = hote();
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    await cycle.executer();
    h.etat.derniere = 0;
    const a = await enregistrerFiche('commandes_salle', { numero_table: 'T1' }, 'patron');
    await cycle.executer();
    expect(h.publies.map((p) => p.commande)).toEqual(['complet', 'complet']);
    expect(h.publies[1]!.corps.publication).toBeGreaterThan(1);
    expect(h.publies[1]!.corps.tables.commandes_salle.map((f: Fiche) => f.id)).toEqual([a.id]);

    // Back in sequence: the next change goes alone.
    await enregistrerFiche('commandes_salle', { ...a, op_uuid: '', numero_table: 'T9' }, 'patron');
    await cycle.executer();
    expect(h.publies.map((p) => p.commande)).toEqual(['complet', 'complet', 'changements']);
    expect(h.publies[2]!.corps.changements.commandes_salle.maj[0].numero_table).toBe('T9');
  });

  it('publishes everything when a write too large to note made the changes unknown', async () => {
    const h = hote();
    const cycle = creerCyclePartage(ecoute(), proprietaire);
    await cycle.executer();
    // A restore clears the stores: the notes cannot say what went.
    await baseLocale().table('carte_plats').clear();
    await enregistrerFiche('carte_plats', { designation: 'Mafé' }, 'patron');
    await cycle.executer();
    expect(h.publies.map((p) => p.commande)).toEqual(['complet', 'complet']);
  });
});
