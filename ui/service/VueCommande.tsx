// One table's order: the menu's dishes as large buttons by category, the lines with their quantity and
// note, the covers, and always in view the total with "Envoyer en cuisine", "Addition" and "Encaisser".
import { useMemo, useState } from 'preact/hooks';
import { valeurNumerique } from '../core/catalogue';
import type { Auteur } from '../core/operations';
import type { Structure } from '../core/structure';
import { maintenantIso, nouvelUuid } from '../core/temps';
import { formaterMontant } from '../core/montants';
import type { ImprimerParMaitre } from '../impression/appareil';
import { Encaissement } from './Encaissement';
import { FenetreRecu } from './FenetreRecu';
import type { DonneesRecu } from './recu';
import {
  annulerLigne,
  changerQuantite,
  encaisser,
  envoyerEnCuisine,
  estAnnulee,
  estEnvoyee,
  estPrete,
  estReglee,
  nouvelleLigne,
  ordreDePrise,
  platsDisponibles,
  platsParCategorie,
  totalCommande,
  type DemandeEncaissement,
  type Ligne,
  type Plat,
} from './regles';
import { designationLigne, donneesRecu } from './ticket';
import type { Brouillon, Service } from './useService';
import { dateDuJour } from '../core/temps';

interface Proprietes {
  service: Service;
  commandeId: string;
  structure: Structure;
  auteur: Auteur;
  /** On a phone: the main device prints the receipts. */
  imprimerParMaitre?: ImprimerParMaitre;
  onFermer: () => void;
}

function etatLigne(l: Ligne): { texte: string; classe: string } {
  if (estAnnulee(l)) return { texte: 'Annulée', classe: 'annulee' };
  if (l.statut === 'Servi & Encaissé') return { texte: 'Encaissée', classe: 'reglee' };
  if (l.statut === 'Note en compte') return { texte: 'En compte', classe: 'reglee' };
  if (estPrete(l)) return { texte: 'Prête', classe: 'prete' };
  if (estEnvoyee(l)) return { texte: 'En cuisine', classe: 'cuisine' };
  return { texte: 'À envoyer', classe: 'brouillon' };
}

