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
    for (let i = 0; i < n; i++) {
      const debut = performance.now();
      await window.sonde.enregistrerFiche(
        'commandes_salle',
        { numero_addition: `COM-2026-${i}`, quantite: 2, prix_unitaire: 3500, statut: 'Servi & Encaissé' },
        'bench',
      );
      durees.push(performance.now() - debut);
    }
    durees.sort((a, b) => a - b);
    const debut = performance.now();
    const verification = await window.sonde.verifierJournal();
    return {
      medianeMs: durees[Math.floor(n / 2)]!,
      p95Ms: durees[Math.floor(n * 0.95)]!,
      verificationMs: performance.now() - debut,
      verification,
    };
  }, SAUVEGARDES);
  console.log(
    [
      `enregistrerFiche (avec son entrée de journal), ${SAUVEGARDES} enregistrements :`,
      `  médiane ${mesures.medianeMs.toFixed(2)} ms, 95e centile ${mesures.p95Ms.toFixed(2)} ms`,
      `verifierJournal sur ${mesures.verification.total} entrées : ${mesures.verificationMs.toFixed(0)} ms` +
        ` (intact : ${mesures.verification.intact})`,
    ].join('\n'),
  );
});
