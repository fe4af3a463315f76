// Taking a payment: the lines paid now (all by default; unticking some splits the bill), the mode, for
// cash the amount received and the change, for mobile money the reference and the payer's number, or
// the whole on the customer's account.
import { useState } from 'preact/hooks';
import type { ValeursFiche } from '../core/catalogue';
import { formaterMontant } from '../core/montants';
import { MODE_ESPECES, MODES_PAIEMENT, resteCommande, type DemandeEncaissement, type Ligne } from './regles';
import { designationLigne } from './ticket';

interface Proprietes {
  lignes: readonly Ligne[];
  carte: readonly ValeursFiche[];
  devise: string;
  occupe: boolean;
  onValider: (d: Omit<DemandeEncaissement, 'paiementId' | 'caissier' | 'maintenant'>) => void;
  onRetour: () => void;
}

/** A typed amount: digits only (spaces and dots as separators are ignored); empty is none. */
function montantSaisi(texte: string): number | undefined {
  const chiffres = texte.replace(/[\s.\u00a0\u202f]/g, '');
  return /^\d+$/.test(chiffres) ? Number(chiffres) : undefined;
}

export function Encaissement(p: Proprietes) {
  const [choisies, setChoisies] = useState<ReadonlySet<string>>(() => new Set(p.lignes.map((l) => l.id)));
  const [mode, setMode] = useState(MODE_ESPECES);
  const [recu, setRecu] = useState('');
  const [reference, setReference] = useState('');
  const [telephone, setTelephone] = useState('');
  const [enCompte, setEnCompte] = useState(false);
  const du = resteCommande(p.lignes.filter((l) => choisies.has(l.id)));
  const montantRecu = montantSaisi(recu);
  const especes = mode === MODE_ESPECES && !enCompte;

  const basculer = (id: string) =>
    setChoisies((avant) => {
      const apres = new Set(avant);
      if (apres.has(id)) apres.delete(id);
      else apres.add(id);
      return apres;
    });

  return (
    <form
      class="kalumo-encaissement"
      data-testid="panneau-encaissement"
      onSubmit={(e) => {
        e.preventDefault();
        p.onValider({
          ids: [...choisies],
          mode,
          ...(especes && montantRecu !== undefined ? { recu: montantRecu } : {}),
          ...(!especes && !enCompte ? { reference, telephone } : {}),
          noteEnCompte: enCompte,
        });
      }}
    >
      <h3>Encaisser</h3>
      <fieldset class="kalumo-encaissement-lignes">
        <legend>Lignes payées maintenant</legend>
        {p.lignes.map((l) => (
          <label key={l.id} class="kalumo-encaissement-ligne">
            <input type="checkbox" checked={choisies.has(l.id)} onChange={() => basculer(l.id)} />
            <span>
              {String(l.quantite)} × {designationLigne(l, p.carte)}
            </span>
            <strong>{formaterMontant(l.reste_a_payer, p.devise)}</strong>
          </label>
        ))}
      </fieldset>
      <p class="kalumo-encaissement-du" data-testid="paiement-du">
        Montant dû : <strong>{formaterMontant(du, p.devise)}</strong>
      </p>
      <label class="kalumo-encaissement-champ">
        <span>Mode de paiement</span>
        <select data-testid="paiement-mode" value={mode} onChange={(e) => setMode(e.currentTarget.value)}>
          {MODES_PAIEMENT.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
      </label>
      <label class="kalumo-encaissement-compte">
        <input type="checkbox" checked={enCompte} onChange={(e) => setEnCompte(e.currentTarget.checked)} />
        <span>Note en compte (le client paiera plus tard)</span>
      </label>
      {especes && (
        <>
          <label class="kalumo-encaissement-champ">
            <span>Montant reçu</span>
            <input
              data-testid="paiement-recu"
              inputMode="numeric"
              value={recu}
              placeholder={String(du)}
              onInput={(e) => setRecu(e.currentTarget.value)}
            />
          </label>
          {montantRecu !== undefined &&
            (montantRecu >= du ? (
              <p class="kalumo-encaissement-monnaie" data-testid="paiement-monnaie">
                Monnaie à rendre : {formaterMontant(montantRecu - du, p.devise)}
              </p>
            ) : (
              <p class="kalumo-service-erreur">
                Montant reçu insuffisant : il manque {formaterMontant(du - montantRecu, p.devise)}.
              </p>
            ))}
        </>
      )}
      {!especes && !enCompte && (
        <>
          <label class="kalumo-encaissement-champ">
            <span>Référence de la transaction</span>
            <input
              data-testid="paiement-reference"
              value={reference}
              autocomplete="off"
              onInput={(e) => setReference(e.currentTarget.value)}
            />
          </label>
          <label class="kalumo-encaissement-champ">
            <span>Numéro du payeur</span>
            <input
              data-testid="paiement-telephone"
              type="tel"
              value={telephone}
              onInput={(e) => setTelephone(e.currentTarget.value)}
            />
          </label>
        </>
      )}
      <div class="kalumo-encaissement-actions">
        <button type="button" onClick={p.onRetour}>
          Retour
        </button>
        <button type="submit" class="kalumo-primaire" disabled={p.occupe || choisies.size === 0}>
          Valider l'encaissement
        </button>
      </div>
    </form>
  );
}
