// The Pilotage charts' data from the day totals: takings per day and per month split cash / mobile
// money, purchases against takings per month, takings by service, and the best-selling dishes by
// quantity and by margin. Pure.
import type { ValeursFiche } from '../core/catalogue';
import type { TotauxJour } from '../core/totauxJour';

const ESPECES = 'Espèces';

/** "AAAA-MM-JJ" of a local date. */
export function jourDe(d: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

/** The `nombre` days ending with `fin`, oldest first. */
export function derniersJours(fin: Date, nombre: number): string[] {
  return Array.from({ length: nombre }, (_, i) => {
    const d = new Date(fin.getFullYear(), fin.getMonth(), fin.getDate() - (nombre - 1 - i));
    return jourDe(d);
  });
}

/** The 12 months ending with the month of `fin`, oldest first, as "AAAA-MM". */
export function derniersMois(fin: Date): string[] {
  return Array.from({ length: 12 }, (_, i) =>
    jourDe(new Date(fin.getFullYear(), fin.getMonth() - 11 + i, 1)).slice(0, 7),
  );
}

function partage(t: TotauxJour | undefined): { especes: number; mobile: number } {
  let especes = 0;
  let mobile = 0;
  for (const [mode, v] of Object.entries(t?.encaisse ?? {})) {
    if (mode === ESPECES) especes += v;
    else mobile += v;
  }
  return { especes, mobile };
}

export interface SerieParPeriode {
  etiquettes: string[];
  especes: number[];
  mobile: number[];
  achats: number[];
}

export function parJour(totaux: ReadonlyMap<string, TotauxJour>, jours: readonly string[]): SerieParPeriode {
  const s: SerieParPeriode = { etiquettes: [], especes: [], mobile: [], achats: [] };
  for (const j of jours) {
    const { especes, mobile } = partage(totaux.get(j));
    s.etiquettes.push(`${j.slice(8)}/${j.slice(5, 7)}`);
    s.especes.push(especes);
    s.mobile.push(mobile);
    s.achats.push(totaux.get(j)?.achats ?? 0);
  }
  return s;
}

const MOIS = [
  'janv.',
  'févr.',
  'mars',
  'avr.',
  'mai',
  'juin',
  'juil.',
  'août',
  'sept.',
  'oct.',
  'nov.',
  'déc.',
];

export function parMois(totaux: ReadonlyMap<string, TotauxJour>, mois: readonly string[]): SerieParPeriode {
  const index = new Map(mois.map((m, i) => [m, i]));
  const s: SerieParPeriode = {
    etiquettes: mois.map((m) => `${MOIS[Number(m.slice(5)) - 1]} ${m.slice(2, 4)}`),
    especes: mois.map(() => 0),
    mobile: mois.map(() => 0),
    achats: mois.map(() => 0),
  };
  for (const [jour, t] of totaux) {
    const i = index.get(jour.slice(0, 7));
    if (i === undefined) continue;
    const { especes, mobile } = partage(t);
    s.especes[i]! += especes;
    s.mobile[i]! += mobile;
    s.achats[i]! += t.achats;
  }
  return s;
}

export const SERVICES = ['Service Midi', 'Service Soir', 'À emporter', 'Réservation groupe'] as const;

/** Takings by service over the given days; the group bookings only when there are some. */
export function parService(
  totaux: ReadonlyMap<string, TotauxJour>,
  jours: readonly string[],
): [string, number][] {
  const somme = new Map<string, number>(SERVICES.map((s) => [s, 0]));
  for (const j of jours)
    for (const [s, v] of Object.entries(totaux.get(j)?.services ?? {}))
      if (somme.has(s)) somme.set(s, somme.get(s)! + v);
  return [...somme].filter(([s, v]) => s !== 'Réservation groupe' || v !== 0);
}

export interface Vente {
  nom: string;
  quantite: number;
  marge: number;
}

/**
 * Dishes and drinks sold over the given days, by code: quantity, and margin as the amount sold less
 * the quantity at the menu's current cost. A line names its dish by code or by name.
 */
export function ventesPlats(
  totaux: ReadonlyMap<string, TotauxJour>,
  jours: readonly string[],
  carte: readonly ValeursFiche[],
): Vente[] {
  const parCle = new Map<string, ValeursFiche>();
  for (const p of carte) {
    parCle.set(String(p.code_plat ?? ''), p);
    parCle.set(String(p.designation ?? ''), p);
  }
  const ventes = new Map<string, Vente>();
  for (const j of jours)
    for (const [code, [q, montant]] of Object.entries(totaux.get(j)?.plats ?? {})) {
      if (code === '' || q <= 0) continue;
      const plat = parCle.get(code);
      const nom = String(plat?.designation ?? code);
      const v = ventes.get(nom) ?? { nom, quantite: 0, marge: 0 };
      v.quantite += q;
      v.marge += montant - q * Math.max(0, Number(plat?.cout_revient) || 0);
      ventes.set(nom, v);
    }
  return [...ventes.values()];
}

export function meilleures(ventes: readonly Vente[], par: 'quantite' | 'marge', nombre = 10): Vente[] {
  return [...ventes].sort((a, b) => b[par] - a[par] || a.nom.localeCompare(b.nom)).slice(0, nombre);
}
