// The stock's side of a record write, inside the write's own transaction: a purchase adds to its
// item, a dining-room line takes its dish's recipe, a stock item's typed quantity becomes a
// correction, and each change is a movement naming its cause and its record, all with the record or
// none. Every write path of the record core calls in here (a save, a phone's change applied, a
// payment, an import, a deletion), holding the stores `storesEcriture` names.
import Dexie, { type Transaction } from 'dexie';
import { baseLocale, signalerEcriture } from '../base';
import { valeurNumerique, type ValeursFiche } from '../catalogue';
import type { Fiche } from '../fiches';
import { attendre, derouler, type Etape } from '../etapes';
import { ajouterJournauxDansTransaction, transactionEnCours, type EntreeDemandee } from '../journal';
import { nouvelUuid } from '../temps';
import {
  CLE_MOMENT_DEDUCTION,
  coutMoyenPondere,
  ecarts,
  effetAchat,
  effetDesMouvements,
  effetLigne,
  lireRecette,
  ligneConsomme,
  quantiteExacte,
  stockApres,
  TABLE_ACHATS,
  TABLE_CARTE,
  TABLE_MOUVEMENTS,
  TABLE_SALLE,
  TABLE_STOCKS,
  type CauseMouvement,
  type Effet,
  type MomentDeduction,
  type MouvementStock,
} from './regles';

/** Stores whose writes may move the stock, and the stores such a write must hold besides its own. */
const TABLES_AVEC_EFFET: ReadonlySet<string> = new Set([TABLE_STOCKS, TABLE_ACHATS, TABLE_SALLE]);
const STORES_STOCK = [TABLE_STOCKS, TABLE_CARTE, TABLE_MOUVEMENTS];

/** Whether a write to `table` may move the stock. */
export const aDesEffets = (table: string): boolean => TABLES_AVEC_EFFET.has(table);

/** The stores a transaction writing records of `tables` must hold: theirs, the journal, meta, the stock's. */
export function storesEcriture(...tables: string[]): string[] {
  const stores = new Set([...tables, 'journal', 'meta']);
  if (tables.some((t) => TABLES_AVEC_EFFET.has(t))) for (const s of STORES_STOCK) stores.add(s);
  return [...stores];
}

export const NOTE_SANS_DENREE = (nom: string) =>
  nom === ''
    ? 'Achat enregistré sans denrée : le stock ne bouge pas.'
    : `Achat enregistré : aucune denrée « ${nom} » dans les stocks, le stock ne bouge pas.`;

// The screens and the sharing cycle learn that the stock moved once its transaction has committed.
const signalees = new WeakSet<object>();
function signalerAuCommit(tx: Transaction): void {
  if (signalees.has(tx)) return;
  signalees.add(tx);
  tx.on('complete', () => {
    signalerEcriture(TABLE_STOCKS);
    signalerEcriture(TABLE_MOUVEMENTS);
  });
}

// The stock's work is written as steps (`../etapes`), inside the caller's transaction.

/** What the stock's work runs with, and the journal entries it asks for. */
interface Contexte {
  tx: Transaction;
  auteur: string;
  maintenant: string;
  journal: EntreeDemandee[];
  /** Writes asked and not yet awaited: they go to the database with the journal's entries. */
  ecritures: PromiseLike<unknown>[];
}

const table = <T>(nom: string) => baseLocale().table<T, string>(nom);

/** What the stock's work gives back, and its writes, under way, that the caller must await. */
export interface AvecEcritures<T> {
  valeur: T;
  ecritures: PromiseLike<unknown>;
}

/**
 * Runs the stock's work inside the caller's transaction, then appends its journal entries there; the
 * screens learn of the new stock once the transaction has committed. The work's result comes back
 * once its reads are done, with its writes under way: the caller sends its own writes beside them
 * and awaits both.
 */
