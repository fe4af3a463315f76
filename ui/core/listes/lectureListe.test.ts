import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  baseLocale,
  ecrireTous,
  effacerTous,
  fermerBaseLocale,
  lireTout,
  lireValeur,
  ouvrirBaseLocale,
} from '../base';
import {
  cleGroupe,
  cleSuivi,
  decoderPartie,
  encoderPartie,
  FICHES_PAR_PARTIE,
  PARTIES_PAR_LOT,
  type EtatSuivi,
} from './copieListe';
import { enregistrerFiche, supprimerFiches, type Fiche } from '../fiches';
import { ecrireCopie, lireStoreComplet, PREMIERES_FICHES } from './lectureListe';
import { ordreChargement } from './liste';

describe('packed parts', () => {
  it('give back the records as they were, property order, nulls and nested values included', () => {
    const fiches = [
      { id: 'a', prix: 1500, note: null, statut: 'Servi & Encaissé', vrai: true },
      { id: 'b', lignes: [{ plat: 'Yassa', q: 2 }], texte: 'guillemets " ; et\nligne — é 🍲 \\u2014' },
      { prix: 0, id: 'c' },
      { id: 'd', prix: 2, note: 'x', statut: '', vrai: false },
    ];
    const texte = encoderPartie(fiches);
    expect([...texte!].every((c) => c.charCodeAt(0) <= 0xff)).toBe(true);
    const relues = decoderPartie(texte!);
    expect(relues).toEqual(fiches);
    expect(relues.map((f) => Object.keys(f))).toEqual(fiches.map((f) => Object.keys(f)));
    expect('note' in relues[2]!).toBe(false);
  });

  it.each([
    ['an undefined value', { id: 'a', x: undefined }],
    ['a number that is not finite', { id: 'a', x: Number.NaN }],
  ])('are refused for %s', (_, fiche) => {
    expect(encoderPartie([fiche])).toBeNull();
  });
});

const T = 'commandes_salle';
const parId = (fiches: readonly Fiche[]) => [...fiches].sort((a, b) => a.id.localeCompare(b.id));

