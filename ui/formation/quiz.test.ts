import { describe, expect, it } from 'vitest';
import { catalogueModules, type DefinitionModule } from '../core/catalogue';
import {
  corrigerQuiz,
  diplomeDisponible,
  questionnaireModule,
  referenceDiplome,
  resultatsApprenant,
  type Reponses,
  type ResultatLu,
} from './quiz';

const module1 = catalogueModules[0]!;
const jour1 = new Date(2026, 10, 3, 9, 0, 0, 0);
jour1.setTime(jour1.getTime() + 4821);
const jour2 = new Date(2026, 10, 9, 15, 30);

/** Answers with the first `justes` questions right and the others wrong. */
function reponses(justes: number): Reponses {
  return Object.fromEntries(
    questionnaireModule(module1).map((q, i) => [q.id, i < justes ? q.bonneIndex : (q.bonneIndex + 1) % 3]),
  );
}

describe('quiz of a module', () => {
  it('asks about the module itself: its central object, a field of its form and its document', () => {
    const [q1, q2, q3] = questionnaireModule(module1);
    expect(q1!.options[q1!.bonneIndex]).toBe('Plat ou boisson');
    expect(q2!.options[q2!.bonneIndex]).toBe(module1.champs.find((c) => c.obligatoire)!.libelle);
    expect(q3!.options[q3!.bonneIndex]).toBe(module1.documents[0]!.nom);
    expect(q3!.enonce).toBe("Quel document officiel ce module permet-il d'éditer ?");
  });

  it('falls back when a module has no required field, no field or no document', () => {
    const sansObligatoire = {
      ...module1,
      champs: module1.champs.map((c) => ({ ...c, obligatoire: false })),
    } as DefinitionModule;
    expect(questionnaireModule(sansObligatoire)[1]!.options[1]).toBe(module1.champs[0]!.libelle);
    const vide = { ...module1, champs: [], documents: [] } as DefinitionModule;
    expect(questionnaireModule(vide)[1]!.options[1]).toBe('Référence');
    expect(questionnaireModule(vide)[2]!.options[1]).toBe(`Document ${module1.nom} A4`);
  });
});

describe('marking a quiz', () => {
  it('refuses an incomplete quiz and stores nothing', () => {
    const quatre = { ...reponses(5) };
    delete quatre.q5;
    expect(corrigerQuiz(module1, 'Awa Diop', quatre, undefined, jour1)).toEqual({
      ok: false,
      message: "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.",
    });
  });

  it('gives 4 points per right answer, with the pass mark at 14', () => {
    const cas: [number, number, 'reussi' | 'en_cours'][] = [
      [0, 0, 'en_cours'],
      [3, 12, 'en_cours'],
      [4, 16, 'reussi'],
      [5, 20, 'reussi'],
    ];
    for (const [justes, note, etat] of cas) {
      const c = corrigerQuiz(module1, 'Awa Diop', reponses(justes), undefined, jour1);
      expect(c.ok && [c.note, c.resultat.note, c.resultat.etat], `${justes} justes`).toEqual([
        note,
        note,
        etat,
      ]);
    }
  });

  it('keeps the reference of the first attempt, even a failed one, and dates the first success', () => {
    const premier = corrigerQuiz(module1, 'Awa Diop', reponses(3), undefined, jour1);
    if (!premier.ok) throw new Error(premier.message);
    expect(premier.resultat).toEqual({
      id: 'Awa Diop::module1',
      apprenant_id: 'Awa Diop',
      module_id: 'module1',
      etat: 'en_cours',
      note: 12,
      reference: 'CERT-SBL-MODULE1-' + String(jour1.getTime()).slice(-4),
    });
    expect(premier.message).toBe(
      'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.',
    );

    const second = corrigerQuiz(module1, 'Awa Diop', reponses(4), premier.resultat, jour2);
    if (!second.ok) throw new Error(second.message);
    expect(second.resultat).toMatchObject({
      etat: 'reussi',
      note: 16,
      date_reussite: '09/11/2026',
      date_delivrance: '09/11/2026',
      reference: premier.resultat.reference,
    });
    expect(second.message).toBe(
      'Évaluation réussie pour « Carte des plats traditionnels et boissons » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !',
    );
  });

  it('keeps the best mark and its dates after a worse attempt, but reports the attempt', () => {
    const reussi: ResultatLu = {
      id: 'Awa Diop::module1',
      apprenant_id: 'Awa Diop',
      module_id: 'module1',
      etat: 'reussi',
      note: 20,
      date_reussite: '03/11/2026',
      date_delivrance: '03/11/2026',
      reference: 'CERT-SBL-MODULE1-0042',
    };
    const c = corrigerQuiz(module1, 'Awa Diop', reponses(2), reussi, jour2);
    if (!c.ok) throw new Error(c.message);
    expect(c.resultat).toEqual({ ...reussi, etat: 'reussi' });
    expect(c.message).toMatch(/^Note obtenue : 8\/20 \(2\/5\)/);
  });
});

describe('stored results and the diploma', () => {
  it("reads the learner's entries only, and treats malformed values as absent", () => {
    const lus = resultatsApprenant(
      [
        { apprenant_id: 'Awa Diop', module_id: 'module1', note: 16, etat: 'reussi', reference: 'CERT-1' },
        { apprenant_id: 'Awa Diop', module_id: 'module2', note: '20', reference: 7, date_reussite: 3 },
        { apprenant_id: 'Paul', module_id: 'module3', note: 20 },
        { apprenant_id: 'Awa Diop', module_id: 'module5', note: 35, reference: 'CERT-5' },
        { apprenant_id: 'Awa Diop', module_id: 4, note: 20 },
        null,
        'texte',
      ],
      'Awa Diop',
    );
    expect(Object.keys(lus)).toEqual(['module1', 'module2', 'module5']);
    expect(lus.module5).not.toHaveProperty('note');
    expect(lus.module2).toEqual({ id: 'Awa Diop::module2', apprenant_id: 'Awa Diop', module_id: 'module2' });
    expect(lus.module1!.note).toBe(16);
  });

  it('is open when every module of the catalogue reaches the pass mark', () => {
    const tous = (note: number) =>
      Object.fromEntries(
        catalogueModules.map((m) => [m.id, { id: m.id, apprenant_id: 'A', module_id: m.id, note }]),
      );
    expect(diplomeDisponible(catalogueModules, tous(14))).toBe(true);
    expect(diplomeDisponible(catalogueModules, { ...tous(20), module5: undefined })).toBe(false);
    expect(diplomeDisponible(catalogueModules, { ...tous(20), module3: { ...tous(12).module3! } })).toBe(
      false,
    );
    expect(diplomeDisponible([], {})).toBe(false);
  });

  it('gives the diploma a reference from the current time', () => {
    expect(referenceDiplome(1_790_000_001_234)).toBe('DIPL-SBL-1234');
    expect(referenceDiplome(7)).toBe('DIPL-SBL-0007');
  });
});
