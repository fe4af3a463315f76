// PIN hashing with the product's 600 000 PBKDF2 iterations in real Chromium, and how long the page's
// thread stays blocked meanwhile (the longest gap between 10 ms timer ticks).
import { it } from 'vitest';
import { interfaceDeTest } from '../tests/e2e/outils/interface';

const ESSAIS = 7;

const essai = interfaceDeTest();

it(`hacherSecret × ${ESSAIS} (600 000 itérations)`, async () => {
  const { page } = essai;
  await page.goto(`${essai.url}sonde/`);
  const mesures = await page.evaluate(async (n) => {
    await window.sondePrete;
    const sel = window.sonde.genererSel();
    const durees: number[] = [];
    let pireEcart = 0;
    for (let i = 0; i < n; i++) {
      let dernier = performance.now();
      const tic = setInterval(() => {
        const maintenant = performance.now();
        pireEcart = Math.max(pireEcart, maintenant - dernier);
        dernier = maintenant;
      }, 10);
      const debut = performance.now();
      await window.sonde.hacherSecret('123456', sel);
      durees.push(performance.now() - debut);
      clearInterval(tic);
    }
    durees.sort((a, b) => a - b);
    return { medianeMs: durees[Math.floor(n / 2)]!, maxMs: durees[n - 1]!, pireEcartMs: pireEcart };
  }, ESSAIS);
  console.log(
    [
      `hacherSecret, 600 000 itérations, ${ESSAIS} essais : médiane ${mesures.medianeMs.toFixed(0)} ms,` +
        ` maximum ${mesures.maxMs.toFixed(0)} ms`,
      `plus long blocage du fil de la page pendant le calcul : ${mesures.pireEcartMs.toFixed(0)} ms` +
        ' (minuterie de 10 ms)',
    ].join('\n'),
  );
});
