// Record saves with their journal entry, and verification of the whole journal, in real Chromium.
import { it } from 'vitest';
import { interfaceDeTest } from '../tests/e2e/outils/interface';

const SAUVEGARDES = 10_000;

const essai = interfaceDeTest();

it(`enregistrerFiche × ${SAUVEGARDES} then verifierJournal`, async () => {
  const { page } = essai;
  await page.goto(`${essai.url}sonde/`);
  const mesures = await page.evaluate(async (n) => {
    await window.sondePrete;
    const durees: number[] = [];
    // The floor, measured beside the saves: a transaction putting one "meta" entry, synced to the
    // disk like every save, one after every ten saves.
    const base = window.sonde.baseLocale();
    const plancher: number[] = [];
    for (let i = 0; i < n; i++) {
      const debut = performance.now();
      await window.sonde.enregistrerFiche(
        'commandes_salle',
        { numero_addition: `COM-2026-${i}`, quantite: 2, prix_unitaire: 3500, statut: 'Servi & Encaissé' },
        'bench',
      );
      durees.push(performance.now() - debut);
      if (i % 10 === 9) {
        const t = performance.now();
        await base.transaction('rw', ['meta'], () =>
          base.table('meta').put({ cle: 'banc_plancher', valeur: i }),
        );
        plancher.push(performance.now() - t);
      }
    }
    durees.sort((a, b) => a - b);
    plancher.sort((a, b) => a - b);
    const debut = performance.now();
    const verification = await window.sonde.verifierJournal();
    return {
      medianeMs: durees[Math.floor(n / 2)]!,
      p95Ms: durees[Math.floor(n * 0.95)]!,
      plancherMs: plancher[Math.floor(plancher.length / 2)]!,
      plancherP95Ms: plancher[Math.floor(plancher.length * 0.95)]!,
      verificationMs: performance.now() - debut,
      verification,
    };
  }, SAUVEGARDES);
  console.log(
    [
      `enregistrerFiche (avec son entrée de journal), ${SAUVEGARDES} enregistrements :`,
      `  médiane ${mesures.medianeMs.toFixed(2)} ms, 95e centile ${mesures.p95Ms.toFixed(2)} ms`,
      `  plancher (une entrée « meta » par transaction, toutes les 10 sauvegardes) : médiane ` +
        `${mesures.plancherMs.toFixed(2)} ms, 95e centile ${mesures.plancherP95Ms.toFixed(2)} ms`,
      `verifierJournal sur ${mesures.verification.total} entrées : ${mesures.verificationMs.toFixed(0)} ms` +
        ` (intact : ${mesures.verification.intact})`,
    ].join('\n'),
  );
});

const NOMMEES = 400;

it(`enregistrerFiche of a named record × ${NOMMEES}, with no tombstone and with a full list of them`, async () => {
  const { page } = essai;
  await page.goto(`${essai.url}sonde/`);
  const medianes = await page.evaluate(async (n) => {
    await window.sondePrete;
    const s = window.sonde;
    // Every edit and every paid line names its record, whose tombstone the save drops if there is one.
    const mediane = async (prefixe: string) => {
      const durees: number[] = [];
      for (let i = 0; i < n; i++) {
        const debut = performance.now();
        await s.enregistrerFiche(
          'commandes_salle',
          { id: `${prefixe}-${i}`, numero_addition: `COM-${prefixe}-${i}`, quantite: 1, prix_unitaire: 3500 },
          'bench',
        );
        durees.push(performance.now() - debut);
      }
      return durees.sort((a, b) => a - b)[Math.floor(n / 2)]!;
    };
    const sans = await mediane('sans');
    await s.supprimerFiches(
      'carte_plats',
      Array.from({ length: 2000 }, (_, i) => `plat-supprime-${i}`),
      'bench',
    );
    const avec = await mediane('avec');
    return { sans, avec };
  }, NOMMEES);
  console.log(
    `enregistrerFiche d'une fiche nommée, ${NOMMEES} enregistrements : médiane ${medianes.sans.toFixed(2)} ms ` +
      `sans tombstone, ${medianes.avec.toFixed(2)} ms avec une liste pleine (2000 tombstones)`,
  );
});
