// Sample records: the catalogue's samples of each module, with their computed values, marked as
// samples; generated and erased in one transaction each, with their journal entry.
import { baseLocale, signalerEcriture } from './base';
import { catalogueModules, evaluerCalcules } from './catalogue';
import type { Fiche } from './fiches';
import { ajouterJournalDansTransaction, enFileJournal } from './journal';
import type { Resultat } from './resultat';
import { maintenantIso } from './temps';

/** The sample records of every module, in catalogue order, all created at `instant`. */
export function construireExemples(instant: string): { table: string; fiche: Fiche }[] {
  return catalogueModules.flatMap((m) =>
    m.exemples.map((valeurs, i) => {
      const id = `ex-${m.id}-${i + 1}`;
      const fiche: Fiche = {
        ...evaluerCalcules(m, valeurs),
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: instant,
        modifie_le: instant,
        est_exemple: true,
        est_formation: false,
      };
      return { table: m.table, fiche };
    }),
  );
}

const tables = () => catalogueModules.map((m) => m.table);
const store = (table: string) => baseLocale().table<Fiche, string>(table);

function echec(e: unknown, debut: string): { ok: false; message: string } {
  return { ok: false, message: `${debut}${e instanceof Error && e.message ? ` : ${e.message}` : '.'}` };
}

/**
 * Writes the samples whose id no store holds yet (an edited sample keeps its id and is not
 * replaced; a deleted one comes back); returns how many were created.
 */
export async function genererExemples(utilisateur: string): Promise<Resultat<number>> {
  const exemples = construireExemples(maintenantIso());
  try {
    const crees = await enFileJournal(() =>
      baseLocale().transaction('rw', [...tables(), 'journal', 'meta'], async () => {
        const presents = await Promise.all(exemples.map((e) => store(e.table).get(e.fiche.id)));
        const manquants = exemples.filter((_, i) => presents[i] === undefined);
        for (const e of manquants) await store(e.table).put(e.fiche);
        await ajouterJournalDansTransaction(
          utilisateur,
          'GENERATION_EXEMPLES',
          'tous_modules',
          `nb=${manquants.length}`,
        );
        return manquants;
      }),
    );
    for (const t of new Set(crees.map((e) => e.table))) signalerEcriture(t);
    return { ok: true, valeur: crees.length };
  } catch (e) {
    return echec(e, 'Impossible de créer les exemples');
  }
}

/** Deletes every record marked exactly as a sample, and no other; returns how many were removed. */
export async function effacerExemples(utilisateur: string): Promise<Resultat<number>> {
  try {
    // The stores are searched before the write, so that saves do not wait behind a whole scan; the
    // write then deletes only the records still marked as samples.
    const candidats = await baseLocale().transaction('r', tables(), () =>
      Promise.all(
        tables().map((t) =>
          store(t)
            .filter((f) => f.est_exemple === true)
            .primaryKeys(),
        ),
      ),
    );
    const effaces = await enFileJournal(() =>
      baseLocale().transaction('rw', [...tables(), 'journal', 'meta'], async () => {
        const parTable: string[][] = [];
        for (const [k, t] of tables().entries()) {
          const fiches = await store(t).bulkGet(candidats[k]!);
          const ids = fiches.filter((f) => f?.est_exemple === true).map((f) => f!.id);
          if (ids.length > 0) await store(t).bulkDelete(ids);
          parTable.push(ids);
        }
        const nombre = parTable.reduce((n, ids) => n + ids.length, 0);
        await ajouterJournalDansTransaction(
          utilisateur,
          'EFFACEMENT_EXEMPLES',
          'tous_modules',
          `nb=${nombre}`,
        );
        return parTable;
      }),
    );
    tables().forEach((t, k) => {
      if (effaces[k]!.length > 0) signalerEcriture(t);
    });
    return { ok: true, valeur: effaces.reduce((n, ids) => n + ids.length, 0) };
  } catch (e) {
    return echec(e, "Impossible d'effacer les exemples");
  }
}
