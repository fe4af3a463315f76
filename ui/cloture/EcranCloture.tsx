// The day's close: the expected figures read from the records, what the owner counts (cash by notes
// and coins or as one total, each operator's statement), the differences, the remark they call for,
// and "Valider la clôture", one operation. Then the Z, and the last closes.
import { useEffect, useMemo, useState } from 'preact/hooks';
import {
  aDesEcarts,
  COUPURES_CFA,
  ecartsZ,
  ESPECES,
  OPERATEURS,
  SERVICES_CLOTURE,
  totalBillets,
  type Attendu,
  type Comptage,
  type ServiceCloture,
  type Z,
} from '../core/cloture';
import { validerDate } from '../core/dates';
import { formaterMontant } from '../core/montants';
import { executer, type Auteur } from '../core/operations';
import { lireClotures, messageDejaClos, preparerCloture, type Preparation } from '../core/operationsCloture';
import type { Structure } from '../core/structure';
import { dateDuJour } from '../core/temps';
import { TableEcarts } from './TableEcarts';
import { VueZ } from './VueZ';
import './cloture.css';

/** A typed amount: digits, with spaces allowed between groups; null when empty or not a number. */
function lireMontant(texte: string): number | null {
  const t = texte.replace(/[\s\u00a0]/g, '');
  if (t === '' || !/^\d+$/.test(t)) return null;
  return Number(t);
}

function ChampMontant(p: {
  libelle: string;
  valeur: string;
  onSaisie: (v: string) => void;
  testId?: string;
  desactive?: boolean;
}) {
  return (
    <label class="kalumo-champ">
      <span>{p.libelle}</span>
      <input
        type="text"
        inputMode="numeric"
        autocomplete="off"
        value={p.valeur}
        disabled={p.desactive}
        data-testid={p.testId}
        onInput={(e) => p.onSaisie(e.currentTarget.value)}
      />
    </label>
  );
}