function avecEcritures<T>(
  auteur: string,
  maintenant: string,
  travail: (ctx: Contexte) => Etape<T>,
): Promise<AvecEcritures<T>> {
  const tx = Dexie.currentTransaction;
  if (!tx) return Dexie.Promise.reject(new Error('Mouvement de stock hors transaction.'));
  const ctx: Contexte = { tx, auteur, maintenant, journal: [], ecritures: [] };
  return derouler(
    (function* () {
      const valeur = yield* travail(ctx);
      if (ctx.journal.length > 0) ctx.ecritures.push(ajouterJournauxDansTransaction(ctx.journal));
      const ecritures = Dexie.Promise.all(ctx.ecritures);
      // A write that fails aborts the transaction; the caller hears it when it awaits them.
      ecritures.catch(() => undefined);
      return { valeur, ecritures };
    })(),
  );
}

/** The same, awaiting the writes too. */
function dansTransaction<T>(
  auteur: string,
  maintenant: string,
  travail: (ctx: Contexte) => Etape<T>,
): Promise<T> {
  return avecEcritures(auteur, maintenant, travail).then(({ valeur, ecritures }) =>
    Dexie.Promise.resolve(ecritures).then(() => valeur),
  );
}

/** A record of `nom` whose value `valeur` names it, by its code first, then by its designation. */
function* parCodeOuNom(nom: string, cleCode: string, valeur: unknown): Etape<Fiche | undefined> {
  if (typeof valeur !== 'string' || valeur.trim() === '') return undefined;
  const t = table<Fiche>(nom);
  return (
    (yield* attendre(t.where(cleCode).equals(valeur).first())) ??
    (yield* attendre(t.where('designation').equals(valeur).first()))
  );
}

function* momentDeduction(): Etape<MomentDeduction> {
  const v = (yield* attendre(table<{ valeur: unknown }>('meta').get(CLE_MOMENT_DEDUCTION)))?.valeur;
  return v === 'cuisine' ? 'cuisine' : 'encaissement';
}

function ajouterMouvements(ctx: Contexte, mouvements: MouvementStock[]): void {
  if (mouvements.length === 0) return;
  ctx.ecritures.push(table<MouvementStock>(TABLE_MOUVEMENTS).bulkAdd(mouvements));
  signalerAuCommit(ctx.tx);
}

/**
 * Writes the movements that bring the stock from one effect to another for `source`: each item that
 * still exists takes its part (a purchase's addition at `prixAchat` moves its average cost), an item
 * deleted meanwhile takes nothing. Gives back the movements written. The items are read at once, and
 * written at once with the movements: a recipe of five ingredients waits for two round trips, not ten.
 */
function* deplacer(
  source: string,
  cause: CauseMouvement,
  deltas: Effet,
  ctx: Contexte,
  prixAchat?: number,
  deja?: Fiche,
): Etape<MouvementStock[]> {
  if (deltas.size === 0) return [];
  const ids = [...deltas.keys()];
  // An item this transaction has just read (a purchase's, or one asked ahead) is not read again.
  const avance = prendreStocksAvance(ids);
  const stocks =
    deja && ids.length === 1 && ids[0] === deja.id
      ? [deja]
      : yield* attendre(avance ?? table<Fiche>(TABLE_STOCKS).bulkGet(ids));
  const suivants: Fiche[] = [];
  const ecrits: MouvementStock[] = [];
  ids.forEach((stockId, i) => {
    const stock = stocks[i];
    if (!stock) return;
    const quantite = deltas.get(stockId)!;
    const exacte = quantiteExacte(stock);
    const cout = valeurNumerique(stock.prix_unitaire);
    const prix =
      prixAchat !== undefined && quantite > 0 ? coutMoyenPondere(exacte, cout, quantite, prixAchat) : cout;
    suivants.push({
      ...(stockApres({ ...stock, prix_unitaire: prix }, exacte + quantite) as Fiche),
      op_uuid: nouvelUuid(),
      version_enregistrement: (Number(stock.version_enregistrement) || 0) + 1,
      modifie_le: ctx.maintenant,
    });
    ecrits.push({
      id: nouvelUuid(),
      stock_id: stockId,
      cause,
      quantite,
      source,
      cree_le: ctx.maintenant,
      auteur: ctx.auteur,
    });
  });
  if (ecrits.length === 0) return [];
  ctx.ecritures.push(table<Fiche>(TABLE_STOCKS).bulkPut(suivants));
  ajouterMouvements(ctx, ecrits);
  ctx.journal.push({
    utilisateur: ctx.auteur,
    action: 'MOUVEMENT_STOCK',
    cible: source,
    details: `cause=${cause};${ecrits.map((m) => `${m.stock_id}:${m.quantite > 0 ? '+' : ''}${m.quantite}`).join(';')}`,
  });
  return ecrits;
}

