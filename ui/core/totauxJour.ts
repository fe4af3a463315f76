// Small per-day totals of the dining room, the purchases and the cash register, kept in "meta" under
// "totaux_jour_AAAA-MM-JJ" inside the transaction of every write to those stores (whatever wrote it: an
// operation, samples, an import, received changes), so that the dashboard and the charts read a few
// hundred small entries instead of years of records. Each write takes off what the records it replaces
// brought and adds what the new ones bring. A clear marks the totals stale; a database that never had
// them has none: they are then rebuilt store after store, in key order, by short slices
// (reconstructionTotaux.ts). While that runs, a write goes into the stored totals only for a record the
// rebuild has already passed; the rebuild reads the others as they are when it reaches them. The pure
// part (what a record brings, which writes count) is tested apart.
import type { DBCore, DBCoreMutateRequest, DBCoreTable, DBCoreTransaction, Middleware } from 'dexie';
import { valeurNumerique, type ValeursFiche } from './catalogue';

export const PREFIXE_TOTAUX = 'totaux_jour_';
/** "meta" entry saying whether the totals match the stores; absent or not `valide`: rebuild. */
export const CLE_ETAT_TOTAUX = 'totaux_jour_etat';
/** The stores with day totals, in the order a rebuild reads them. */
export const STORES_TOTALISES = ['commandes_salle', 'achats_marche', 'caisse_restaurant'] as const;

/** A rebuild under way: who runs it, how far it has read, and when it last moved. */
export interface Reconstruction {
  marque: string;
  /** The store it reads, as a position in `STORES_TOTALISES`: those before are read whole. */
  etape: number;
  /** The last key of that store taken into the totals; null before its first record. */
  apres: string | null;
  /** `Date.now()` of its last slice: a rebuild that stopped moving was left by a closed page. */
  vu: number;
}

/** The value of the state entry. */
export interface EtatTotaux {
  valide: boolean;
  reconstruction?: Reconstruction;
}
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

/** The field that dates the records of each store with day totals. */
export const CHAMPS_DATE: Readonly<Record<string, string>> = Object.freeze({
  commandes_salle: 'date_service',
  achats_marche: 'date_achat',
  caisse_restaurant: 'date_operation',
});

