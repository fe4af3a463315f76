import { describe, expect, it } from 'vitest';
import {
  appliquerFile,
  CLE_FILE_HORS_LIGNE,
  lireFile,
  mettreEnFile,
  viderFile,
  type OperationEnAttente,
  type ReponseMutation,
  type Stockage,
} from './fileAttente';

/** A local storage like the browser's: text values, shared by whoever holds it (a reloaded page). */
function stockage(initial: Record<string, string> = {}): Stockage & { valeurs: Map<string, string> } {
  const valeurs = new Map(Object.entries(initial));
  return { valeurs, getItem: (c) => valeurs.get(c) ?? null, setItem: (c, v) => void valeurs.set(c, v) };
}

const facture = (id: string, total: number): OperationEnAttente => ({
  op_uuid: `op-${id}-${total}`,
  type: 'upsert',
  table: 'commandes_salle',
  record: { id, table_client: `T${id}`, total_ttc: total, version_enregistrement: 1 },
  base_version: 0,
  cree_le: '2026-12-13T19:00:00.000Z',
});
const suppression = (id: string): OperationEnAttente => ({
  op_uuid: `del-${id}`,
  type: 'delete',
  table: 'commandes_salle',
  id,
  cree_le: '2026-12-13T19:00:00.000Z',
});

describe('offline queue', () => {
  it('is kept in local storage: a reloaded page finds it, in order, without duplicates', () => {
    const s = stockage();
    mettreEnFile(s, facture('a', 1000));
    mettreEnFile(s, facture('b', 2000));
    expect(mettreEnFile(s, facture('a', 1000))).toBe(2);
    const rechargee = stockage(Object.fromEntries(s.valeurs));
    expect(lireFile(rechargee).map((o) => o.op_uuid)).toEqual(['op-b-2000', 'op-a-1000']);
  });

  it('reads broken or hostile storage as an empty queue, and drops entries for other stores', () => {
    expect(lireFile(stockage({ [CLE_FILE_HORS_LIGNE]: '{pas du json' }))).toEqual([]);
    const melange = [
      facture('a', 1),
      { ...facture('b', 2), table: 'comptes' },
      { op_uuid: 'x', type: 'delete' },
      42,
    ];
    expect(lireFile(stockage({ [CLE_FILE_HORS_LIGNE]: JSON.stringify(melange) }))).toHaveLength(1);
  });

  it('shows queued changes on top of the copy: edits replace, new records come first, deletes remove', () => {
    const tables = {
      commandes_salle: [
        { id: 'a', total_ttc: 1 },
        { id: 'c', total_ttc: 3 },
      ],
    };
    const vue = appliquerFile(tables, [facture('a', 10), facture('b', 20), suppression('c')]);
    expect(vue.commandes_salle).toEqual([facture('b', 20).record, facture('a', 10).record]);
    expect(tables.commandes_salle).toHaveLength(2);
  });
});

describe('viderFile', () => {
  function serveur(reponses: Record<string, ReponseMutation> = {}) {
    const recues: string[] = [];
    const appliquees = new Set<string>();
    let joignable = true;
    const envoyer = async (op: OperationEnAttente): Promise<ReponseMutation> => {
      await Promise.resolve();
      if (!joignable) return { ok: false, horsLigne: true };
      recues.push(op.op_uuid);
      if (reponses[op.op_uuid]) return reponses[op.op_uuid]!;
      if (appliquees.has(op.op_uuid)) return { ok: true, idempotent: true };
      appliquees.add(op.op_uuid);
      return { ok: true };
    };
    return { envoyer, recues, appliquees, couper: (c: boolean) => (joignable = !c) };
  }

  it('sends in order and empties the queue', async () => {
    const s = stockage();
    for (const op of [facture('a', 1), facture('b', 2), suppression('c')]) mettreEnFile(s, op);
    const srv = serveur();
    const bilan = await viderFile(s, srv.envoyer);
    expect(srv.recues).toEqual(['op-a-1', 'op-b-2', 'del-c']);
    expect(bilan).toMatchObject({ envoyees: 3, horsLigne: false, conflits: [], refusees: [] });
    expect(lireFile(s)).toEqual([]);
  });

  it('keeps the operation that met an unreachable server and every later one', async () => {
    const s = stockage();
    const ops = [facture('1', 1), facture('2', 2), facture('3', 3), facture('4', 4)];
    for (const op of ops) mettreEnFile(s, op);
    const srv = serveur();
    let n = 0;
    const bilan = await viderFile(s, (op) => (++n === 3 && srv.couper(true), srv.envoyer(op)));
    expect(bilan.horsLigne).toBe(true);
    expect(lireFile(s).map((o) => o.op_uuid)).toEqual(['op-3-3', 'op-4-4']);
  });

  it('applies each change once when runs overlap or a reload replays the same queue', async () => {
    const s = stockage();
    mettreEnFile(s, facture('a', 1));
    mettreEnFile(s, facture('b', 2));
    const srv = serveur();
    const [premier, second] = await Promise.all([viderFile(s, srv.envoyer), viderFile(s, srv.envoyer)]);
    expect(second).toBe(premier);
    expect(srv.recues).toEqual(['op-a-1', 'op-b-2']);
    // An answer lost on the way: the page reloads and sends the same operation again.
    mettreEnFile(s, facture('a', 1));
    await viderFile(stockage(Object.fromEntries(s.valeurs)), srv.envoyer);
    expect(srv.appliquees.size).toBe(2);
  });

  it('keeps what is queued while a run is sending', async () => {
    const s = stockage();
    mettreEnFile(s, facture('a', 1));
    const srv = serveur();
    const run = viderFile(s, async (op) => {
      mettreEnFile(s, facture('tard', 9));
      return srv.envoyer(op);
    });
    await run;
    // The late one was either sent by the same run or is still queued; never lost.
    expect(srv.recues.includes('op-tard-9') || lireFile(s).some((o) => o.op_uuid === 'op-tard-9')).toBe(true);
    expect(srv.recues.filter((u) => u === 'op-a-1')).toHaveLength(1);
  });

  it('turns a 409 into a conflict for the dialog and reports refusals, leaving the queue empty', async () => {
    const s = stockage();
    const conflit = facture('a', 1);
    const refusee = suppression('b');
    mettreEnFile(s, conflit);
    mettreEnFile(s, refusee);
    const courant = { id: 'a', total_ttc: 500, version_enregistrement: 4 };
    const srv = serveur({
      [conflit.op_uuid]: { ok: false, conflit: true, current: courant },
      [refusee.op_uuid]: {
        ok: false,
        erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.',
      },
    });
    const bilan = await viderFile(s, srv.envoyer);
    expect(bilan.conflits).toEqual([
      { table: 'commandes_salle', id: 'a', local: conflit.record, distant: courant, source: 'wifi' },
    ]);
    expect(bilan.refusees[0]!.erreur).toMatch(/^Rôle Opérateur/);
    expect(lireFile(s)).toEqual([]);
  });

  it('stops on a revoked session and keeps the whole queue for the next login', async () => {
    const s = stockage();
    mettreEnFile(s, facture('a', 1));
    mettreEnFile(s, facture('b', 2));
    const bilan = await viderFile(s, async () => ({
      ok: false,
      revoque: true,
      erreur: 'Session révoquée par le Propriétaire.',
    }));
    expect(bilan.revoque).toBe('Session révoquée par le Propriétaire.');
    expect(lireFile(s)).toHaveLength(2);
  });
});
