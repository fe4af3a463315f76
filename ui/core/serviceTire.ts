// A collaborator's service change pulled from the sharing server (the lines of one bill: a payment, an
// order sent to the kitchen, a line ready or cancelled), written on the main device as the service
// operation writes it: every line and the journal entry in one transaction, or nothing. The rights are
// those of the collaborator's account here; a refusal is journaled, a failure to write is thrown so
// that the change is tried again at the next cycle.
import { baseLocale } from './base';
import type { Fiche } from './fiches';
import { ajouterJournalDansTransaction, enFileJournal } from './journal';
import type { MutationTiree, RefusMutation } from './mutationsRecues';
import { REFUS_ECRITURE } from './operations';
import { ECHEC_SERVICE, ecrireService, TABLE_SERVICE } from './operationsService';
import { reussite, type Resultat } from './resultat';
import { permissionsRole, type Compte } from './roles';

async function journaliserRefus(refus: RefusMutation): Promise<void> {
  await enFileJournal(() =>
    baseLocale().transaction('rw', ['journal'], () =>
      ajouterJournalDansTransaction(refus.utilisateur, 'MUTATION_WIFI_REFUSEE', refus.cible, refus.raison),
    ),
  );
}

export async function appliquerServiceTire(
  m: MutationTiree & { type: 'service' },
): Promise<Resultat<{ appliquee: boolean; refus?: RefusMutation }>> {
  const demande = m.service!;
  const numero =
    typeof demande.lignes[0]!.numero_addition === 'string' ? demande.lignes[0]!.numero_addition : '';
  const refuser = async (raison: string) => {
    const refus = { raison, cible: `${TABLE_SERVICE}:${numero}`, utilisateur: m.utilisateur };
    await journaliserRefus(refus);
    return reussite({ appliquee: false, refus });
  };
  const identifiant = m.utilisateur.trim().toLowerCase();
  const compte = (await baseLocale().table<Compte, string>('comptes').toArray()).find(
    (c) => c.identifiant.trim().toLowerCase() === identifiant,
  );
  if (!compte) return refuser('Compte collaborateur introuvable sur cet appareil.');
  if (!permissionsRole(compte.role).peutEcrire) return refuser(REFUS_ECRITURE);
  // Delivered again (the window closed before the change left the kept list): already written.
  const ids = demande.lignes.map((l) => String(l.id));
  const stockees = await baseLocale().table<Fiche, string>(TABLE_SERVICE).bulkGet(ids);
  if (stockees.every((f, i) => f !== undefined && f.op_uuid === demande.lignes[i]!.op_uuid))
    return reussite({ appliquee: true });
  const paiement = demande.motif === 'ENCAISSEMENT' || demande.motif === 'NOTE_EN_COMPTE';
  const r = await ecrireService(demande, m.utilisateur, paiement);
  if (r.ok) return reussite({ appliquee: true });
  if (r.message.startsWith(ECHEC_SERVICE)) throw new Error(r.message);
  return refuser(r.message);
}
