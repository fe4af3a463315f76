import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale, ecrireValeur, fermerBaseLocale, lireTout, lireValeur, ouvrirBaseLocale } from './base';
import { catalogueModules } from './catalogue';
import { genererExemples } from './exemples';
import { enregistrerFiche, type Fiche } from './fiches';
import { MESSAGE_FICHIER_INVALIDE, type ContenuSauvegarde } from './fichierSauvegarde';
import type { EntreeJournal } from './journal';
import { ecrireCopie, lireStoreComplet } from './listes/lectureListe';
import { exporterSauvegarde, ouvrirSauvegarde, restaurerSauvegarde } from './sauvegarde';
import { digestEnPanne, digestRetabli } from './empreinteEnPanne';

vi.mock('./empreinte', async (original) => (await import('./empreinteEnPanne')).empreinteAvecPanne(original));

beforeEach(async () => {
  await ouvrirBaseLocale();
});
afterEach(async () => {
  await fermerBaseLocale({ supprimer: true });
});

const PHRASE = 'manioc-2026';
const STRUCTURE = {
  nomOrganisme: 'Chez Awa',
  devise: 'FCFA',
  logoDataUrl: 'data:image/png;base64,iVBORw0KGgo=',
};

/** Every store a backup or a restore touches, as the database holds it. */
async function etat() {
  const stores = await Promise.all(
    catalogueModules.map(async (m) => [
      m.table,
      (await lireTout<Fiche>(m.table)).sort((a, b) => a.id.localeCompare(b.id)),
    ]),
  );
  const journal = (await lireTout<EntreeJournal>('journal')).sort((a, b) =>
    a.horodatage.localeCompare(b.horodatage),
  );
  return {
    stores: Object.fromEntries(stores),
    structure: await lireValeur('parametres', 'structure'),
    journal,
  };
}

async function remplir() {
  await ecrireValeur('parametres', 'structure', STRUCTURE);
  await genererExemples('awa');
  await enregistrerFiche('carte_plats', { designation: 'Poulet DG', prix_unitaire: 6000 }, 'awa');
  await enregistrerFiche('caisse_restaurant', { libelle_operation: 'Recette', montant: 125000 }, 'awa');
  await enregistrerFiche('stocks_vivres', { designation: 'Riz (formation)' }, 'awa', true);
}

async function exporter(): Promise<string> {
  const r = await exporterSauvegarde(STRUCTURE, PHRASE);
  if (!r.ok) throw new Error(r.message);
  return r.valeur.texte;
}

async function restaurerTexte(texte: string, phrase = PHRASE) {
  const apercu = await ouvrirSauvegarde(texte, phrase);
  if (!apercu.ok) return apercu;
  return restaurerSauvegarde(apercu.valeur.contenu, 'awa');
}

