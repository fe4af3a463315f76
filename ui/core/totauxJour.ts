// Small per-day totals of the dining room, the purchases and the cash register, kept in "meta" under
// "totaux_jour_AAAA-MM-JJ" inside the transaction of every write to those stores (whatever wrote it: an
// operation, samples, an import, received changes), so that the dashboard and the charts read a few
// hundred small entries instead of years of records. Each write takes off what the records it replaces
// brought and adds what the new ones bring. A clear (a restore) marks the totals stale: the next reader
// rebuilds them from the stores in one transaction. The pure part (what a record brings) is tested apart.
import type { DBCore, DBCoreMutateRequest, DBCoreTable, DBCoreTransaction, Middleware } from 'dexie';
import { valeurNumerique, type ValeursFiche } from './catalogue';

export const PREFIXE_TOTAUX = 'totaux_jour_';
/** "meta" entry saying whether the totals match the stores; absent or not `valide`: rebuild. */
export const CLE_ETAT_TOTAUX = 'totaux_jour_etat';
const META = 'meta';

/** One day's figures. Maps hold no zero entries. */
export interface TotauxJour {
  /** Paid on the day's dining-room lines, by payment mode. */
  encaisse: Record<string, number>;
  /** Sold (line totals), whatever was paid. */
  ventes: number;
  /** Still due on settled lines (notes on account, rests). */
  du: number;
  /** Lines still at the table, by table: [lines, amount]. */
  ouvertes: Record<string, [number, number]>;
  /** Paid, by service ("Service Midi", "Service Soir", "À emporter", "Réservation groupe"). */
  services: Record<string, number>;
  /** Per dish or drink: [quantity, sold amount]. */
  plats: Record<string, [number, number]>;
  achats: number;
  achatsVerses: number;
  entrees: number;
  sorties: number;
}

const SUIVIES: Readonly<Record<string, string>> = Object.freeze({
  commandes_salle: 'date_service',
  achats_marche: 'date_achat',
  caisse_restaurant: 'date_operation',
});

export function estStoreTotalise(table: string): boolean {
  return Object.hasOwn(SUIVIES, table);
}

export function totauxVides(): TotauxJour {
  return {
    encaisse: {},
    ventes: 0,
    du: 0,
    ouvertes: {},
    services: {},
    plats: {},
    achats: 0,
    achatsVerses: 0,
    entrees: 0,
    sorties: 0,
  };
}

/** "14/12/2026" → "2026-12-14"; null for anything else. */
export function jourIso(date: unknown): string | null {
  const m = typeof date === 'string' ? /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(date) : null;
  return m ? `${m[3]}-${m[2]}-${m[1]}` : null;
}

export function cleTotaux(jour: string): string {
  return PREFIXE_TOTAUX + jour;
}

const n = (v: unknown) => Math.round(valeurNumerique(v));
const REGLES = new Set(['Servi & Encaissé', 'Note en compte']);

function ajouter(carte: Record<string, number>, cle: string, v: number): void {
  const total = (carte[cle] ?? 0) + v;
  if (total === 0) Reflect.deleteProperty(carte, cle);
  else carte[cle] = total;
}

function ajouterPaire(carte: Record<string, [number, number]>, cle: string, a: number, b: number): void {
  const [x, y] = carte[cle] ?? [0, 0];
  if (x + a === 0 && y + b === 0) Reflect.deleteProperty(carte, cle);
  else carte[cle] = [x + a, y + b];
}

/** Adds (sens 1) or takes off (sens −1) what one record brings to its day's totals, in place. */
export function appliquerFiche(t: TotauxJour, table: string, f: ValeursFiche, sens: 1 | -1): void {
  if (table === 'commandes_salle') {
    const verse = sens * n(f.montant_verse);
    const total = sens * n(f.montant_total);
    ajouter(t.encaisse, String(f.mode_paiement ?? ''), verse);
    ajouter(t.services, String(f.creneau_service ?? ''), verse);
    t.ventes += total;
    if (REGLES.has(String(f.statut))) t.du += sens * n(f.reste_a_payer);
    else ajouterPaire(t.ouvertes, String(f.numero_table ?? ''), sens, total);
    ajouterPaire(t.plats, String(f.code_plat ?? ''), sens * n(f.quantite), total);
  } else if (table === 'achats_marche') {
    t.achats += sens * n(f.montant_total);
    t.achatsVerses += sens * n(f.montant_verse);
  } else if (table === 'caisse_restaurant') {
    t.entrees += sens * n(f.montant_entree);
    t.sorties += sens * n(f.montant_sortie);
  }
}

/** Whether a record counts: training records and cancelled ones never do. */
function compte(f: ValeursFiche | undefined): f is ValeursFiche {
  return !!f && f.est_formation !== true && f.statut !== 'Annulée';
}

/** The changes of a write, day by day: the replaced records taken off, the new ones added. */
export function variations(
  table: string,
  anciennes: readonly (ValeursFiche | undefined)[],
  nouvelles: readonly (ValeursFiche | undefined)[],
): Map<string, TotauxJour> {
  const parJour = new Map<string, TotauxJour>();
  const porter = (f: ValeursFiche | undefined, sens: 1 | -1) => {
    if (!compte(f)) return;
    const jour = jourIso(f[SUIVIES[table]!]);
    if (!jour) return;
    let t = parJour.get(jour);
    if (!t) parJour.set(jour, (t = totauxVides()));
    appliquerFiche(t, table, f, sens);
  };
  anciennes.forEach((f) => porter(f, -1));
  nouvelles.forEach((f) => porter(f, 1));
  return parJour;
}

