// The day's close as pure rules: what the drawer and each mobile-money operator should hold, worked
// out from the dining-room lines, the purchases and the cash-register records of the day; the cash
// counted by notes and coins; the differences; and the cash-register records a close writes. A line
// counts once: each Z keeps what it counted per line, and the lines still due travel from Z to Z, so a
// bill paid after its day was closed goes to the next Z. No database, no screen.
import { valeurNumerique, type ValeursFiche } from './catalogue';

export const MODES_PAIEMENT = [
  'Espèces',
  'MTN Mobile Money',
  'Airtel Money',
  'Orange Money',
  'Wave',
] as const;
export type ModePaiement = (typeof MODES_PAIEMENT)[number];
export const ESPECES: ModePaiement = 'Espèces';
export const OPERATEURS: readonly ModePaiement[] = MODES_PAIEMENT.slice(1);

export const SERVICES_CLOTURE = ['Journée', 'Service Midi', 'Service Soir'] as const;
export type ServiceCloture = (typeof SERVICES_CLOTURE)[number];

export type TypeRecette = 'Recette Service Midi' | 'Recette Service Soir';

/** Notes and coins of the franc CFA, each with its key in a count ("b" a note, "p" a coin). */
export const COUPURES_CFA: readonly { cle: string; valeur: number; libelle: string }[] = [
  { cle: 'b10000', valeur: 10000, libelle: 'Billet 10 000' },
  { cle: 'b5000', valeur: 5000, libelle: 'Billet 5 000' },
  { cle: 'b2000', valeur: 2000, libelle: 'Billet 2 000' },
  { cle: 'b1000', valeur: 1000, libelle: 'Billet 1 000' },
  { cle: 'b500', valeur: 500, libelle: 'Billet 500' },
  { cle: 'p500', valeur: 500, libelle: 'Pièce 500' },
  { cle: 'p250', valeur: 250, libelle: 'Pièce 250' },
  { cle: 'p200', valeur: 200, libelle: 'Pièce 200' },
  { cle: 'p100', valeur: 100, libelle: 'Pièce 100' },
  { cle: 'p50', valeur: 50, libelle: 'Pièce 50' },
  { cle: 'p25', valeur: 25, libelle: 'Pièce 25' },
  { cle: 'p10', valeur: 10, libelle: 'Pièce 10' },
  { cle: 'p5', valeur: 5, libelle: 'Pièce 5' },
];

const ENCAISSE = 'Servi & Encaissé';
const EN_COMPTE = 'Note en compte';
const ANNULEE = 'Annulée';

/** A whole amount of the currency: amounts are kept in whole francs, halves rounded upward. */
export function arrondi(n: number): number {
  return Number.isFinite(n) ? Math.round(n) : 0;
}

function montant(v: unknown): number {
  return arrondi(valeurNumerique(v));
}

export function estModePaiement(v: unknown): v is ModePaiement {
  return (MODES_PAIEMENT as readonly unknown[]).includes(v);
}

/** The total of a count by notes and coins, or the reason it cannot be one. */
export function totalBillets(
  billets: Readonly<Record<string, unknown>>,
): { total: number } | { erreur: string } {
  let total = 0;
  for (const [cle, n] of Object.entries(billets)) {
    const coupure = COUPURES_CFA.find((c) => c.cle === cle);
    if (!coupure) return { erreur: `Coupure inconnue : « ${cle} ».` };
    if (n === '' || n === undefined) continue;
    if (typeof n !== 'number' || !Number.isSafeInteger(n) || n < 0)
      return { erreur: `Le nombre de « ${coupure.libelle} » doit être un entier positif.` };
    total += n * coupure.valeur;
  }
  return { total };
}

/** What the owner counted: the cash (by notes and coins when given) and each operator's total. */
export interface Comptage {
  especes: number;
  billets?: Readonly<Record<string, number>>;
  operateurs: Readonly<Partial<Record<ModePaiement, number>>>;
}

/** A cash-register record the close writes: the takings of one service in one payment mode. */
export interface Recette {
  type: TypeRecette;
  mode: ModePaiement;
  montant: number;
}

/** What the records say the drawer and the operators should hold. */
export interface Attendu {
  /** Takings by payment mode: the dining-room payments not counted by an earlier Z. */
  encaisse: Record<ModePaiement, number>;
  /** Part of the takings that came from bills of earlier days, paid since their close. */
  reports: number;
  /** Still due on the day's bills and on those carried from earlier closes. */
  resteDu: number;
  /** What was paid out of the drawer on the day's purchases (module 4, "Payé comptant"). */
  achatsComptant: number;
  /** Charges and withdrawals of the cash register, paid in cash. */
  sortiesEspeces: number;
  fond: number;
  /** The drawer: float + cash takings − purchases paid − cash charges and withdrawals. */
  especes: number;
  recettes: Recette[];
  lignes: number;
}