describe('backup and restore', () => {
  it('brings every record back, envelopes and settings images included, on a fresh database', async () => {
    await remplir();
    const avant = await etat();
    const texte = await exporter();
    const fichier = JSON.parse(texte);
    expect(Object.keys(fichier)).toEqual([
      'version',
      'algorithme',
      'kdf',
      'iterations',
      'sel',
      'iv',
      'compression',
      'donnees',
    ]);
    expect(fichier).toMatchObject({
      version: 2,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: 600000,
      compression: 'gzip',
    });
    expect([fichier.sel.length, fichier.iv.length]).toEqual([16, 12]);
    expect(texte).toContain('"sel": [\n    ');

    await fermerBaseLocale({ supprimer: true });
    await ouvrirBaseLocale();
    const apercu = await ouvrirSauvegarde(texte, PHRASE);
    expect(
      apercu.ok && [
        apercu.valeur.tables.length,
        apercu.valeur.fichesSauvegarde,
        apercu.valeur.fichesActuelles,
      ],
    ).toEqual([5, 19, 0]);
    const r = apercu.ok ? await restaurerSauvegarde(apercu.valeur.contenu, 'awa') : apercu;
    expect(r).toEqual({
      ok: true,
      valeur: { tablesRestaurees: 5, lignesRestaurees: 19, structure: STRUCTURE },
    });
    const apres = await etat();
    expect(apres.stores).toStrictEqual(avant.stores);
    expect(apres.structure).toStrictEqual(STRUCTURE);
    expect(apres.journal.map((e) => [e.action, e.cible, e.details])).toEqual([
      ['RESTAURATION_SAUVEGARDE', 'base_locale', 'tables=5;lignes=19'],
    ]);
  });

  it('restores a file sealed by hand with Web Crypto (version 1, 100 000 iterations, one module)', async () => {
    await remplir();
    const plats = [
      {
        id: 'p1',
        designation: 'Mafé',
        op_uuid: 'o1',
        version_enregistrement: 3,
        cree_le: '2026-11-28T08:00:00.000Z',
        modifie_le: '2026-11-28T09:00:00.000Z',
        est_exemple: false,
        est_formation: false,
      },
      {
        id: 'p2',
        designation: 'Attiéké poisson',
        op_uuid: 'o2',
        version_enregistrement: 1,
        cree_le: '2026-11-28T08:00:00.000Z',
        modifie_le: '2026-11-28T08:00:00.000Z',
        est_exemple: false,
        est_formation: false,
      },
    ];
    const contenu = {
      application: 'com.kalumo.sobalo',
      exporte_le: '2026-11-28T10:00:00.000Z',
      structure: { nomOrganisme: 'Maquis Brazza' },
      carte_plats: plats,
    };
    const sel = crypto.getRandomValues(new Uint8Array(16));
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(PHRASE), 'PBKDF2', false, [
      'deriveKey',
    ]);
    const cle = await crypto.subtle.deriveKey(
      { name: 'PBKDF2', salt: sel, iterations: 100000, hash: 'SHA-256' },
      base,
      { name: 'AES-GCM', length: 256 },
      false,
      ['encrypt'],
    );
    const donnees = new Uint8Array(
      await crypto.subtle.encrypt(
        { name: 'AES-GCM', iv },
        cle,
        new TextEncoder().encode(JSON.stringify(contenu)),
      ),
    );
    const fichier = {
      version: 1,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: 100000,
      sel: [...sel],
      iv: [...iv],
      donnees: [...donnees],
    };
    const avant = await etat();

    const r = await restaurerTexte(JSON.stringify(fichier, null, 2));
    expect(r).toEqual({
      ok: true,
      valeur: { tablesRestaurees: 1, lignesRestaurees: 2, structure: { nomOrganisme: 'Maquis Brazza' } },
    });
    const apres = await etat();
    // The computed margin is worked out again from the restored values.
    expect(apres.stores.carte_plats).toStrictEqual(plats.map((p) => ({ ...p, marge_unitaire: 0 })));
    for (const m of catalogueModules.slice(1))
      expect(apres.stores[m.table]).toStrictEqual(avant.stores[m.table]);
    expect(apres.journal.at(-1)).toMatchObject({
      action: 'RESTAURATION_SAUVEGARDE',
      utilisateur: 'awa',
      details: 'tables=1;lignes=2',
    });
  });

  it('refuses a wrong passphrase and damaged files with one message, changing nothing', async () => {
    await remplir();
    const texte = await exporter();
    const fichier = JSON.parse(texte);
    const octets = Uint8Array.from(atob(fichier.donnees), (c) => c.charCodeAt(0));
    octets[octets.length >> 1]! ^= 0x01;
    const altere = JSON.stringify({ ...fichier, donnees: btoa(String.fromCharCode(...octets)) });
    const avant = await etat();
    const cas: [string, string, string?][] = [
      ['wrong passphrase', texte, 'manioc-2025'],
      ['one altered byte', altere],
      ['truncated file', texte.slice(0, Math.floor(texte.length * 0.8))],
      ['truncated data', JSON.stringify({ ...fichier, donnees: fichier.donnees.slice(0, -8) })],
      ['not JSON', 'PK\u0003\u0004 ceci est une archive'],
      ['JSON that is not a backup', '{"nom":"liste de courses","articles":[1,2,3]}'],
      ['iterations out of bounds', JSON.stringify({ ...fichier, iterations: 1e12 })],
      ['unknown compression', JSON.stringify({ ...fichier, compression: 'zstd' })],
    ];
    for (const [, t, phrase] of cas) {
      expect(await restaurerTexte(t, phrase)).toEqual({ ok: false, message: MESSAGE_FICHIER_INVALIDE });
    }
    expect(await etat()).toStrictEqual(avant);
  });

  it('changes nothing when a write fails half-way, or when a record does not fit its fields', async () => {
    await remplir();
    const avant = await etat();
    const contenu: ContenuSauvegarde = {
      application: 'com.kalumo.sobalo',
      exporte_le: '2026-11-28T10:00:00.000Z',
      structure: { nomOrganisme: 'Autre' },
      carte_plats: [],
      commandes_salle: [{ id: 'c1', numero_addition: 'ADD-1' }],
      stocks_vivres: [{ id: 's1', designation: 'Riz' }],
    };
    // The journal entry, written after every store was replaced, fails.
    digestEnPanne();
    const r = await restaurerSauvegarde(contenu, 'awa');
    digestRetabli();
    expect(r.ok).toBe(false);
    expect(!r.ok && r.message).toMatch(/^Échec de la restauration : aucune donnée n'a été modifiée\./);
    expect(await etat()).toStrictEqual(avant);

    const abimee = { ...contenu, stocks_vivres: [{ id: 's1', designation: 'Riz', quantite_stock: '12' }] };
    expect(await restaurerSauvegarde(abimee, 'awa')).toEqual({
      ok: false,
      message:
        'Sauvegarde refusée (Stocks vivres frais, épices et boissons, fiche s1) : Fiche refusée : « Stock actuel » : un nombre entier positif est attendu.',
    });
    expect(await etat()).toStrictEqual(avant);
  });

  it('makes each store hold exactly the file over present records, whatever differs', async () => {
    const enveloppe = {
      version_enregistrement: 1,
      cree_le: '',
      modifie_le: '',
      est_exemple: false,
      est_formation: false,
    };
    const plat = (id: string, valeurs: Record<string, unknown>) => ({
      id,
      op_uuid: `o-${id}`,
      ...enveloppe,
      ...valeurs,
    });
    // What the store holds before, and what the file holds for the same ids.
    const cas: [Record<string, unknown> | null, Record<string, unknown> | null][] = [
      [{ designation: 'Alloco' }, { designation: 'Alloco' }],
      [{ designation: 'Bissap' }, { designation: 'Bissap glacé' }],
      [{ designation: 'Mafé', observations: 'ancienne' }, { designation: 'Mafé' }],
      [{ designation: 'Yassa' }, { designation: 'Yassa', observations: 'nouvelle' }],
      [
        { designation: 'Riz', prix_unitaire: 0 },
        { designation: 'Riz', prix_unitaire: -0 },
      ],
      [
        { designation: 'Attiéké', extra: '12' },
        { designation: 'Attiéké', extra: 12 },
      ],
      [{ designation: 'Dibi' }, null],
      [null, { designation: 'Thiéboudienne' }],
    ];
    const present = cas.flatMap(([avant], i) => (avant ? [plat(`p${i}`, avant)] : []));
    await baseLocale().table('carte_plats').bulkPut(present);
    const fichier = cas.flatMap(([, apres], i) => (apres ? [plat(`p${i}`, apres)] : []));
    const contenu: ContenuSauvegarde = {
      application: '',
      exporte_le: '',
      structure: null,
      carte_plats: fichier,
    };
    const r = await restaurerSauvegarde(contenu, 'awa');
    expect(r.ok ? '' : r.message).toBe('');
    const stockees = (await lireTout<Fiche>('carte_plats')).sort((a, b) => a.id.localeCompare(b.id));
    // The file's records as checked, their computed fields worked out again.
    expect(stockees).toStrictEqual(contenu.carte_plats);
    expect(stockees.map((f) => f.id)).toEqual(['p0', 'p1', 'p2', 'p3', 'p4', 'p5', 'p7']);
    expect(Object.is(stockees.find((f) => f.id === 'p4')!.prix_unitaire, -0)).toBe(true);
  });

  it('leaves no pre-restore record in the list copies', async () => {
    const fiches = Array.from({ length: 30 }, (_, i) => ({
      id: `f${i}`,
      op_uuid: `o${i}`,
      version_enregistrement: 1,
      cree_le: '',
      modifie_le: '',
      est_exemple: false,
      est_formation: false,
    }));
    const contenuAvant: ContenuSauvegarde = {
      application: '',
      exporte_le: '',
      structure: null,
      commandes_salle: fiches,
    };
    await restaurerSauvegarde(contenuAvant, 'awa');
    const lecture = await lireStoreComplet('commandes_salle');
    expect(await ecrireCopie('commandes_salle', lecture.fiches, lecture.sequence)).toBe(true);
    expect((await lireStoreComplet('commandes_salle')).ecart).toBe(0);

    const restaurees = fiches.slice(0, 2).map((f) => ({ ...f, version_enregistrement: 7 }));
    await restaurerSauvegarde({ ...contenuAvant, commandes_salle: restaurees }, 'awa');
    const relue = await lireStoreComplet('commandes_salle');
    expect(relue.fiches).toStrictEqual(restaurees.map((f) => ({ ...f, montant_total: 0, reste_a_payer: 0 })));
  });
});
