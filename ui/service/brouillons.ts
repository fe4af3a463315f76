// Orders being taken on this device and not sent to the kitchen yet. They are kept in the device's
// local storage at every change, so that a reload, a flat battery or a power cut loses none of them;
// what is read back is checked, since anything may have written there.
import type { Ligne } from './regles';

/** An order being taken here: its name, bill number, covers and the lines not sent yet. */
export interface Brouillon {
  commandeId: string;
  table: string;
  numero: string;
  couverts: number;
  ouverteLe: string;
  lignes: Ligne[];
}

export const CLE_BROUILLONS = 'kalumo-service-brouillons';
export const BROUILLONS_MAX = 100;
export const LIGNES_MAX = 200;

const estTexte = (v: unknown): v is string => typeof v === 'string' && v.length <= 200;
const estValeur = (v: unknown) =>
  v === null ||
  typeof v === 'boolean' ||
  (typeof v === 'number' && Number.isFinite(v)) ||
  (typeof v === 'string' && v.length <= 10_000);

function estLigne(v: unknown): v is Ligne {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const l = v as Record<string, unknown>;
  return estTexte(l.id) && l.id !== '' && Object.values(l).every(estValeur);
}

function lireBrouillon(v: unknown): Brouillon | null {
  if (typeof v !== 'object' || v === null) return null;
  const b = v as Record<string, unknown>;
  if (![b.commandeId, b.table, b.numero, b.ouverteLe].every(estTexte)) return null;
  if (typeof b.couverts !== 'number' || !Number.isSafeInteger(b.couverts) || b.couverts < 0) return null;
  if (!Array.isArray(b.lignes) || b.lignes.length > LIGNES_MAX || !b.lignes.every(estLigne)) return null;
  return {
    commandeId: b.commandeId as string,
    table: b.table as string,
    numero: b.numero as string,
    couverts: b.couverts,
    ouverteLe: b.ouverteLe as string,
    lignes: b.lignes,
  };
}

/** The orders kept in that text; what cannot be read is left out, never an exception. */
export function lireBrouillons(texte: string | null): Brouillon[] {
  if (!texte) return [];
  try {
    const v: unknown = JSON.parse(texte);
    if (!Array.isArray(v)) return [];
    return v
      .slice(0, BROUILLONS_MAX)
      .map(lireBrouillon)
      .filter((b): b is Brouillon => b !== null);
  } catch {
    return [];
  }
}
