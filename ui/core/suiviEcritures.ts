// Database middleware noting every write to a module store, in the write's own transaction, so that
// the list copies (copieListe.ts) can tell exactly which records changed since they were made,
// whatever wrote them: a save, a delete, samples, a restore, received changes or another tab.
import type {
  DBCore,
  DBCoreKeyRange,
  DBCoreMutateRequest,
  DBCoreTable,
  DBCoreTransaction,
  Middleware,
} from 'dexie';
import { estTableModule } from './catalogue';
import {
  cleGroupe,
  cleSuivi,
  ECART_MAX,
  finPrefixe,
  GROUPES_MAX,
  prefixeGroupes,
  type EtatSuivi,
} from './copieListe';

const META = 'meta';

/** The ids a write touches, or null when it cannot be noted one by one (a range, too many records). */
export function idsTouches(requete: DBCoreMutateRequest): string[] | null {
  if (requete.type === 'deleteRange' || ('criteria' in requete && requete.criteria)) return null;
  const cles: unknown[] =
    requete.type === 'delete'
      ? requete.keys
      : (requete.keys ?? requete.values.map((v) => (v as { id?: unknown } | null)?.id));
  if (cles.length > ECART_MAX || !cles.every((c) => typeof c === 'string')) return null;
  return cles as string[];
}

function plage(debut: string, fin: string): DBCoreKeyRange {
  // 2 is Dexie's range type "Range" (a const enum that isolated modules cannot name).
  return { type: 2 as DBCoreKeyRange['type'], lower: debut, upper: fin };
}

async function noterEcriture(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  table: string,
  ids: string[] | null,
): Promise<void> {
  const entree = (await meta.get({ trans, key: cleSuivi(table) })) as { valeur?: EtatSuivi } | undefined;
  const etat: EtatSuivi = entree?.valeur ?? { n: 0, base: 0 };
  const n = etat.n + 1;
  let base = etat.base;
  const valeurs: { cle: string; valeur: unknown }[] = [];
  if (ids === null) {
    base = n;
    await meta.mutate({
      type: 'deleteRange',
      trans,
      range: plage(prefixeGroupes(table), finPrefixe(prefixeGroupes(table))),
    });
  } else {
    valeurs.push({ cle: cleGroupe(table, n), valeur: ids });
    if (n - base > GROUPES_MAX) {
      base = n - GROUPES_MAX;
      await meta.mutate({ type: 'delete', trans, keys: [cleGroupe(table, base)] });
    }
  }
  valeurs.push({ cle: cleSuivi(table), valeur: { ...etat, n, base } satisfies EtatSuivi });
  await meta.mutate({ type: 'put', trans, values: valeurs });
}

/** Adds "meta" to every read-write transaction over a module store, and notes each write there. */
export const suiviEcritures: Middleware<DBCore> = {
  stack: 'dbcore',
  name: 'suiviEcritures',
  create(down) {
    return {
      ...down,
      transaction(stores, mode, options) {
        const ajouter = mode === 'readwrite' && !stores.includes(META) && stores.some(estTableModule);
        return down.transaction(ajouter ? [...stores, META] : stores, mode, options);
      },
      table(nom) {
        const table = down.table(nom);
        if (!estTableModule(nom)) return table;
        return {
          ...table,
          async mutate(requete) {
            const reponse = await table.mutate(requete);
            await noterEcriture(down.table(META), requete.trans, nom, idsTouches(requete));
            return reponse;
          },
        };
      },
    };
  },
};
