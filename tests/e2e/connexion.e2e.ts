import { expect, it } from 'vitest';
import { creerProprietaire, deverrouiller, PIN_PROPRIETAIRE, verrouiller } from './outils/acces';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest(async ({ page, url }) => {
  // The page's clock is under the test's control: the 15-minute locks are reached by jumping ahead.
  await page.clock.install();
  await page.goto(url);
  await creerProprietaire(page);
});

const accueil = () => essai.page.getByRole('heading', { name: 'Tableau de bord — Chez Awa' });

/** Makes the page hidden or visible again, as when the window is minimised and restored. */
async function basculerVisibilite(etat: 'hidden' | 'visible') {
  await essai.page.evaluate((e) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => e });
    document.dispatchEvent(new Event('visibilitychange'));
  }, etat);
}

it('locks by hand; a wrong PIN is refused and emptied, the right one unlocks', async () => {
  const { page } = essai;
  await verrouiller(page);
  await page.getByText('Session verrouillée manuellement.').waitFor();
  expect(await page.getByLabel('Compte *').inputValue()).toBe('proprietaire');
  expect(await page.evaluate(() => sessionStorage.getItem('kalumo-session-uid'))).toBeNull();

  await page.getByLabel('Code PIN (6 chiffres) *').fill('12x3');
  expect(await page.getByTestId('statut-pin').textContent()).toBe('3 / 6 chiffres saisis');
  await page.getByLabel('Code PIN (6 chiffres) *').fill('654321');
  expect(await page.getByTestId('statut-pin').textContent()).toBe('PIN complet — prêt à déverrouiller');
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  await page.getByRole('alert').filter({ hasText: 'Code PIN incorrect. Veuillez réessayer.' }).waitFor();
  expect(await page.getByLabel('Code PIN (6 chiffres) *').inputValue()).toBe('');

  // The hash is held until the test releases it, so that the busy state can be seen.
  await page.evaluate(() => {
    const subtle = crypto.subtle;
    const original = subtle.deriveBits.bind(subtle);
    subtle.deriveBits = (...args: Parameters<SubtleCrypto['deriveBits']>) =>
      new Promise<ArrayBuffer>((fin) => {
        (window as unknown as { liberer: () => void }).liberer = () => {
          subtle.deriveBits = original;
          fin(original(...args));
        };
      });
  });
  await deverrouiller(page, ' PROPRIETAIRE ', PIN_PROPRIETAIRE);
  const occupe = page.getByRole('button', { name: 'Vérification...' });
  await occupe.waitFor();
  expect(await occupe.isDisabled()).toBe(true);
  expect(await page.getByTestId('statut-pin').textContent()).toBe('Vérification sécurisée…');
  await page.evaluate(() => (window as unknown as { liberer: () => void }).liberer());
  await accueil().waitFor();
});

it('locks after 15 minutes without input, not before', async () => {
  const { page } = essai;
  await page.clock.fastForward('14:00');
  await page.clock.runFor(15_000);
  expect(await accueil().isVisible()).toBe(true);
  await page.clock.fastForward('01:05');
  await page.getByText("Verrouillage automatique après 15 minutes d'inactivité.").waitFor();
  await deverrouiller(page, 'proprietaire', PIN_PROPRIETAIRE);
  await accueil().waitFor();
});

it('locks after 15 minutes in the background; a shorter absence keeps the session', async () => {
  const { page } = essai;
  await basculerVisibilite('hidden');
  await page.clock.fastForward('14:00');
  await basculerVisibilite('visible');
  await page.clock.runFor(15_000);
  expect(await accueil().isVisible()).toBe(true);

  await basculerVisibilite('hidden');
  await page.clock.fastForward('15:00');
  await basculerVisibilite('visible');
  await page.getByText('Verrouillage automatique après 15 minutes en arrière-plan.').waitFor();
});

it('a reload without an open session asks for the PIN with the start-up reason', async () => {
  const { page } = essai;
  await page.reload();
  await page.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.').waitFor();
});
