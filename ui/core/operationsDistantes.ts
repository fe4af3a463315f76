// The executor of a collaborator's browser: record changes go to the main device as mutations, in the
// format its collaboration server reads; the main device checks the role and journals them. Other
// operations belong to the main device alone.
import type { ValeursFiche } from './catalogue';
import type { Fiche } from './fiches';
import type { Auteur, Executeur, Operation, TypeOperation, ValeurOperation } from './operations';
import type { DemandeService } from './operationsService';
import { echec, reussite, type Resultat } from './resultat';
import { maintenantIso, nouvelUuid } from './temps';

/**
 * One mutation sent to the main device from a collaborator's browser; a service change carries every
 * line of one bill, written together or not at all.
 */
export type Mutation =
  | { type: 'upsert'; table: string; record: ValeursFiche; base_version: number }
  | { type: 'delete'; table: string; id: string }
  | { type: 'service'; service: DemandeService };

export interface ReponseMutation {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: ValeursFiche;
  /** The lines of a service change as the main device's server stored them. */
  records?: ValeursFiche[];
  message?: string;
}

export type EnvoiMutation = (mutation: Mutation) => Promise<ReponseMutation>;

export const SEULEMENT_MAITRE = "Cette opération n'est possible que sur l'appareil maître.";
export const SERVICE_HORS_LIGNE =
  "Appareil maître injoignable sur le Wi-Fi : rien n'a été enregistré, réessayez dans un instant.";

/** The record as the main device will store it, from the values and the version they were read at. */
function enveloppe(valeurs: ValeursFiche, base: number): Fiche {
  const maintenant = maintenantIso();
  return {
    ...valeurs,
    id: typeof valeurs.id === 'string' && valeurs.id !== '' ? valeurs.id : nouvelUuid(),
    op_uuid: typeof valeurs.op_uuid === 'string' && valeurs.op_uuid !== '' ? valeurs.op_uuid : nouvelUuid(),
    version_enregistrement: base + 1,
    cree_le: typeof valeurs.cree_le === 'string' ? valeurs.cree_le : maintenant,
    modifie_le: maintenant,
    est_exemple: valeurs.est_exemple === true,
    est_formation: false,
  };
}

async function envoyerFiche(
  envoi: EnvoiMutation,
  table: string,
  valeurs: ValeursFiche,
  base = 0,
): Promise<Resultat<Fiche>> {
  const record = enveloppe(valeurs, base);
  const r = await envoi({ type: 'upsert', table, record, base_version: base });
  if (r.conflit)
    return echec(r.message || 'Conflit détecté : choisissez la version dans la fenêtre de résolution.', true);
  if (r.horsLigne)
    return reussite(
      record,
      r.message || 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
    );
  if (r.ok) return reussite({ ...record, ...(r.record ?? {}) } as Fiche, r.message || undefined);
  return echec(r.message || "Enregistrement refusé par l'appareil maître.");
}

async function distante(envoi: EnvoiMutation, op: Operation): Promise<Resultat<unknown>> {
  switch (op.type) {
    case 'fiche.enregistrer':
      return envoyerFiche(envoi, op.table, op.valeurs, op.versionBase);
    case 'fiches.enregistrer': {
      // One change per record; the main device may refuse one (a conflict) and accept the others.
      const fiches: Fiche[] = [];
      for (const [i, valeurs] of op.lignes.entries()) {
        const r = await envoyerFiche(envoi, op.table, valeurs);
        if (r.ok) fiches.push(r.valeur);
        op.progression?.((i + 1) / op.lignes.length);
      }
      return reussite(fiches);
    }
    case 'fiches.supprimer':
      // One mutation per id, stopping at the first refusal that is not an offline answer.
      for (const id of op.ids) {
        const r = await envoi({ type: 'delete', table: op.table, id });
        if (!r.ok && !r.horsLigne) return echec(r.message || "Suppression refusée par l'appareil maître.");
      }
      return reussite(op.ids.length);
    case 'service.enregistrer':
    case 'service.encaisser': {
      // Every line in one request, each at the version it was read at: the main device takes them
      // all or none. Without the Wi-Fi nothing is kept for later: the waiter tries again.
      const { motif, lignes, versions, details } = op;
      const r = await envoi({ type: 'service', service: { motif, lignes, versions, details } });
      if (r.horsLigne) return echec(SERVICE_HORS_LIGNE);
      if (!r.ok) return echec(r.message || "Enregistrement refusé par l'appareil maître.", r.conflit);
      return reussite((r.records ?? []) as Fiche[]);
    }
    default:
      return echec(SEULEMENT_MAITRE);
  }
}

/**
 * The executor that sends record changes to the main device. Training changes never leave the
 * browser: they go to `locale`, the executor of the browser's own training records.
 */
export function executeurDistant(envoi: EnvoiMutation, locale: Executeur): Executeur {
  return async <K extends TypeOperation>(op: Operation<K>, auteur: Auteur) => {
    const o = op as Operation;
    if ('formation' in o && o.formation === true) return locale(op, auteur);
    try {
      return (await distante(envoi, o)) as Resultat<ValeurOperation<K>>;
    } catch (e) {
      return echec(`Envoi impossible à l'appareil maître : ${e instanceof Error ? e.message : String(e)}`);
    }
  };
}