/** The effect a record had so far (nothing for a record written for the first time). */
function effetPasse(avant: Fiche | undefined, source: string): PromiseLike<Effet> {
  if (!avant) return Dexie.Promise.resolve(new Map());
  const tx = transactionEnCours();
  const avance = tx && lecturesAvance.get(tx);
  const lue = avance?.get(`passe:${source}`) as PromiseLike<Effet> | undefined;
  avance?.delete(`passe:${source}`);
  return lue ?? lireEffet(source);
}

const lireEffet = (source: string): PromiseLike<Effet> =>
  table<MouvementStock>(TABLE_MOUVEMENTS).where('source').equals(source).toArray().then(effetDesMouvements);

const nommeUnPlat = (ligne: Fiche | null) =>
  typeof ligne?.code_plat === 'string' && ligne.code_plat.trim() !== '';

function* apresAchat(avant: Fiche | undefined, apres: Fiche | null, ctx: Contexte): Etape<Fiche | null> {
  const source = `${TABLE_ACHATS}:${(apres ?? avant)!.id}`;
  // The item and the past effect are read together: one round trip instead of two.
  const [stock, passe] = yield* attendre(
    Dexie.Promise.all([
      apres ? derouler(parCodeOuNom(TABLE_STOCKS, 'code_stock', apres.code_stock)) : undefined,
      effetPasse(avant, source),
    ]),
  );
  const futur = effetAchat(apres, stock?.id ?? null);
  yield* deplacer(source, 'achat', ecarts(passe, futur), ctx, valeurNumerique(apres?.prix_unitaire), stock);
  if (!apres) return null;
  const sansDenree = !stock && apres.statut !== 'Annulée' && valeurNumerique(apres.quantite) > 0;
  const fiche: Fiche = { ...apres, note_stock: NOTE_SANS_DENREE(String(apres.code_stock ?? '').trim()) };
  if (!sansDenree) delete fiche.note_stock;
  return fiche;
}

// What a service's lines will read, asked by the service as its transaction opens, beside its read of
// the lines: the deduction setting, their dishes, each line's past effect and the stock items of the
// recipes this page has read before. That transaction writes no dish and no setting, and its lines'
// movements only after these reads.
const lecturesAvance = new WeakMap<object, Map<string, PromiseLike<unknown>>>();

/** Reads `cle` through the current transaction's reads asked ahead, or at once. */
function luAvance<T>(cle: string, lire: () => PromiseLike<T>): PromiseLike<T> {
  const tx = transactionEnCours();
  return (tx && (lecturesAvance.get(tx)?.get(cle) as PromiseLike<T> | undefined)) ?? lire();
}

/**
 * The stock items `ids` as read ahead, when all of them were; each serves once, since the write that
 * follows changes them: a later line taking the same item reads it after that write. A line's past
 * effect serves once too.
 */
function prendreStocksAvance(ids: readonly string[]): PromiseLike<(Fiche | undefined)[]> | undefined {
  const tx = transactionEnCours();
  const lues = tx && lecturesAvance.get(tx);
  if (!lues) return undefined;
  const promesses = ids.map((id) => lues.get(`stock:${id}`) as PromiseLike<Fiche | undefined> | undefined);
  // Whichever way they are read, these items are written next: none of them may serve again.
  for (const id of ids) lues.delete(`stock:${id}`);
  return promesses.every((p) => p !== undefined) ? Dexie.Promise.all(promesses) : undefined;
}

const lireMoment = () => derouler(momentDeduction());

