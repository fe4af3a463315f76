// The training screen: the learner's progress per module, the quiz of a module and its marking, the
// practice in training mode, and the certificate and diploma windows.
import { useEffect, useRef, useState } from 'preact/hooks';
import { icone } from '../commun/Icone';
import { descripteurApplication, type DefinitionModule } from '../core/catalogue';
import type { Auteur } from '../core/operations';
import { dateDuJour } from '../core/temps';
import { FenetreTitre } from './FenetreTitre';
import {
  corrigerQuiz,
  diplomeDisponible,
  moduleReussi,
  NOMBRE_QUESTIONS,
  questionnaireModule,
  referenceDiplome,
  SEUIL_REUSSITE,
  type ResultatLu,
} from './quiz';
import { compterFichesFormation, enregistrerResultatFormation, lireResultatsFormation } from './resultats';
import type { TitreOfficiel } from './titres';
import './formation.css';

interface Props {
  modules: readonly DefinitionModule[];
  /** The current account's full name: results are kept under it. */
  apprenant: string;
  /** The current account, who writes the results. */
  auteur: Auteur;
  /** Switches training mode on and opens the module. */
  onDemarrerPratique: (moduleId: string) => void;
}

function badge(resultat: ResultatLu | undefined) {
  if (resultat?.note === undefined) return <span class="kalumo-badge kalumo-badge-orange">À commencer</span>;
  if (moduleReussi(resultat)) return <span class="kalumo-badge kalumo-badge-vert">Réussi</span>;
  return <span class="kalumo-badge kalumo-badge-orange">À reprendre</span>;
}