export function EcranCloture(p: { auteur: Auteur; structure: Structure; signataire: string }) {
  const m = (n: number) => formaterMontant(n, p.structure.devise);
  const [date, setDate] = useState(dateDuJour());
  const [service, setService] = useState<ServiceCloture>('Journée');
  const [fond, setFond] = useState<string | null>(null);
  const [parBillets, setParBillets] = useState(false);
  const [especes, setEspeces] = useState('');
  const [billets, setBillets] = useState<Record<string, string>>({});
  const [operateurs, setOperateurs] = useState<Record<string, string>>({});
  const [remarque, setRemarque] = useState('');
  const [signataire, setSignataire] = useState(p.signataire);
  const [preparation, setPreparation] = useState<Preparation | null>(null);
  const [correction, setCorrection] = useState<Z | null>(null);
  const [affiche, setAffiche] = useState<Z | null>(null);
  const [historique, setHistorique] = useState<Z[]>([]);
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [lecture, setLecture] = useState(0);
  const dateValide = validerDate(date).valide;

  useEffect(() => {
    void lireClotures(30).then(setHistorique);
  }, [lecture]);

  useEffect(() => {
    if (!dateValide || correction) return;
    let actuel = true;
    void preparerCloture(date, service).then((r) => {
      if (!actuel) return;
      setPreparation(r);
      setFond((f) => f ?? String(r.fondPropose));
    });
    return () => {
      actuel = false;
    };
  }, [date, service, dateValide, correction, lecture]);

  const fondSaisi = lireMontant(fond ?? '') ?? 0;
  const attendu: Attendu | null = useMemo(() => {
    if (correction) return correction.attendu;
    if (!preparation) return null;
    const a = preparation.calcul.attendu;
    return {
      ...a,
      fond: fondSaisi,
      especes: fondSaisi + a.encaisse[ESPECES] - a.achatsComptant - a.sortiesEspeces,
    };
  }, [preparation, correction, fondSaisi]);

  const totalParBillets = useMemo(() => {
    const comptes = Object.fromEntries(
      Object.entries(billets)
        .map(([cle, v]) => [cle, v.trim() === '' ? 0 : Number(v)])
        .filter(([, n]) => n !== 0),
    );
    const t = totalBillets(comptes);
    return 'total' in t ? { total: t.total, comptes } : null;
  }, [billets]);
  const especesComptees = parBillets ? (totalParBillets?.total ?? null) : lireMontant(especes);
  const comptage: Comptage | null =
    especesComptees === null
      ? null
      : {
          especes: especesComptees,
          ...(parBillets && totalParBillets ? { billets: totalParBillets.comptes } : {}),
          operateurs: Object.fromEntries(
            OPERATEURS.map((op) => [op, lireMontant(operateurs[op] ?? '') ?? 0]),
          ),
        };
  const ecarts = attendu && comptage ? ecartsZ(attendu, comptage) : null;
  const remarqueRequise = correction !== null || (ecarts !== null && aDesEcarts(ecarts));
  const dejaClos = correction ? null : (preparation?.dejaClos ?? null);

  function recommencer() {
    setEspeces('');
    setBillets({});
    setOperateurs({});
    setRemarque('');
    setFond(null);
    setCorrection(null);
    setErreur('');
  }

  async function valider() {
    if (!comptage) return setErreur('Saisissez les espèces comptées.');
    if (remarqueRequise && remarque.trim() === '')
      return setErreur('Une remarque est obligatoire quand un écart n’est pas nul.');
    setOccupe(true);
    setErreur('');
    const r = await executer(
      {
        type: 'cloture.valider',
        date: correction?.date ?? date,
        service: correction?.service ?? service,
        fond: correction?.attendu.fond ?? fondSaisi,
        comptage,
        remarque,
        signataire,
        ...(correction ? { corrige: correction.numero } : {}),
      },
      p.auteur,
    );
    setOccupe(false);
    if (!r.ok) return setErreur(r.message);
    recommencer();
    setAffiche(r.valeur);
    setLecture((n) => n + 1);
  }

  const dejaCorriges = new Set(historique.map((z) => z.corrige).filter(Boolean));

  return (
    <section class="kalumo-ecran kalumo-cloture" aria-labelledby="titre-cloture" data-testid="ecran-cloture">
      <h2 id="titre-cloture">Clôture de journée</h2>
      {affiche ? (
        <VueZ
          z={affiche}
          structure={p.structure}
          peutCorriger={!dejaCorriges.has(affiche.numero)}
          onCorriger={() => {
            recommencer();
            setCorrection(affiche);
            setAffiche(null);
          }}
          onFermer={() => setAffiche(null)}
        />
      ) : (
        <form
          class="kalumo-carte"
          onSubmit={(e) => {
            e.preventDefault();
            void valider();
          }}
        >
          {correction ? (
            <p class="kalumo-cloture-alerte" data-testid="cloture-correction">
              Correction de {correction.numero} ({correction.service} du {correction.date}) : recomptez, puis
              dites ce qui est corrigé.
            </p>
          ) : (
            <div class="kalumo-cloture-ligne">
              <label class="kalumo-champ">
                <span>Date</span>
                <input
                  type="text"
                  inputMode="numeric"
                  value={date}
                  data-testid="cloture-date"
                  aria-invalid={!dateValide}
                  onInput={(e) => {
                    setDate(e.currentTarget.value);
                    setFond(null);
                  }}
                />
              </label>
              <label class="kalumo-champ">
                <span>Service</span>
                <select
                  value={service}
                  data-testid="cloture-service"
                  onChange={(e) => {
                    setService(e.currentTarget.value as ServiceCloture);
                    setFond(null);
                  }}
                >
                  {SERVICES_CLOTURE.map((s) => (
                    <option key={s} value={s}>
                      {s}
                    </option>
                  ))}
                </select>
              </label>
              <ChampMontant
                libelle="Fond de caisse (ouverture)"
                valeur={fond ?? ''}
                onSaisie={setFond}
                testId="cloture-fond"
              />
            </div>
          )}
          {dejaClos && (
            <p class="kalumo-cloture-alerte" role="alert" data-testid="cloture-deja">
              {messageDejaClos(dejaClos)}{' '}
              <button type="button" onClick={() => setAffiche(dejaClos)}>
                Voir {dejaClos.numero}
              </button>
            </p>
          )}
          {attendu && (
            <div class="kalumo-cloture-attendu" data-testid="cloture-attendu">
              <h3>Attendu d’après les fiches</h3>
              <dl class="kalumo-cloture-details">
                <div>
                  <dt>Additions comptées</dt>
                  <dd>{attendu.lignes}</dd>
                </div>
                {[ESPECES, ...OPERATEURS].map((mode) => (
                  <div key={mode}>
                    <dt>Encaissé {mode}</dt>
                    <dd data-testid={`attendu-${mode}`}>{m(attendu.encaisse[mode])}</dd>
                  </div>
                ))}
                {attendu.reports > 0 && (
                  <div>
                    <dt>dont additions de jours déjà clôturés</dt>
                    <dd>{m(attendu.reports)}</dd>
                  </div>
                )}
                <div>
                  <dt>Achats marché payés comptant</dt>
                  <dd>{m(attendu.achatsComptant)}</dd>
                </div>
                <div>
                  <dt>Charges & retraits en espèces</dt>
                  <dd>{m(attendu.sortiesEspeces)}</dd>
                </div>
                <div>
                  <dt>Reste dû (notes en compte)</dt>
                  <dd>{m(attendu.resteDu)}</dd>
                </div>
                <div class="fort">
                  <dt>Espèces attendues dans le tiroir</dt>
                  <dd data-testid="attendu-tiroir">{m(attendu.especes)}</dd>
                </div>
              </dl>
            </div>
          )}
          <h3>Comptage</h3>
          <div class="kalumo-cloture-choix" role="radiogroup" aria-label="Comptage des espèces">
            <label>
              <input type="radio" checked={!parBillets} onChange={() => setParBillets(false)} /> Un total
            </label>
            <label>
              <input type="radio" checked={parBillets} onChange={() => setParBillets(true)} /> Billets et
              pièces
            </label>
          </div>
          {parBillets ? (
            <div class="kalumo-cloture-billets" data-testid="cloture-billets">
              {COUPURES_CFA.map((c) => (
                <label key={c.cle} class="kalumo-champ">
                  <span>{c.libelle}</span>
                  <input
                    type="number"
                    min="0"
                    step="1"
                    inputMode="numeric"
                    value={billets[c.cle] ?? ''}
                    data-testid={`billet-${c.cle}`}
                    onInput={(e) => setBillets({ ...billets, [c.cle]: e.currentTarget.value })}
                  />
                </label>
              ))}
              <p class="fort">
                Total compté : {totalParBillets ? m(totalParBillets.total) : 'nombre invalide'}
              </p>
            </div>
          ) : (
            <ChampMontant
              libelle="Espèces comptées (total)"
              valeur={especes}
              onSaisie={setEspeces}
              testId="cloture-especes"
            />
          )}
          <div class="kalumo-cloture-operateurs">
            {OPERATEURS.map((op) => (
              <ChampMontant
                key={op}
                libelle={`Relevé ${op}`}
                valeur={operateurs[op] ?? ''}
                onSaisie={(v) => setOperateurs({ ...operateurs, [op]: v })}
                testId={`cloture-operateur-${op}`}
              />
            ))}
          </div>
          {attendu && comptage && ecarts && (
            <TableEcarts
              lignes={[ESPECES, ...OPERATEURS].map((mode) => ({
                mode,
                attendu: mode === ESPECES ? attendu.especes : attendu.encaisse[mode],
                compte: mode === ESPECES ? comptage.especes : (comptage.operateurs[mode] ?? 0),
                ecart: ecarts[mode],
              }))}
              montant={m}
              testId="cloture-ecarts"
            />
          )}
          <label class="kalumo-champ">
            <span>Remarque{remarqueRequise ? ' (obligatoire)' : ''}</span>
            <textarea
              rows={3}
              value={remarque}
              aria-required={remarqueRequise}
              data-testid="cloture-remarque"
              onInput={(e) => setRemarque(e.currentTarget.value)}
            />
          </label>
          <label class="kalumo-champ">
            <span>Signataire</span>
            <input
              type="text"
              value={signataire}
              data-testid="cloture-signataire"
              onInput={(e) => setSignataire(e.currentTarget.value)}
            />
          </label>
          {erreur && (
            <p class="kalumo-erreur" role="alert" data-testid="cloture-erreur">
              {erreur}
            </p>
          )}
          <div class="kalumo-cloture-actions">
            <button
              type="submit"
              class="kalumo-primaire"
              disabled={occupe || !attendu || dejaClos !== null}
              data-testid="cloture-valider"
            >
              Valider la clôture
            </button>
            {correction && (
              <button type="button" onClick={recommencer}>
                Annuler la correction
              </button>
            )}
          </div>
        </form>
      )}
      {historique.length > 0 && (
        <div class="kalumo-carte">
          <h3>Derniers Z</h3>
          <ul class="kalumo-cloture-historique" data-testid="cloture-historique">
            {historique.map((z) => (
              <li key={z.id}>
                <button type="button" onClick={() => setAffiche(z)}>
                  <strong>{z.numero}</strong> {z.service} du {z.date}
                  {z.corrige ? ` (corrige ${z.corrige})` : ''}
                  <span class={z.ecarts[ESPECES] < 0 ? 'negatif' : ''}>
                    {aDesEcarts(z.ecarts) ? `écart espèces ${m(z.ecarts[ESPECES])}` : 'sans écart'}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