// The stock items of each dish's recipe as last read by this page, to ask them ahead of the dish.
const ingredientsConnus = new Map<string, string[]>();

const lirePlat = (code: unknown) =>
  derouler(parCodeOuNom(TABLE_CARTE, 'code_plat', code)).then((plat) => {
    if (typeof code === 'string')
      ingredientsConnus.set(
        code,
        lireRecette(plat?.recette).map((i) => i.stock_id),
      );
    return plat;
  });

/**
 * Asks, inside a transaction that writes no dish and no setting, what the stock's part of these
 * dining-room lines will read: it then comes back with the caller's own first reads instead of one or
 * two round trips after them. The items of a recipe changed since this page last read it are read
 * after its dish, as without this.
 */
export function lireAvantLignes(lignes: readonly ValeursFiche[]): void {
  const tx = transactionEnCours();
  const codes = lignes.filter((l) => nommeUnPlat(l as Fiche)).map((l) => l.code_plat);
  if (!tx || codes.length === 0) return;
  const lues = new Map<string, PromiseLike<unknown>>([['moment', lireMoment()]]);
  const ingredients = new Set<string>();
  for (const code of codes) {
    if (lues.has(`plat:${code}`)) continue;
    lues.set(`plat:${code}`, lirePlat(code));
    for (const id of typeof code === 'string' ? (ingredientsConnus.get(code) ?? []) : []) ingredients.add(id);
  }
  for (const l of lignes) {
    const source = `${TABLE_SALLE}:${String(l.id)}`;
    if (typeof l.id === 'string' && !lues.has(`passe:${source}`))
      lues.set(`passe:${source}`, lireEffet(source));
  }
  if (ingredients.size > 0) {
    const ids = [...ingredients];
    const stocks = table<Fiche>(TABLE_STOCKS).bulkGet(ids);
    ids.forEach((id, i) =>
      lues.set(
        `stock:${id}`,
        stocks.then((s) => s[i]),
      ),
    );
  }
  // A read that fails aborts the transaction; the write that needed it says so to the caller.
  for (const lecture of lues.values()) Dexie.Promise.resolve(lecture).catch(() => undefined);
  lecturesAvance.set(tx, lues);
}

function* apresLigne(avant: Fiche | undefined, apres: Fiche | null, ctx: Contexte): Etape<void> {
  // A new line that names no dish has no recipe to take and nothing taken before: nothing to read.
  if (!avant && !nommeUnPlat(apres)) return;
  const source = `${TABLE_SALLE}:${(apres ?? avant)!.id}`;
  // The past effect, the setting and the dish (whenever either setting would take it) are read
  // together: one round trip instead of three.
  const [passe, moment, plat] = yield* attendre(
    Dexie.Promise.all([
      effetPasse(avant, source),
      luAvance('moment', lireMoment),
      ligneConsomme(apres, 'cuisine')
        ? luAvance(`plat:${String(apres!.code_plat)}`, () => lirePlat(apres!.code_plat))
        : undefined,
    ]),
  );
  const consomme = ligneConsomme(apres, moment);
  if (!consomme && passe.size === 0) return;
  // A line already taken from the stock keeps its movements while its dish and quantity stay: a
  // recipe changed since does not rewrite what was sold.
  if (
    consomme &&
    passe.size > 0 &&
    apres!.code_plat === avant!.code_plat &&
    valeurNumerique(apres!.quantite) === valeurNumerique(avant!.quantite)
  )
    return;
  const futur = consomme ? effetLigne(apres, lireRecette(plat?.recette), moment) : new Map<string, number>();
  yield* deplacer(source, 'vente', ecarts(passe, futur), ctx);
}

