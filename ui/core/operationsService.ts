// The service's operations on this device: an order change (sending to the kitchen, a line ready or
// cancelled) and a payment. Each writes all its dining-room lines and its journal entries in one
// transaction behind the journal's queue: all of them or none. The lines come computed by the
// service's rules; here they are checked again against what is stored.
import { baseLocale, signalerEcriture } from './base';
import { evaluerCalcules, moduleParTable, valeurNumerique, type ValeursFiche } from './catalogue';
import { attendre, derouler, type Etape } from './etapes';
import { ecrireFicheDansTransaction, lireTotauxAvant, type Fiche } from './fiches';
import {
  ajouterJournauxDansTransaction,
  enFileJournal,
  lireDerniereEntree,
  type EntreeDemandee,
} from './journal';
import { echec, reussite, type Resultat } from './resultat';
import { lireAvantLignes, storesEcriture } from './stocks/mouvements';
import { maintenantIso } from './temps';

export const TABLE_SERVICE = 'commandes_salle';

/** The journal's name for each kind of service change. */
export type MotifService =
  'ENVOI_CUISINE' | 'CUISINE_PRETE' | 'ANNULATION_LIGNE' | 'ENCAISSEMENT' | 'NOTE_EN_COMPTE';

export interface DemandeService {
  motif: MotifService;
  /** The lines as they must be stored, each with its `id`. */
  lignes: readonly ValeursFiche[];
  /** The version each line was read at; a line changed since then is not overwritten. */
  versions: Readonly<Record<string, number>>;
  /** The journal's details of the change (amount and mode of a payment). */
  details: string;
}

export const LIGNE_CHANGEE =
  'Une ligne de cette table a été modifiée sur un autre appareil : rien n’a été enregistré, vérifiez la table et recommencez.';
/** What a failure that is not a refusal (the database did not write) says first. */
export const ECHEC_SERVICE = 'Service non enregistré';
const ENCAISSE = 'Servi & Encaissé';
const EN_COMPTE = 'Note en compte';

class RefusService extends Error {}

const moduleSalle = moduleParTable(TABLE_SERVICE)!;

/** What is wrong with a line before anything is written, or null. */
function defautLigne(l: ValeursFiche): string | null {
  if (typeof l.id !== 'string' || l.id === '') return 'Ligne sans identifiant.';
  if (typeof l.numero_addition !== 'string' || l.numero_addition === '')
    return 'Ligne sans numéro d’addition.';
  if (valeurNumerique(l.montant_verse) > valeurNumerique(l.montant_total))
    return 'Le montant encaissé d’une ligne ne peut pas dépasser son total.';
  return null;
}

/**
 * Writes the lines of one service change (`paiement`: the payment operation, which takes only the
 * payment motives) with one "<motif>" journal entry besides each record's own.
 * A payment refuses a line already settled; any change refuses a line stored at a newer version.
 */
export async function ecrireService(
  op: DemandeService,
  utilisateur: string,
  paiement: boolean,
): Promise<Resultat<Fiche[]>> {
  if (paiement !== (op.motif === 'ENCAISSEMENT' || op.motif === 'NOTE_EN_COMPTE'))
    return echec('Modification de service mal formée.');
  if (op.lignes.length === 0) return echec('Aucune ligne à enregistrer.');
  // Totals and rests are recomputed here, whatever the sender computed.
  const lignes = op.lignes.map((l) => evaluerCalcules(moduleSalle, l));
  for (const l of lignes) {
    const defaut = defautLigne(l);
    if (defaut) return echec(defaut);
  }
  const maintenant = maintenantIso();
  try {
    const fiches = await enFileJournal(() =>
      baseLocale().transaction('rw', storesEcriture(TABLE_SERVICE), () =>
        derouler(etapesService(op, lignes, utilisateur, paiement, maintenant)),
      ),
    );
    signalerEcriture(TABLE_SERVICE);
    return reussite(fiches);
  } catch (e) {
    if (e instanceof RefusService) return echec(e.message);
    return echec(`${ECHEC_SERVICE} : ${e instanceof Error ? e.message : String(e)}`);
  }
}

/** The lines of a service written one after the other inside its transaction. */
function* etapesService(
  op: DemandeService,
  lignes: readonly ValeursFiche[],
  utilisateur: string,
  paiement: boolean,
  maintenant: string,
): Etape<Fiche[]> {
  const store = baseLocale().table<Fiche, string>(TABLE_SERVICE);
  const ecrites: Fiche[] = [];
  const entreeService: EntreeDemandee = {
    utilisateur,
    action: op.motif,
    cible: `${TABLE_SERVICE}:${String(lignes[0]!.numero_addition)}`,
    details: `lignes=${lignes.length}${op.details ? `;${op.details}` : ''}`,
  };
  let entreeEcrite = false;
  // Everything the lines will read that does not depend on what is stored is asked now,
  // beside the lines themselves: the journal's last entry, their days' totals, their stock.
  lireDerniereEntree();
  lireTotauxAvant(TABLE_SERVICE, lignes);
  lireAvantLignes(lignes);
  for (const [i, l] of lignes.entries()) {
    const stockee = yield* attendre(store.get(l.id as string));
    const base = op.versions[l.id as string];
    if (stockee && base !== undefined && Number(stockee.version_enregistrement) > base)
      throw new RefusService(LIGNE_CHANGEE);
    if (paiement && stockee && (stockee.statut === ENCAISSE || stockee.statut === EN_COMPTE))
      throw new RefusService('Une des lignes est déjà encaissée ou en compte : rien n’a été enregistré.');
    // The service's entry goes to the journal with the last line's, in the same append.
    const derniere = i === lignes.length - 1;
    // The version check above is stricter than a merge: no conflict can come back here.
    const { fiche, ecrite } = yield* attendre(
      ecrireFicheDansTransaction(TABLE_SERVICE, l, utilisateur, {
        maintenant,
        stockee: stockee ?? null,
        entreesApres: derniere ? [entreeService] : undefined,
      }),
    );
    if (fiche) ecrites.push(fiche);
    entreeEcrite = derniere && ecrite;
  }
  if (!entreeEcrite) yield ajouterJournauxDansTransaction([entreeService]);
  return ecrites;
}