export function VueCommande({
  service: s,
  commandeId,
  structure,
  auteur,
  imprimerParMaitre,
  onFermer,
}: Proprietes) {
  const devise = structure.devise || 'FCFA';
  const [recherche, setRecherche] = useState('');
  const [panneau, setPanneau] = useState<'commande' | 'encaissement'>('commande');
  const [recu, setRecu] = useState<DonneesRecu | null>(null);
  // The payment the receipt on screen is of: a phone asks the main device to print it.
  const [paiementRecu, setPaiementRecu] = useState('');
  const [message, setMessage] = useState('');
  const [occupe, setOccupe] = useState(false);

  const stockees = useMemo(
    () => (s.salle.filter((f) => f.commande_id === commandeId) as Ligne[]).sort(ordreDePrise),
    [s.salle, commandeId],
  );
  const premiere = stockees[0];
  const brouillon: Brouillon = s.brouillons.find((b) => b.commandeId === commandeId) ?? {
    commandeId,
    table: String(premiere?.numero_table ?? ''),
    numero: String(premiere?.numero_addition ?? ''),
    couverts: 0,
    ouverteLe: String(premiere?.cree_le ?? maintenantIso()),
    lignes: [],
  };
  const lignes = [...stockees, ...brouillon.lignes];
  const couvertsPoses = stockees.reduce(
    (t, l) => t + (estAnnulee(l) ? 0 : valeurNumerique(l.nb_couverts)),
    0,
  );
  const plats = useMemo(() => platsDisponibles(s.carte), [s.carte]);
  const groupes = platsParCategorie(plats, recherche);
  const total = totalCommande(lignes);
  const aEnvoyer = brouillon.lignes.length;
  const aEncaisser = stockees.filter((l) => !estAnnulee(l) && !estReglee(l));

  const changerBrouillon = (maj: (b: Brouillon) => Brouillon) =>
    s.setBrouillons((avant) => {
      const courant = avant.find((b) => b.commandeId === commandeId) ?? brouillon;
      return [...avant.filter((b) => b.commandeId !== commandeId), maj(courant)];
    });

  function ajouter(plat: Plat) {
    changerBrouillon((b) => {
      const meme = b.lignes.find((l) => l.code_plat === plat.code && !l.observations);
      if (meme)
        return {
          ...b,
          lignes: b.lignes.map((l) => (l === meme ? changerQuantite(l, valeurNumerique(l.quantite) + 1) : l)),
        };
      const ligne = nouvelleLigne(b, plat, nouvelUuid(), auteur.identifiant, new Date(), dateDuJour());
      return { ...b, lignes: [...b.lignes, ligne] };
    });
  }

  function quantite(id: string, delta: number) {
    changerBrouillon((b) => ({
      ...b,
      lignes: b.lignes.flatMap((l) => {
        if (l.id !== id) return [l];
        const q = valeurNumerique(l.quantite) + delta;
        return q < 1 ? [] : [changerQuantite(l, q)];
      }),
    }));
  }

  const noter = (id: string, note: string) =>
    changerBrouillon((b) => ({
      ...b,
      lignes: b.lignes.map((l) => (l.id === id ? { ...l, observations: note } : l)),
    }));

  async function agir(action: () => Promise<void>) {
    setOccupe(true);
    setMessage('');
    try {
      await action();
    } finally {
      setOccupe(false);
    }
  }

  const envoyer = () =>
    agir(async () => {
      const couverts = couvertsPoses > 0 ? 0 : brouillon.couverts;
      const aEcrire = envoyerEnCuisine(lignes, couverts, maintenantIso());
      const r = await s.ecrire('service.enregistrer', 'ENVOI_CUISINE', aEcrire, `table=${brouillon.table}`);
      if (!r.ok) return setMessage(r.message);
      changerBrouillon((b) => ({ ...b, lignes: [] }));
      setMessage(r.message ?? `${aEcrire.length} ligne(s) envoyée(s) en cuisine.`);
    });

  const annuler = (id: string) =>
    agir(async () => {
      const r = annulerLigne(stockees, id, maintenantIso());
      if (!r.ok) return setMessage(r.message);
      const e = await s.ecrire(
        'service.enregistrer',
        'ANNULATION_LIGNE',
        r.valeur,
        `table=${brouillon.table}`,
      );
      if (!e.ok) setMessage(e.message);
    });

  const recuDe = (
    sorte: DonneesRecu['sorte'],
    liste: readonly Ligne[],
    commande: readonly Ligne[],
    paiement?: DonneesRecu['paiement'],
  ) =>
    donneesRecu({
      sorte,
      structure,
      carte: s.carte,
      table: brouillon.table,
      numero: brouillon.numero,
      serveur: String(premiere?.serveur ?? auteur.identifiant),
      lignes: liste,
      commande,
      ...(paiement ? { paiement } : {}),
      date: new Date(),
    });

  const valider = (d: Omit<DemandeEncaissement, 'paiementId' | 'caissier' | 'maintenant'>) =>
    agir(async () => {
      const paiementId = nouvelUuid();
      const calcul = encaisser(stockees, {
        ...d,
        paiementId,
        caissier: auteur.identifiant,
        maintenant: maintenantIso(),
      });
      if (!calcul.ok) return setMessage(calcul.message);
      const { du, monnaie } = calcul.valeur;
      const r = await s.ecrire(
        'service.encaisser',
        d.noteEnCompte ? 'NOTE_EN_COMPTE' : 'ENCAISSEMENT',
        calcul.valeur.lignes,
        `montant=${du};mode=${d.mode}${monnaie > 0 ? `;monnaie=${monnaie}` : ''}`,
      );
      if (!r.ok) return setMessage(r.message);
      const apres = stockees.map((l) => calcul.valeur.lignes.find((m) => m.id === l.id) ?? l);
      setPaiementRecu(paiementId);
      setRecu(
        recuDe('recu', calcul.valeur.lignes, apres, {
          mode: d.mode,
          montant: du,
          ...(d.noteEnCompte ? { enCompte: true } : {}),
          ...(d.recu !== undefined && !d.noteEnCompte ? { recu: d.recu, monnaie } : {}),
          ...(d.reference ? { reference: d.reference } : {}),
          ...(d.telephone ? { telephone: d.telephone } : {}),
        }),
      );
      setPanneau('commande');
    });

  if (recu)
    return (
      <FenetreRecu
        donnees={recu}
        {...(imprimerParMaitre && paiementRecu
          ? { parMaitre: () => imprimerParMaitre({ commande: commandeId, paiement: paiementRecu }) }
          : {})}
        onFermer={() => {
          setRecu(null);
          if (!stockees.some((l) => !estAnnulee(l) && !estReglee(l)) && brouillon.lignes.length === 0)
            onFermer();
        }}
      />
    );

  return (
    <section class="kalumo-service kalumo-commande" data-testid="vue-commande">
      <div class="kalumo-commande-entete">
        <button type="button" onClick={onFermer} aria-label="Retour aux tables">
          ‹ Tables
        </button>
        <h2 data-testid="commande-table">{brouillon.table}</h2>
        <span class="kalumo-commande-numero">N° {brouillon.numero}</span>
      </div>

      {message && (
        <p class="kalumo-service-erreur" role="status" data-testid="message-service">
          {message}
        </p>
      )}

      {panneau === 'encaissement' ? (
        <Encaissement
          lignes={aEncaisser}
          carte={s.carte}
          devise={devise}
          occupe={occupe}
          onValider={valider}
          onRetour={() => setPanneau('commande')}
        />
      ) : (
        <div class="kalumo-commande-corps">
          <div class="kalumo-commande-panier">
            <div class="kalumo-commande-couverts">
              <span>Couverts</span>
              {couvertsPoses > 0 ? (
                <strong>{couvertsPoses}</strong>
              ) : (
                <>
                  <button
                    type="button"
                    aria-label="Un couvert de moins"
                    onClick={() => changerBrouillon((b) => ({ ...b, couverts: Math.max(0, b.couverts - 1) }))}
                  >
                    −
                  </button>
                  <strong data-testid="commande-couverts">{brouillon.couverts}</strong>
                  <button
                    type="button"
                    aria-label="Un couvert de plus"
                    onClick={() => changerBrouillon((b) => ({ ...b, couverts: b.couverts + 1 }))}
                  >
                    +
                  </button>
                </>
              )}
            </div>

            {lignes.length > 0 && (
              <ul class="kalumo-commande-lignes" data-testid="lignes-commande">
                {lignes.map((l) => {
                  const etat = etatLigne(l);
                  const brouillonne = !estEnvoyee(l) && brouillon.lignes.includes(l);
                  return (
                    <li
                      key={l.id}
                      class={`kalumo-commande-ligne ${etat.classe}`}
                      data-testid={`ligne-${l.code_plat}`}
                    >
                      <div class="kalumo-commande-ligne-haut">
                        <span class="kalumo-commande-designation">
                          {valeurNumerique(l.quantite)} × {designationLigne(l, s.carte)}
                        </span>
                        <span class="kalumo-commande-montant">
                          {formaterMontant(l.montant_total, devise)}
                        </span>
                      </div>
                      <div class="kalumo-commande-ligne-bas">
                        {brouillonne ? (
                          <>
                            <button type="button" aria-label="Un de moins" onClick={() => quantite(l.id, -1)}>
                              −
                            </button>
                            <button type="button" aria-label="Un de plus" onClick={() => quantite(l.id, 1)}>
                              +
                            </button>
                            <input
                              class="kalumo-commande-note"
                              aria-label={`Note pour ${designationLigne(l, s.carte)}`}
                              data-testid={`note-${l.code_plat}`}
                              placeholder="Note (sans piment…)"
                              value={String(l.observations ?? '')}
                              onInput={(e) => noter(l.id, e.currentTarget.value)}
                              enterKeyHint="done"
                              onKeyDown={(e) => {
                                // "OK" on the phone's keyboard closes it, so that the next tap lands.
                                if (e.key === 'Enter') e.currentTarget.blur();
                              }}
                            />
                          </>
                        ) : (
                          <>
                            <span class={`kalumo-service-badge ${etat.classe}`}>{etat.texte}</span>
                            {l.observations ? (
                              <em class="kalumo-commande-note-texte">{String(l.observations)}</em>
                            ) : null}
                            {!estAnnulee(l) && !estReglee(l) && (
                              <button
                                type="button"
                                class="kalumo-destructif"
                                disabled={occupe}
                                onClick={() => annuler(l.id)}
                              >
                                Annuler
                              </button>
                            )}
                          </>
                        )}
                      </div>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
          <div class="kalumo-commande-carte">
            <input
              class="kalumo-commande-recherche"
              type="search"
              data-testid="recherche-plats"
              aria-label="Rechercher un plat"
              placeholder="Rechercher un plat…"
              value={recherche}
              onInput={(e) => setRecherche(e.currentTarget.value)}
            />
            {plats.length === 0 && (
              <p class="kalumo-service-message">
                La carte est vide : ajoutez des plats dans « Carte & Plats ».
              </p>
            )}
            {/* One grid for the whole menu: on a phone the dishes run on two columns from one category
              to the next, each tile naming its category; on a wider screen each category has its
              heading across the grid. */}
            <div class="kalumo-commande-plats">
              {groupes.map((g) => [
                <h3 key={`categorie-${g.categorie}`} class="kalumo-commande-categorie">
                  {g.categorie}
                </h3>,
                ...g.plats.map((plat) => (
                  <button
                    key={plat.code}
                    type="button"
                    class="kalumo-commande-plat"
                    data-testid={`ajouter-${plat.code}`}
                    onClick={() => ajouter(plat)}
                  >
                    <small class="kalumo-commande-plat-categorie">{g.categorie}</small>
                    <span>{plat.designation}</span>
                    <strong>{formaterMontant(plat.prix, devise)}</strong>
                  </button>
                )),
              ])}
            </div>
          </div>
        </div>
      )}

      <div class="kalumo-commande-barre">
        <div class="kalumo-commande-total" data-testid="commande-total">
          Total : <strong>{formaterMontant(total, devise)}</strong>
        </div>
        {panneau === 'commande' && (
          <div class="kalumo-commande-actions">
            <button
              type="button"
              class="kalumo-primaire"
              disabled={occupe || aEnvoyer === 0}
              onClick={envoyer}
            >
              Envoyer en cuisine
            </button>
            <button
              type="button"
              disabled={lignes.length === 0}
              onClick={() => setRecu(recuDe('addition', lignes, lignes))}
            >
              Addition
            </button>
            <button
              type="button"
              disabled={aEncaisser.length === 0}
              onClick={() => {
                setMessage(
                  aEnvoyer > 0
                    ? 'Des lignes ne sont pas encore envoyées en cuisine : elles ne sont pas encaissées.'
                    : '',
                );
                setPanneau('encaissement');
              }}
            >
              Encaisser
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