/** A stock item written by a person (form, import, phone): a changed "Stock actuel" is a correction. */
function apresStock(avant: Fiche | undefined, apres: Fiche, ctx: Contexte): Fiche {
  const tapee = valeurNumerique(apres.quantite_stock);
  const change = !avant || tapee !== valeurNumerique(avant.quantite_stock);
  const exacte = change ? tapee : quantiteExacte(avant);
  const delta = Math.round((exacte - (avant ? quantiteExacte(avant) : 0)) * 1000) / 1000;
  if (delta !== 0)
    ajouterMouvements(ctx, [
      {
        id: nouvelUuid(),
        stock_id: apres.id,
        cause: 'correction',
        quantite: delta,
        source: `${TABLE_STOCKS}:${apres.id}`,
        cree_le: ctx.maintenant,
        auteur: ctx.auteur,
      },
    ]);
  return stockApres(apres, exacte) as Fiche;
}

/**
 * The record to store in place of `apres`, with the writes of its effect on the stock under way,
 * inside the caller's transaction (which holds `storesEcriture(table)`); the caller awaits them with
 * its own. Training records never move the stock. `telleQuelle`: the record keeps its own version
 * and values (a package, a conflict's chosen side).
 */
export function effetsEcriture(
  nom: string,
  avant: Fiche | undefined,
  apres: Fiche,
  auteur: string,
  maintenant: string,
  telleQuelle = false,
): Promise<AvecEcritures<Fiche>> {
  // A stock item received whole (a package, a conflict's chosen side) keeps its own quantity and state.
  if (apres.est_formation === true || !aDesEffets(nom) || (telleQuelle && nom === TABLE_STOCKS))
    return Dexie.Promise.resolve({ valeur: apres, ecritures: Dexie.Promise.resolve() });
  return avecEcritures(auteur, maintenant, function* (ctx) {
    if (nom === TABLE_STOCKS) return apresStock(avant, apres, ctx);
    if (nom === TABLE_ACHATS) return (yield* apresAchat(avant, apres, ctx))!;
    yield* apresLigne(avant, apres, ctx);
    return apres;
  });
}

/** Takes back what deleted records had moved, inside the caller's transaction. */
export function effetsSuppression(
  nom: string,
  supprimees: readonly (Fiche | undefined)[],
  auteur: string,
  maintenant: string,
): Promise<void> {
  const reelles = supprimees.filter((f): f is Fiche => f !== undefined && f.est_formation !== true);
  if ((nom !== TABLE_ACHATS && nom !== TABLE_SALLE) || reelles.length === 0) return Dexie.Promise.resolve();
  return dansTransaction(auteur, maintenant, function* (ctx) {
    for (const f of reelles) {
      if (nom === TABLE_ACHATS) yield* apresAchat(f, null, ctx);
      else yield* apresLigne(f, null, ctx);
    }
  });
}

/** One counted item: its id and the quantity found. */
export interface Comptage {
  stock_id: string;
  compte: number;
}

/**
 * Writes a count, inside the caller's transaction: each counted item that differs from its expected
 * quantity gets a count movement for the gap, and the count one journal entry. Gives back the count's
 * id, the movements written and the gap's value.
 */
export function inventaireDansTransaction(
  comptages: readonly Comptage[],
  auteur: string,
  maintenant: string,
): Promise<{ id: string; mouvements: MouvementStock[]; ecartValeur: number }> {
  return dansTransaction(auteur, maintenant, function* (ctx) {
    const id = nouvelUuid();
    const source = `inventaire:${id}`;
    const deltas: Effet = new Map();
    let ecartValeur = 0;
    for (const c of comptages) {
      const stock = yield* attendre(table<Fiche>(TABLE_STOCKS).get(c.stock_id));
      if (!stock) throw new Error(`Article de stock introuvable : ${c.stock_id}.`);
      const ecart = Math.round((c.compte - quantiteExacte(stock)) * 1000) / 1000;
      if (ecart === 0) continue;
      deltas.set(c.stock_id, ecart);
      ecartValeur += Math.round(ecart * valeurNumerique(stock.prix_unitaire));
    }
    const mouvements = yield* deplacer(source, 'inventaire', deltas, ctx);
    ctx.journal.push({
      utilisateur: auteur,
      action: 'INVENTAIRE_STOCK',
      cible: source,
      details: `articles=${comptages.length};ecarts=${mouvements.length};ecart_valeur=${ecartValeur}`,
    });
    return { id, mouvements, ecartValeur };
  });
}