function generer(n: number, depart = 0): Fiche[] {
  return Array.from({ length: n }, (_, k) => {
    const i = depart + k;
    const instant = new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString();
    return {
      id: `id-${String(i).padStart(5, '0')}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: instant,
      modifie_le: instant,
      est_exemple: false,
      est_formation: i % 7 === 0,
      numero_table: `Table ${i % 40}`,
      quantite: 1 + (i % 5),
    };
  });
}

const parties = () =>
  baseLocale().table('meta').where('cle').startsWith(`copie_liste:${T}:`).primaryKeys() as Promise<string[]>;

/** What the store holds, read the slow way, compared with what the list read gives. */
async function verifierLecture(ecartAttendu: number | null): Promise<void> {
  const lecture = await lireStoreComplet(T);
  expect(lecture.ecart).toBe(ecartAttendu);
  expect(parId(lecture.fiches)).toEqual(parId(await lireTout<Fiche>(T)));
}

describe('reading a store through its copy', () => {
  beforeEach(async () => {
    await ouvrirBaseLocale();
    await ecrireTous(T, generer(300));
  });
  afterEach(async () => {
    await fermerBaseLocale({ supprimer: true });
  });

  it('follows every kind of write made after the copy', async () => {
    await verifierLecture(null);
    const premiere = await lireStoreComplet(T);
    expect(await ecrireCopie(T, premiere.fiches, premiere.sequence)).toBe(true);
    await verifierLecture(0);

    await enregistrerFiche(T, { id: premiere.fiches[3]!.id, numero_table: 'Table modifiée' }, 'awa');
    await enregistrerFiche(T, { numero_table: 'Nouvelle addition', quantite: 2 }, 'awa');
    await enregistrerFiche(T, { numero_table: 'En formation' }, 'awa', true);
    await supprimerFiches(T, [premiere.fiches[10]!.id, premiere.fiches[11]!.id], 'awa');
    await ecrireTous(T, generer(5, 1000));
    await effacerTous(T, [premiere.fiches[20]!.id]);
    await verifierLecture(3 + 2 + 5 + 1);
  });

  it('notes writes started together in one transaction', async () => {
    const lecture = await lireStoreComplet(T);
    await ecrireCopie(T, lecture.fiches, lecture.sequence);
    const table = baseLocale().table(T);
    await baseLocale().transaction('rw', T, () =>
      Promise.all([
        table.bulkPut(generer(3, 2000)),
        table.bulkPut(generer(2, 3000)),
        table.delete('id-00007'),
      ]),
    );
    await verifierLecture(6);
  });

  it('is read again whole, and exactly, once another tab noted writes this page had not seen', async () => {
    const lecture = await lireStoreComplet(T);
    await ecrireCopie(T, lecture.fiches, lecture.sequence);
    await enregistrerFiche(T, { id: lecture.fiches[0]!.id, quantite: 42 }, 'awa');
    // Another tab's two writes, through its own connection: this page does not hear of them.
    const autre = await new Promise<IDBDatabase>((ok, ko) => {
      const requete = indexedDB.open(baseLocale().name);
      requete.onsuccess = () => ok(requete.result);
      requete.onerror = () => ko(requete.error);
    });
    const etat = (await lireValeur('meta', cleSuivi(T))) as EtatSuivi;
    const ecrites = generer(2, 7000);
    await new Promise((ok, ko) => {
      const t = autre.transaction([T, 'meta'], 'readwrite');
      ecrites.forEach((f, i) => {
        t.objectStore(T).put(f);
        t.objectStore('meta').put({ cle: cleGroupe(T, etat.n + 1 + i), valeur: [f.id] });
      });
      t.objectStore('meta').put({ cle: cleSuivi(T), valeur: { ...etat, n: etat.n + 2 } });
      t.oncomplete = ok;
      t.onerror = () => ko(t.error);
    });
    autre.close();
    await enregistrerFiche(T, { id: lecture.fiches[1]!.id, quantite: 43 }, 'awa');
    await enregistrerFiche(T, { numero_table: 'Nouvelle addition' }, 'awa');
    // This page's next note, guessed from what it knew, may have taken the other tab's place: the
    // copy can no longer be trusted, and the store is read whole.
    await verifierLecture(null);
    expect(((await lireValeur('meta', cleSuivi(T))) as EtatSuivi).n).toBe(etat.n + 4);
    const relue = await lireStoreComplet(T);
    expect(await ecrireCopie(T, relue.fiches, relue.sequence)).toBe(true);
    await enregistrerFiche(T, { numero_table: 'Après la copie' }, 'awa');
    await verifierLecture(1);
  });

  it('stays exact when the copy is written from a read that writes have since overtaken', async () => {
    const lecture = await lireStoreComplet(T);
    await enregistrerFiche(T, { id: lecture.fiches[0]!.id, quantite: 99 }, 'awa');
    await supprimerFiches(T, [lecture.fiches[1]!.id], 'awa');
    expect(await ecrireCopie(T, lecture.fiches, lecture.sequence)).toBe(true);
    await verifierLecture(2);

    // An older read never replaces a newer copy.
    const recente = await lireStoreComplet(T);
    expect(await ecrireCopie(T, recente.fiches, recente.sequence)).toBe(true);
    expect(await ecrireCopie(T, lecture.fiches, lecture.sequence)).toBe(false);
    await verifierLecture(0);
    // Only the parts of the store's copy are left.
    const entete = (await lireValeur('meta', `copie_liste:${T}`)) as { marque: string; parties: number };
    const restantes = await parties();
    expect(restantes).toHaveLength(entete.parties);
    expect(restantes.every((c) => c.includes(entete.marque))).toBe(true);
  });

  it('is read record by record when a part of it has gone', async () => {
    const lecture = await lireStoreComplet(T);
    await ecrireCopie(T, lecture.fiches, lecture.sequence);
    await baseLocale()
      .table('meta')
      .bulkDelete(await parties());
    await verifierLecture(null);
  });

  it('is given up after a write that cannot be followed record by record', async () => {
    const lecture = await lireStoreComplet(T);
    await ecrireCopie(T, lecture.fiches, lecture.sequence);
    await baseLocale().table(T).clear();
    await ecrireTous(T, generer(4, 5000));
    await verifierLecture(null);
    // A copy from before the clear can no longer be written either.
    expect(await ecrireCopie(T, lecture.fiches, lecture.sequence)).toBe(false);
  });

  it('hands the newest records first, then every record, read directly or through the copy', async () => {
    // Enough records for several direct reads and several batches of the copy.
    await ecrireTous(T, generer(5300, 300));
    const ids = (fiches: readonly Fiche[]) => fiches.map((f) => f.id);
    const toutes = ordreChargement(await lireTout<Fiche>(T));
    const vues: Fiche[][] = [];
    const directe = await lireStoreComplet(T, (f) => vues.push(f));
    expect(parId(directe.fiches)).toEqual(parId(toutes));
    expect(vues).toHaveLength(1);
    expect(ids(parId(vues[0]!))).toEqual(ids(parId(toutes.slice(0, PREMIERES_FICHES))));

    expect(await ecrireCopie(T, toutes, directe.sequence)).toBe(true);
    vues.length = 0;
    await verifierLecture(0);
    await lireStoreComplet(T, (f) => vues.push(f));
    expect(vues.map(ids)).toEqual([ids(toutes.slice(0, FICHES_PAR_PARTIE * PARTIES_PAR_LOT))]);
  }, 60_000);
});