/** A closed Z as stored; it is never changed afterwards. */
export interface Z {
  id: string;
  numero: string;
  rang: number;
  date: string;
  service: ServiceCloture;
  cree_le: string;
  auteur: string;
  /** The Z this one corrects (a recount of the same close). */
  corrige?: string;
  attendu: Attendu;
  compte: Comptage;
  ecarts: Record<ModePaiement, number>;
  remarque: string;
  signataire: string;
  /** Numbers of the cash-register records the close wrote. */
  pieces: string[];
  /** Per dining-room line counted by this Z: the amount paid on it at the close. */
  comptees: Record<string, number>;
  /** Lines left with something due after this Z, with the amount paid on them at the close. */
  dus: Record<string, number>;
  /** Purchases and cash-register records counted by this Z. */
  achats: string[];
  caisse: string[];
}

export function numeroZ(rang: number): string {
  return `Z-${String(rang).padStart(4, '0')}`;
}

/** Whether two closes of one day overlap: the same service, or either of them the whole day. */
export function servicesEnConflit(a: ServiceCloture, b: ServiceCloture): boolean {
  return a === b || a === 'Journée' || b === 'Journée';
}

/** Everything a close is computed from; the lists are already those of the day. */
export interface EntreeCalcul {
  service: ServiceCloture;
  /** Dining-room lines of the day. */
  lignes: readonly ValeursFiche[];
  /** Lines of earlier closed days still due then, as they are now. */
  reportees: readonly ValeursFiche[];
  /** Per line, what earlier Zs already counted (those of the day and the carried dues). */
  dejaComptees: Readonly<Record<string, number>>;
  achats: readonly ValeursFiche[];
  caisse: readonly ValeursFiche[];
  /** Ids of purchases and cash-register records already counted by a Z of the day. */
  dejaVus: ReadonlySet<string>;
  fond: number;
}

export interface Calcul {
  attendu: Attendu;
  comptees: Record<string, number>;
  dus: Record<string, number>;
  achats: string[];
  caisse: string[];
}

function modesAZero(): Record<ModePaiement, number> {
  return Object.fromEntries(MODES_PAIEMENT.map((m) => [m, 0])) as Record<ModePaiement, number>;
}

function typeRecette(service: ServiceCloture, creneau: unknown): TypeRecette {
  if (service === 'Service Midi') return 'Recette Service Midi';
  if (service === 'Service Soir') return 'Recette Service Soir';
  return creneau === 'Service Midi' ? 'Recette Service Midi' : 'Recette Service Soir';
}

const idDe = (f: ValeursFiche) => String(f.id ?? '');
const compte = (f: ValeursFiche) => f.est_formation !== true && f.statut !== ANNULEE;

/** The expected figures of a close and what it counts. */
export function calculerZ(e: EntreeCalcul): Calcul {
  const encaisse = modesAZero();
  const parRecette = new Map<string, Recette>();
  const comptees: Record<string, number> = {};
  const dus: Record<string, number> = {};
  let reports = 0;
  let resteDu = 0;
  let lignes = 0;
  const vues = new Set<string>();
  const traiter = (l: ValeursFiche, reportee: boolean) => {
    const id = idDe(l);
    if (id === '' || vues.has(id) || !compte(l)) return;
    vues.add(id);
    lignes += 1;
    const verse = montant(l.montant_verse);
    const nouveau = verse - (e.dejaComptees[id] ?? 0);
    const mode: ModePaiement = estModePaiement(l.mode_paiement) ? l.mode_paiement : ESPECES;
    if (nouveau > 0) {
      encaisse[mode] += nouveau;
      if (reportee) reports += nouveau;
      comptees[id] = verse;
      const type = typeRecette(e.service, l.creneau_service);
      const cle = `${type}|${mode}`;
      const r = parRecette.get(cle) ?? { type, mode, montant: 0 };
      r.montant += nouveau;
      parRecette.set(cle, r);
    }
    // Lines still at the table are open, not due: their payment is counted when it comes.
    const regle = l.statut === ENCAISSE || l.statut === EN_COMPTE;
    const reste = montant(l.reste_a_payer);
    if (regle && reste > 0) {
      resteDu += reste;
      dus[id] = verse;
    } else if (reportee && reste > 0) dus[id] = verse;
  };
  for (const l of e.reportees) traiter(l, true);
  for (const l of e.lignes) traiter(l, false);
  const achats = e.achats.filter((a) => compte(a) && !e.dejaVus.has(idDe(a)));
  const caisse = e.caisse.filter((c) => compte(c) && !e.dejaVus.has(idDe(c)));
  const achatsComptant = achats.reduce((s, a) => s + montant(a.montant_verse), 0);
  const sortiesEspeces = caisse
    .filter((c) => (c.mode_paiement ?? ESPECES) === ESPECES)
    .reduce((s, c) => s + montant(c.montant_sortie), 0);
  const fond = arrondi(e.fond);
  const recettes = [...parRecette.values()].sort(
    (a, b) => a.type.localeCompare(b.type) || MODES_PAIEMENT.indexOf(a.mode) - MODES_PAIEMENT.indexOf(b.mode),
  );
  return {
    attendu: {
      encaisse,
      reports,
      resteDu,
      achatsComptant,
      sortiesEspeces,
      fond,
      especes: fond + encaisse[ESPECES] - achatsComptant - sortiesEspeces,
      recettes,
      lignes,
    },
    comptees,
    dus,
    achats: achats.map(idDe),
    caisse: caisse.map(idDe),
  };
}

