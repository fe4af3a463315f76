// The five-question quiz of each module, its marking out of 20, the learner's stored result and the
// diploma rule. Pure: the training screen reads and writes the results, this module decides them.
import { descripteurApplication, type DefinitionModule } from '../core/catalogue';
import { dateDuJour } from '../core/temps';

/** The pass mark, out of 20. */
export const SEUIL_REUSSITE = 14;
export const NOMBRE_QUESTIONS = 5;
const POINTS_PAR_QUESTION = 20 / NOMBRE_QUESTIONS;

export interface QuestionQuiz {
  readonly id: string;
  readonly enonce: string;
  readonly options: readonly [string, string, string];
  readonly bonneIndex: number;
}

/** One entry of the "formation" store: a learner's best result for a module. */
export interface ResultatFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: 'reussi' | 'en_cours';
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

/** A stored entry as it was read: a mark that is not a number or a reference that is not a text is absent. */
export type ResultatLu = Pick<ResultatFormation, 'id' | 'apprenant_id' | 'module_id'> &
  Partial<Pick<ResultatFormation, 'etat' | 'note' | 'date_reussite' | 'date_delivrance' | 'reference'>>;

/** Chosen option index per question id. */
export type Reponses = Readonly<Record<string, number>>;

function premierDocument(module: DefinitionModule): string | undefined {
  return module.documents[0]?.nom;
}

/** The label of the first required field, else of the first field, else "Référence". */
function champDuFormulaire(module: DefinitionModule): string {
  return (module.champs.find((c) => c.obligatoire) ?? module.champs[0])?.libelle ?? 'Référence';
}

/** The quiz of a module, questions and options in their fixed order. */
export function questionnaireModule(module: DefinitionModule): QuestionQuiz[] {
  const nom = module.nom;
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${nom} » ?`,
      options: [module.objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${nom} » ?`,
      options: ['Clé API distante', champDuFormulaire(module), 'Mot de passe serveur'],
      bonneIndex: 1,
    },
    {
      id: 'q3',
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', premierDocument(module) ?? `Document ${nom} A4`, 'Une page web externe'],
      bonneIndex: 1,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
    },
  ];
}

/** The last four digits of the epoch milliseconds. */
function quatreChiffres(ms: number): string {
  return String(Math.trunc(ms)).slice(-4).padStart(4, '0');
}

/** "CERT-<product code>-<MODULE ID>-<4 digits>". */
export function referenceCertificat(moduleId: string, ms: number): string {
  return `CERT-${descripteurApplication.prefixeHwid}-${moduleId.toUpperCase()}-${quatreChiffres(ms)}`;
}

/** "DIPL-<product code>-<4 digits>", made anew at every opening of the diploma, never stored. */
export function referenceDiplome(ms: number): string {
  return `DIPL-${descripteurApplication.prefixeHwid}-${quatreChiffres(ms)}`;
}

export function idResultat(apprenant: string, moduleId: string): string {
  return `${apprenant}::${moduleId}`;
}

/** A module is passed when its stored best mark reaches the pass mark. */
export function moduleReussi(resultat: ResultatLu | undefined): boolean {
  return resultat?.note !== undefined && resultat.note >= SEUIL_REUSSITE;
}

/** The diploma needs every module of the catalogue passed (and at least one module). */
export function diplomeDisponible(
  modules: readonly DefinitionModule[],
  resultats: Readonly<Record<string, ResultatLu | undefined>>,
): boolean {
  return modules.length > 0 && modules.every((m) => moduleReussi(resultats[m.id]));
}

function texte(v: unknown): string | undefined {
  return typeof v === 'string' ? v : undefined;
}

/**
 * The learner's entries of the store, by module id; anything malformed is dropped or reads as absent
 * (a mark outside 0..20 is no mark).
 */
export function resultatsApprenant(
  entrees: readonly unknown[],
  apprenant: string,
): Record<string, ResultatLu> {
  const parModule: Record<string, ResultatLu> = {};
  for (const e of entrees) {
    if (typeof e !== 'object' || e === null) continue;
    const brut = e as Record<string, unknown>;
    if (brut.apprenant_id !== apprenant || typeof brut.module_id !== 'string') continue;
    const lu: ResultatLu = {
      id: idResultat(apprenant, brut.module_id),
      apprenant_id: apprenant,
      module_id: brut.module_id,
    };
    if (typeof brut.note === 'number' && brut.note >= 0 && brut.note <= 20) lu.note = brut.note;
    if (brut.etat === 'reussi' || brut.etat === 'en_cours') lu.etat = brut.etat;
    const dateReussite = texte(brut.date_reussite);
    const dateDelivrance = texte(brut.date_delivrance);
    const reference = texte(brut.reference);
    if (dateReussite !== undefined) lu.date_reussite = dateReussite;
    if (dateDelivrance !== undefined) lu.date_delivrance = dateDelivrance;
    if (reference !== undefined) lu.reference = reference;
    parModule[brut.module_id] = lu;
  }
  return parModule;
}

export type Correction =
  | { ok: false; message: string }
  | { ok: true; resultat: ResultatFormation; note: number; bonnes: number; message: string };

/**
 * Marks a submitted quiz: 4 points per right answer. The stored mark is the best so far; the dates
 * of success and issue are set the first time the best mark reaches the pass mark, and the
 * certificate reference at the first submitted quiz, pass or fail; none of them changes afterwards.
 * The message speaks of this attempt's mark, not of the best.
 */
export function corrigerQuiz(
  module: DefinitionModule,
  apprenant: string,
  reponses: Reponses,
  precedent: ResultatLu | undefined,
  maintenant: Date = new Date(),
): Correction {
  const questions = questionnaireModule(module);
  const choisies = questions.filter((q) => Number.isInteger(reponses[q.id]));
  if (choisies.length < questions.length) {
    return {
      ok: false,
      message: `Répondez à l'ensemble des ${questions.length} questions avant de valider votre évaluation.`,
    };
  }
  const bonnes = questions.filter((q) => reponses[q.id] === q.bonneIndex).length;
  const note = bonnes * POINTS_PAR_QUESTION;
  const meilleure = Math.max(precedent?.note ?? 0, note);
  const aujourdhui = dateDuJour(maintenant);
  const resultat: ResultatFormation = {
    id: idResultat(apprenant, module.id),
    apprenant_id: apprenant,
    module_id: module.id,
    etat: meilleure >= SEUIL_REUSSITE ? 'reussi' : 'en_cours',
    note: meilleure,
    reference: precedent?.reference ?? referenceCertificat(module.id, maintenant.getTime()),
  };
  const dateReussite =
    meilleure >= SEUIL_REUSSITE ? (precedent?.date_reussite ?? aujourdhui) : precedent?.date_reussite;
  const dateDelivrance =
    meilleure >= SEUIL_REUSSITE ? (precedent?.date_delivrance ?? aujourdhui) : precedent?.date_delivrance;
  if (dateReussite !== undefined) resultat.date_reussite = dateReussite;
  if (dateDelivrance !== undefined) resultat.date_delivrance = dateDelivrance;
  const message =
    note >= SEUIL_REUSSITE
      ? `Évaluation réussie pour « ${module.nom} » : ${note}/20 (${bonnes}/${questions.length} bonnes réponses). Certificat officiel débloqué !`
      : `Note obtenue : ${note}/20 (${bonnes}/${questions.length}). Le seuil requis est de ${SEUIL_REUSSITE}/20 — relisez le guide et réessayez.`;
  return { ok: true, resultat, note, bonnes, message };
}