export function EcranFormation({ modules, apprenant, auteur, onDemarrerPratique }: Props) {
  const [resultats, setResultats] = useState<Record<string, ResultatLu>>({});
  const [comptes, setComptes] = useState<Record<string, number>>({});
  const [quizId, setQuizId] = useState<string | null>(null);
  const [reponses, setReponses] = useState<Record<string, number>>({});
  const [message, setMessage] = useState('');
  const [titre, setTitre] = useState<TitreOfficiel | null>(null);
  const [envoi, setEnvoi] = useState(false);
  const quizRef = useRef<HTMLFormElement>(null);

  useEffect(() => {
    let actif = true;
    void Promise.all([lireResultatsFormation(apprenant), compterFichesFormation(modules)]).then(([r, c]) => {
      if (!actif) return;
      setResultats(r);
      setComptes(c);
    });
    return () => {
      actif = false;
    };
  }, [apprenant]);

  useEffect(() => {
    if (quizId !== null) quizRef.current?.scrollIntoView?.({ block: 'start', behavior: 'smooth' });
  }, [quizId]);

  const moduleQuiz = modules.find((m) => m.id === quizId);
  const reussis = modules.filter((m) => moduleReussi(resultats[m.id])).length;

  function ouvrirQuiz(id: string) {
    setQuizId(id);
    setReponses({});
    setMessage('');
  }

  function fermerQuiz() {
    setQuizId(null);
    setReponses({});
  }

  async function corriger() {
    if (!moduleQuiz || envoi) return;
    const correction = corrigerQuiz(moduleQuiz, apprenant, reponses, resultats[moduleQuiz.id]);
    if (!correction.ok) {
      setMessage(correction.message);
      return;
    }
    setEnvoi(true);
    const ecrit = await enregistrerResultatFormation(correction.resultat, auteur);
    setEnvoi(false);
    if (!ecrit) return;
    setResultats((r) => ({ ...r, [moduleQuiz.id]: correction.resultat }));
    setMessage(correction.message);
    fermerQuiz();
  }

  function ouvrirCertificat(m: DefinitionModule) {
    const r = resultats[m.id];
    const aujourdhui = dateDuJour();
    setTitre({
      typeTitre: 'certificat',
      moduleNom: m.nom,
      note: r?.note ?? 0,
      dateReussite: r?.date_reussite ?? aujourdhui,
      dateDelivrance: r?.date_delivrance ?? aujourdhui,
      reference: r?.reference ?? '',
    });
  }

  function ouvrirDiplome() {
    const aujourdhui = dateDuJour();
    setTitre({
      typeTitre: 'diplome',
      dateReussite: aujourdhui,
      dateDelivrance: aujourdhui,
      reference: referenceDiplome(Date.now()),
    });
  }

  return (
    <section
      class="kalumo-ecran kalumo-formation"
      data-testid="ecran-formation"
      aria-labelledby="titre-formation"
    >
      <h2 id="titre-formation">{`Formation officielle — ${descripteurApplication.nom}`}</h2>
      <p>
        Apprenant : <strong>{apprenant}</strong> · Progression :{' '}
        <strong data-testid="progression-formation">{`${reussis} module(s) réussi(s) sur ${modules.length}`}</strong>{' '}
        {`(seuil de réussite : ${SEUIL_REUSSITE}/20).`}
      </p>
      {message && (
        <div class="kalumo-message" role="status" data-testid="message-formation">
          <span>{message}</span>
          <button type="button" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
      {moduleQuiz && (
        <form
          ref={quizRef}
          class="kalumo-carte kalumo-quiz"
          data-testid="quiz-formation"
          onSubmit={(e) => {
            e.preventDefault();
            void corriger();
          }}
        >
          <h3>{`Évaluation vérifiée — ${moduleQuiz.nom} (notée sur 20)`}</h3>
          {questionnaireModule(moduleQuiz).map((q, i) => (
            <fieldset key={q.id} class="kalumo-question">
              <legend>{`Question ${i + 1}/${NOMBRE_QUESTIONS} — ${q.enonce}`}</legend>
              {q.options.map((option, j) => (
                <label key={j} class="kalumo-option">
                  <input
                    type="radio"
                    name={`quiz-${moduleQuiz.id}-${q.id}`}
                    checked={reponses[q.id] === j}
                    onChange={() => setReponses((r) => ({ ...r, [q.id]: j }))}
                  />
                  <span>{option}</span>
                </label>
              ))}
            </fieldset>
          ))}
          <div class="kalumo-dialogue-actions">
            <button type="button" onClick={fermerQuiz}>
              Annuler
            </button>
            <button
              type="submit"
              class="kalumo-primaire"
              disabled={envoi}
              data-testid="soumettre-quiz-formation"
            >
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}
      <div class="kalumo-modules-formation">
        {modules.map((m) => {
          const r = resultats[m.id];
          return (
            <article
              key={m.id}
              class="kalumo-carte kalumo-module-formation"
              data-testid={`formation-${m.id}`}
            >
              <div class="kalumo-module-formation-titre">
                {icone(m.icone, 22)}
                <strong>{m.nom}</strong>
                {badge(r)}
              </div>
              <p class="kalumo-discret">
                {/* The colons keep to their words at the end of a line on a phone. */}
                {`Exercice guidé sur « ${m.objetCentral} » · Fiches d'entraînement créées\u00a0: `}
                <strong data-testid={`fiches-formation-${m.id}`}>{comptes[m.id] ?? 0}</strong>
                {' · Note\u00a0: '}
                <strong data-testid={`note-formation-${m.id}`}>
                  {r?.note === undefined ? 'À évaluer' : `${r.note}/20`}
                </strong>
              </p>
              <div class="kalumo-actions-formation">
                <button type="button" class="kalumo-primaire" onClick={() => onDemarrerPratique(m.id)}>
                  {icone('formation', 18)} S'entraîner en mode formation
                </button>
                <button type="button" data-testid={`evaluer-${m.id}`} onClick={() => ouvrirQuiz(m.id)}>
                  Passer l'évaluation (/20)
                </button>
                {moduleReussi(r) && (
                  <button
                    type="button"
                    data-testid={`certificat-${m.id}`}
                    onClick={() => ouvrirCertificat(m)}
                  >
                    {icone('certificat', 18)} Certificat officiel
                  </button>
                )}
              </div>
            </article>
          );
        })}
      </div>
      {diplomeDisponible(modules, resultats) && (
        <div class="kalumo-carte kalumo-carte-diplome" data-testid="carte-diplome">
          <strong>Diplôme officiel KALUMO de fin de formation acquis</strong>
          <p>{`Tous les ${modules.length} modules ont atteint le seuil de ${SEUIL_REUSSITE}/20.`}</p>
          <button type="button" class="kalumo-primaire" data-testid="ouvrir-diplome" onClick={ouvrirDiplome}>
            {icone('diplome', 18)} Ouvrir le diplôme officiel KALUMO
          </button>
        </div>
      )}
      {titre && (
        <FenetreTitre
          titre={titre}
          apprenant={apprenant}
          onMessage={setMessage}
          onFermer={() => setTitre(null)}
        />
      )}
    </section>
  );
}