/** Counted minus expected, per mode: positive over, negative short. */
export function ecartsZ(attendu: Attendu, c: Comptage): Record<ModePaiement, number> {
  const ecarts = modesAZero();
  ecarts[ESPECES] = arrondi(c.especes) - attendu.especes;
  for (const op of OPERATEURS) ecarts[op] = arrondi(c.operateurs[op] ?? 0) - attendu.encaisse[op];
  return ecarts;
}

export function aDesEcarts(ecarts: Readonly<Record<string, number>>): boolean {
  return Object.values(ecarts).some((v) => v !== 0);
}

/** The cash-register records of a close, one per service and payment mode with an amount. */
export function fichesRecettes(
  z: Pick<Z, 'numero' | 'date' | 'service' | 'remarque'>,
  recettes: readonly Recette[],
): ValeursFiche[] {
  return recettes
    .filter((r) => r.montant !== 0)
    .map((r, i) => ({
      numero_piece: `CAI-${z.numero}-${String(i + 1).padStart(2, '0')}`,
      date_operation: z.date,
      type_operation: r.type,
      libelle_operation: `Clôture ${z.numero} — ${z.service} du ${z.date} (${r.mode})`,
      mode_paiement: r.mode,
      montant_entree: r.montant,
      montant_sortie: 0,
      statut: 'Validé',
      observations: z.remarque,
    }));
}

/** Reads a count sent by a screen or a phone; the reason it is refused otherwise. */
export function lireComptage(v: unknown): { comptage: Comptage } | { erreur: string } {
  if (typeof v !== 'object' || v === null) return { erreur: 'Comptage manquant.' };
  const brut = v as Record<string, unknown>;
  let especes: number;
  let billets: Record<string, number> | undefined;
  if (brut.billets !== undefined) {
    if (typeof brut.billets !== 'object' || brut.billets === null) return { erreur: 'Billetage mal formé.' };
    const t = totalBillets(brut.billets as Record<string, unknown>);
    if ('erreur' in t) return t;
    especes = t.total;
    billets = Object.fromEntries(
      Object.entries(brut.billets as Record<string, unknown>).filter(
        ([, n]) => typeof n === 'number' && n > 0,
      ),
    ) as Record<string, number>;
  } else {
    if (typeof brut.especes !== 'number' || !Number.isFinite(brut.especes) || brut.especes < 0)
      return { erreur: 'Le total des espèces comptées doit être un montant positif.' };
    especes = arrondi(brut.especes);
  }
  const operateurs: Partial<Record<ModePaiement, number>> = {};
  const ops = (brut.operateurs ?? {}) as Record<string, unknown>;
  if (typeof ops !== 'object' || ops === null) return { erreur: 'Totaux des opérateurs mal formés.' };
  for (const op of OPERATEURS) {
    const n = ops[op];
    if (n === undefined || n === '') continue;
    if (typeof n !== 'number' || !Number.isFinite(n) || n < 0)
      return { erreur: `Le total de ${op} doit être un montant positif.` };
    operateurs[op] = arrondi(n);
  }
  return { comptage: billets ? { especes, billets, operateurs } : { especes, operateurs } };
}

/** Whether a value read from a backup can be stored as a Z: its number follows its rank, its day is a date. */
export function estZ(v: unknown): v is Z {
  if (typeof v !== 'object' || v === null) return false;
  const z = v as Partial<Z>;
  return (
    typeof z.id === 'string' &&
    z.id !== '' &&
    typeof z.rang === 'number' &&
    Number.isSafeInteger(z.rang) &&
    z.rang > 0 &&
    z.numero === numeroZ(z.rang) &&
    typeof z.date === 'string' &&
    /^\d{2}\/\d{2}\/\d{4}$/.test(z.date) &&
    (SERVICES_CLOTURE as readonly unknown[]).includes(z.service) &&
    typeof z.attendu === 'object' &&
    z.attendu !== null &&
    typeof z.compte === 'object' &&
    z.compte !== null &&
    typeof z.comptees === 'object' &&
    typeof z.dus === 'object' &&
    Array.isArray(z.achats) &&
    Array.isArray(z.caisse)
  );
}
