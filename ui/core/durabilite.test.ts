import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { fermerBaseLocale, ouvrirBaseLocale } from './base';
import { executerLocalement as executer, type Auteur, type Operation } from './operations';
import { completerStructure } from './structure';

// Every transaction the database opens, as IndexedDB itself is asked for it.
const ouvertes: { stores: string[]; mode: string; durability: string }[] = [];

beforeEach(async () => {
  ouvertes.length = 0;
  const original = IDBDatabase.prototype.transaction;
  vi.spyOn(IDBDatabase.prototype, 'transaction').mockImplementation(function (
    this: IDBDatabase,
    stores,
    mode,
    options,
  ) {
    ouvertes.push({
      stores: typeof stores === 'string' ? [stores] : [...stores],
      mode: mode ?? 'readonly',
      durability: options?.durability ?? 'default',
    });
    return original.call(this, stores, mode, options);
  });
  await ouvrirBaseLocale();
});
afterEach(async () => {
  vi.restoreAllMocks();
  await fermerBaseLocale({ supprimer: true });
});

const patron: Auteur = { identifiant: 'Patron', role: 'proprietaire' };
const structure = { ...completerStructure({}), nomOrganisme: 'Chez Awa' };
const plat = { id: 'p1', designation: 'Mafé', prix_vente: 3000, cout_revient: 1200 };
const proprietaire: Operation = {
  type: 'proprietaire.creer',
  compte: {
    id: 'c1',
    identifiant: 'Patron',
    nom_affiche: 'Patron',
    nom_complet: 'Patron',
    role: 'proprietaire',
    sel_hex: '00',
    pin_hash_hex: '11',
    actif: true,
    cree_le: '2026-12-01T10:00:00.000Z',
  },
  structure,
};
const creerProprietaire = () => executer(proprietaire, patron);

const cas: [string, Operation, () => Promise<unknown>][] = [
  ['the first start', proprietaire, async () => {}],
  ['a save', { type: 'fiche.enregistrer', table: 'carte_plats', valeurs: plat }, async () => {}],
  [
    'an import',
    { type: 'fiches.enregistrer', table: 'carte_plats', lignes: [plat, { ...plat, id: 'p2' }] },
    async () => {},
  ],
  [
    'a delete',
    { type: 'fiches.supprimer', table: 'carte_plats', ids: ['p1'] },
    () => executer({ type: 'fiche.enregistrer', table: 'carte_plats', valeurs: plat }, patron),
  ],
  ['the settings', { type: 'structure.enregistrer', structure }, async () => {}],
  ['samples', { type: 'exemples.generer' }, async () => {}],
  [
    "a phone's pulled change",
    {
      type: 'wifi.appliquer',
      mutation: {
        type: 'upsert',
        table: 'carte_plats',
        op_uuid: 'op-1',
        record: plat,
        utilisateur: 'Patron',
      },
    },
    creerProprietaire,
  ],
  [
    'a restore',
    {
      type: 'sauvegarde.restaurer',
      contenu: { application: 'x', exporte_le: '2026-12-01T10:00:00.000Z', carte_plats: [plat], structure },
    },
    async () => {},
  ],
];

it.each(cas)(
  '%s writes through transactions that the browser syncs to disk before they complete',
  async (_, op, avant) => {
    await avant();
    ouvertes.length = 0;
    const r = await executer(op, patron);
    expect(r.ok, JSON.stringify(r)).toBe(true);
    const ecritures = ouvertes.filter((t) => t.mode === 'readwrite');
    expect(ecritures.length).toBeGreaterThan(0);
    expect(ecritures.filter((t) => t.durability !== 'strict')).toEqual([]);
  },
);