export function estStoreTotalise(table: string): boolean {
  return Object.hasOwn(CHAMPS_DATE, table);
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

// The pair is changed in place: every map given here belongs to the totals being worked out.
function ajouterPaire(carte: Record<string, [number, number]>, cle: string, a: number, b: number): void {
  const paire = carte[cle];
  if (!paire) {
    if (a !== 0 || b !== 0) carte[cle] = [a, b];
  } else if (paire[0] + a === 0 && paire[1] + b === 0) Reflect.deleteProperty(carte, cle);
  else {
    paire[0] += a;
    paire[1] += b;
  }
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

/** Adds (sens 1) or takes off (sens −1) what records of one store bring to `parJour`, in place. */
export function porterFiches(
  parJour: Map<string, TotauxJour>,
  table: string,
  fiches: readonly (ValeursFiche | undefined)[],
  sens: 1 | -1,
): void {
  const champ = CHAMPS_DATE[table]!;
  for (const f of fiches) {
    if (!compte(f)) continue;
    const jour = jourIso(f[champ]);
    if (!jour) continue;
    let t = parJour.get(jour);
    if (!t) parJour.set(jour, (t = totauxVides()));
    appliquerFiche(t, table, f, sens);
  }
}

/** The changes of a write, day by day: the replaced records taken off, the new ones added. */
export function variations(
  table: string,
  anciennes: readonly (ValeursFiche | undefined)[],
  nouvelles: readonly (ValeursFiche | undefined)[],
): Map<string, TotauxJour> {
  const parJour = new Map<string, TotauxJour>();
  porterFiches(parJour, table, anciennes, -1);
  porterFiches(parJour, table, nouvelles, 1);
  return parJour;
}

/**
 * Whether a write of the record `cle` of `table` goes into the stored totals now: always while they
 * are kept, never while they wait for a rebuild, and during one only behind the point it has read.
 */
export function compteDansTotaux(etat: EtatTotaux | undefined, table: string, cle: string): boolean {
  if (etat?.valide === true) return true;
  const r = etat?.reconstruction;
  if (!r) return false;
  const i = (STORES_TOTALISES as readonly string[]).indexOf(table);
  return i < r.etape || (i === r.etape && r.apres !== null && cle <= r.apres);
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
  for (const [table, fiches] of Object.entries(stores)) porterFiches(parJour, table, fiches, 1);
  return parJour;
}

// The totals' work of each read-write transaction, one write after the other: a write's change reads
// the day entries as the previous change left them.
const chaines = new WeakMap<DBCoreTransaction, Promise<EtatTotaux | undefined>>();

function lireEtat(meta: DBCoreTable, trans: DBCoreTransaction): Promise<EtatTotaux | undefined> {
  return meta
    .get({ trans, key: CLE_ETAT_TOTAUX })
    .then((e: { valeur?: EtatTotaux } | undefined) => e?.valeur);
}

const suivi = (etat: EtatTotaux | undefined) => etat?.valide === true || etat?.reconstruction !== undefined;

type EntreeTotaux = { valeur: TotauxJour } | undefined;

/** The stored day entries of `cles`, by key. */
async function lireJours(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  cles: readonly string[],
): Promise<Map<string, EntreeTotaux>> {
  const lues = (await meta.getMany({ trans, keys: [...cles] })) as EntreeTotaux[];
  return new Map(cles.map((cle, i) => [cle, lues[i]]));
}

/**
 * Adds a write's changes to the stored day entries. `avance` holds entries read ahead, beside the
 * write (those of the days its new records fall on); only the other days are read here.
 */
async function porterVariations(
  meta: DBCoreTable,
  trans: DBCoreTransaction,
  parJour: Map<string, TotauxJour>,
  avance?: Promise<Map<string, EntreeTotaux>>,
): Promise<void> {
  if (parJour.size === 0) return;
  const cles = [...parJour.keys()].map(cleTotaux);
  const lues = (await avance) ?? new Map<string, EntreeTotaux>();
  const manquantes = cles.filter((cle) => !lues.has(cle));
  if (manquantes.length > 0)
    for (const [cle, e] of await lireJours(meta, trans, manquantes)) lues.set(cle, e);
  const valeurs = [...parJour.values()].map((v, i) => ({
    cle: cles[i]!,
    valeur: additionner(lues.get(cles[i]!)?.valeur ?? totauxVides(), v),
  }));
  await meta.mutate({ type: 'put', trans, values: valeurs });
}

/** The day entries the new records of a write fall on. */
function clesJoursDe(table: string, fiches: readonly ValeursFiche[]): string[] {
  const champ = CHAMPS_DATE[table]!;
  const jours = new Set<string>();
  for (const f of fiches) {
    const jour = compte(f) ? jourIso(f[champ]) : null;
    if (jour) jours.add(cleTotaux(jour));
  }
  return [...jours];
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

/**
 * What a save says of its coming write of one record, before it: the stored version it replaces (the
 * save has read it) and the "meta" entries the totals will need, read beside the save's own reads.
 */
interface Annonce {
  id: string;
  ancienne: ValeursFiche | undefined;
  cles: readonly string[];
  lues: PromiseLike<readonly EntreeTotauxOuEtat[]>;
}
type EntreeTotauxOuEtat = { valeur?: unknown } | undefined;
const annonces = new WeakMap<object, Map<string, Annonce>>();

/** The "meta" entries the totals of a write replacing `ancienne` by `nouvelle` read: state, days. */
export function entreesTotauxDe(
  table: string,
  ancienne: ValeursFiche | undefined,
  nouvelle: ValeursFiche,
): string[] {
  if (!estStoreTotalise(table)) return [];
  const jours = clesJoursDe(table, ancienne ? [ancienne, nouvelle] : [nouvelle]);
  return [CLE_ETAT_TOTAUX, ...jours];
}

/**
 * Tells the totals, inside the transaction `trans`, of the save's next write of record `id` to
 * `table`, with `lues` the entries `entreesTotauxDe` named: when that write is the transaction's
 * first to a store with totals, its totals go to the database beside it instead of one round trip
 * after it.
 */
export function annoncerEcriture(
  trans: object,
  table: string,
  id: string,
  ancienne: ValeursFiche | undefined,
  cles: readonly string[],
  lues: PromiseLike<readonly EntreeTotauxOuEtat[]>,
): void {
  if (cles.length === 0) return;
  Promise.resolve(lues).catch(() => undefined);
  let parTable = annonces.get(trans);
  if (!parTable) annonces.set(trans, (parTable = new Map()));
  parTable.set(table, { id, ancienne, cles, lues });
}

/** Aborts a transaction that may already be over (aborted by the failure that calls this). */
function abandonner(trans: DBCoreTransaction): void {
  try {
    trans.abort();
  } catch {
    // Already aborted or finished: nothing more to undo.
  }
}

/** The announcement of exactly this write (one record put), taken: it serves once. */
function prendreAnnonce(trans: object, table: string, requete: DBCoreMutateRequest): Annonce | undefined {
  const annonce = annonces.get(trans)?.get(table);
  if (!annonce) return undefined;
  annonces.get(trans)!.delete(table);
  const valeurs = valeursDe(requete);
  return requete.type === 'put' && valeurs?.length === 1 && valeurs[0]!.id === annonce.id
    ? annonce
    : undefined;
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
            const enCours = chaines.get(trans);
            // The first write of a transaction may have been announced by its save, with what it
            // replaces and the entries its totals need already asked: nothing of this transaction
            // has changed them yet.
            const annonce = prendreAnnonce(trans, nom, requete);
            const lues = !enCours && annonce ? annonce.lues : undefined;
            // Otherwise read before the write, in the same transaction: what the write replaces; and,
            // asked with it, the totals' state (after the totals work of the earlier writes).
            const anciennes =
              lues && annonce
                ? Promise.resolve([annonce.ancienne])
                : cles
                  ? table.getMany({ trans, keys: cles })
                  : null;
            const precedente =
              enCours ??
              (lues
                ? Promise.resolve(lues).then((l) => l[0]?.valeur as EtatTotaux | undefined)
                : lireEtat(meta(), trans));
            // The first write of the transaction also reads, beside it, the day entries its new
            // records fall on: nothing of this transaction has changed them yet. A later write reads
            // them after the earlier writes' totals.
            const nouvellesValeurs = valeursDe(requete);
            const clesAvance =
              !lues && !enCours && anciennes && nouvellesValeurs ? clesJoursDe(nom, nouvellesValeurs) : [];
            const avance =
              lues && annonce
                ? Promise.resolve(lues).then(
                    (l) => new Map(annonce.cles.slice(1).map((cle, i) => [cle, l[i + 1] as EntreeTotaux])),
                  )
                : clesAvance.length > 0
                  ? lireJours(meta(), trans, clesAvance)
                  : undefined;
            // A write that fails aborts these reads too; the write's own failure is what the caller hears.
            anciennes?.catch(() => undefined);
            precedente.catch(() => undefined);
            avance?.catch(() => undefined);
            const ecriture = table.mutate(requete);
            const porter = async (etat: EtatTotaux | undefined) => {
              if (!suivi(etat)) return etat;
              if (!anciennes || !cles) {
                // A clear or a ranged change: the totals, or a rebuild's work so far, no longer match.
                const perimes: EtatTotaux = { valide: false };
                await meta().mutate({
                  type: 'put',
                  trans,
                  values: [{ cle: CLE_ETAT_TOTAUX, valeur: perimes }],
                });
                return perimes;
              }
              const nouvelles = requete.type === 'delete' ? [] : (valeursDe(requete) ?? []);
              const lues = (await anciennes) as (ValeursFiche | undefined)[];
              const retenus = cles.map((cle) => compteDansTotaux(etat, nom, cle));
              await porterVariations(
                meta(),
                trans,
                variations(
                  nom,
                  lues.filter((_, i) => retenus[i]),
                  nouvelles.filter((_, i) => retenus[i]),
                ),
                avance,
              );
              return etat;
            };
            // A write that fails changes no total: the next write follows the earlier ones. When all
            // its totals need was read ahead, they go beside the write, and a failed write aborts
            // the transaction rather than leave totals it did not bring.
            const suivante = lues
              ? precedente.then(porter)
              : ecriture.then(
                  () => precedente.then(porter),
                  () => precedente,
                );
            if (lues)
              ecriture.then(
                (r) => r.numFailures > 0 && abandonner(trans),
                () => abandonner(trans),
              );
            chaines.set(trans, suivante);
            suivante.catch(() => abandonner(trans));
            const reponse = await ecriture;
            await suivante;
            return reponse;
          },
        };
      },
    };
  },
};
