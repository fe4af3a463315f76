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