/** The sum of two days' figures (the stored one and a change), a new object. */
export function additionner(a: TotauxJour, b: TotauxJour): TotauxJour {
  const r = structuredClone(a);
  for (const [k, v] of Object.entries(b.encaisse)) ajouter(r.encaisse, k, v);
  for (const [k, v] of Object.entries(b.services)) ajouter(r.services, k, v);
  for (const [k, [x, y]] of Object.entries(b.ouvertes)) ajouterPaire(r.ouvertes, k, x, y);
  for (const [k, [x, y]] of Object.entries(b.plats)) ajouterPaire(r.plats, k, x, y);
  r.ventes += b.ventes;
  r.du += b.du;
  r.achats += b.achats;
  r.achatsVerses += b.achatsVerses;
  r.entrees += b.entrees;
  r.sorties += b.sorties;
  return r;
}

/** Every day's figures from whole stores (the rebuild). */
export function totauxDepuisStores(
  stores: Readonly<Record<string, readonly ValeursFiche[]>>,
): Map<string, TotauxJour> {
  const parJour = new Map<string, TotauxJour>();
  for (const [table, fiches] of Object.entries(stores))
    for (const [jour, t] of variations(table, [], fiches))
      parJour.set(jour, parJour.has(jour) ? additionner(parJour.get(jour)!, t) : t);
  return parJour;
}

// The totals' work of each read-write transaction, one write after the other: a write's change reads
// the day entries as the previous change left them.
const chaines = new WeakMap<DBCoreTransaction, Promise<boolean>>();

function etatValide(meta: DBCoreTable, trans: DBCoreTransaction): Promise<boolean> {
  return meta
    .get({ trans, key: CLE_ETAT_TOTAUX })
    .then((e: { valeur?: { valide?: boolean } } | undefined) => e?.valeur?.valide === true);
}

async function porterVariations(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  parJour: Map<string, TotauxJour>,
): Promise<void> {
  if (parJour.size === 0) return;
  const cles = [...parJour.keys()].map(cleTotaux);
  const lues = (await meta.getMany({ trans, keys: cles })) as ({ valeur: TotauxJour } | undefined)[];
  const valeurs = [...parJour.values()].map((v, i) => ({
    cle: cles[i]!,
    valeur: additionner(lues[i]?.valeur ?? totauxVides(), v),
  }));
  await meta.mutate({ type: 'put', trans, values: valeurs });
}

function valeursDe(requete: DBCoreMutateRequest): ValeursFiche[] | null {
  return requete.type === 'put' || requete.type === 'add' ? (requete.values as ValeursFiche[]) : null;
}

function clesDe(requete: DBCoreMutateRequest): string[] | null {
  if (requete.type === 'delete') return requete.keys as string[];
  const valeurs = valeursDe(requete);
  if (!valeurs || ('criteria' in requete && requete.criteria)) return null;
  return valeurs.map((v) => String(v.id));
}

/** Keeps the day totals with every write to the dining room, the purchases and the cash register. */
export const totauxJourMiddleware: Middleware<DBCore> = {
  stack: 'dbcore',
  name: 'totauxJour',
  level: -1,
  create(down) {
    const meta = () => down.table(META);
    return {
      ...down,
      table(nom) {
        const table = down.table(nom);
        if (!estStoreTotalise(nom)) return table;
        return {
          ...table,
          async mutate(requete) {
            const { trans } = requete;
            const cles = clesDe(requete);
            // Read before the write, in the same transaction: what the write replaces; and, asked
            // with it, whether the totals are valid (after the totals work of the earlier writes).
            const anciennes = cles ? table.getMany({ trans, keys: cles }) : null;
            const precedente = chaines.get(trans) ?? etatValide(meta(), trans);
            // A write that fails aborts these reads too; the write's own failure is what the caller hears.
            anciennes?.catch(() => undefined);
            precedente.catch(() => undefined);
            const ecriture = table.mutate(requete);
            const porter = async (valide: boolean) => {
              if (!valide) return false;
              if (!anciennes) {
                // A clear or a ranged change: the totals no longer match; the next reader rebuilds them.
                await meta().mutate({
                  type: 'put',
                  trans,
                  values: [{ cle: CLE_ETAT_TOTAUX, valeur: { valide: false } }],
                });
                return false;
              }
              const nouvelles = requete.type === 'delete' ? [] : (valeursDe(requete) ?? []);
              await porterVariations(
                meta(),
                trans,
                variations(nom, (await anciennes) as ValeursFiche[], nouvelles),
              );
              return true;
            };
            // A write that fails changes no total: the next write follows the earlier ones.
            const suivante = ecriture.then(
              () => precedente.then(porter),
              () => precedente,
            );
            chaines.set(trans, suivante);
            suivante.catch(() => trans.abort());
            const reponse = await ecriture;
            await suivante;
            return reponse;
          },
        };
      },
    };
  },
};
