// Training in the real interface, in Chromium: practice in training mode, the quiz, the certificate
// and its PDF; then the help and about screens, and screenshots of these screens.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { creerProprietaire } from './outils/acces';
import { SORTIE_TESTS } from './outils/hote';
import { interfaceDeTest } from './outils/interface';

const essai = interfaceDeTest(async ({ page, url }) => {
  page.setDefaultTimeout(15_000);
  await page.goto(url);
  await creerProprietaire(page);
});

const SORTIE = join(SORTIE_TESTS, 'formation');
mkdirSync(SORTIE, { recursive: true });

/** Page model of the training screen. */
const formation = {
  ouvrir: async (page: Page) => {
    await page.getByTestId('nav-formation').click();
    await page.getByTestId('ecran-formation').waitFor();
  },
  carte: (page: Page, moduleId: string) => page.getByTestId(`formation-${moduleId}`),
  message: (page: Page) => page.getByTestId('message-formation').locator('span').textContent(),
  /** Opens the quiz of a module and answers it with the first `justes` questions right. */
  repondre: async (page: Page, moduleId: string, justes: number) => {
    await page.getByTestId(`evaluer-${moduleId}`).click();
    const questions = page.getByTestId('quiz-formation').locator('fieldset');
    await expect.poll(() => questions.count()).toBe(5);
    // The right option of each question, in order (the quiz's fixed key).
    const bonnes = [0, 1, 1, 0, 1];
    for (let i = 0; i < 5; i++) {
      const choix = i < justes ? bonnes[i]! : (bonnes[i]! + 1) % 3;
      await questions.nth(i).getByRole('radio').nth(choix).check();
    }
  },
  soumettre: (page: Page) => page.getByTestId('soumettre-quiz-formation').click(),
};

async function choisirTheme(page: Page, theme: 'clair' | 'sombre') {
  if ((await page.evaluate(() => document.documentElement.dataset.theme)) === theme) return;
  if (await page.getByTestId('bouton-theme').isVisible()) {
    await page.getByTestId('bouton-theme').click();
  } else {
    await page.getByTestId('btn-nav-plus').click();
    await page
      .getByTestId('drawer-plus')
      .getByRole('button', { name: /Mode (sombre|clair)/ })
      .click();
  }
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
}

async function lireBase(page: Page) {
  await page.goto(`${essai.url}sonde/`);
  return page.evaluate(async () => {
    await window.sondePrete;
    return {
      plats: await window.sonde.lireTout<Record<string, unknown>>('carte_plats'),
      journal: await window.sonde.lireTout<Record<string, unknown>>('journal'),
      formation: await window.sonde.lireTout<Record<string, unknown>>('formation'),
    };
  });
}

it('a learner practises on training records, passes a quiz and gets the certificate', async () => {
  const { page } = essai;
  await formation.ouvrir(page);
  expect(await page.getByTestId('progression-formation').textContent()).toBe('0 module(s) réussi(s) sur 5');
  expect(await formation.carte(page, 'module1').textContent()).toContain('À commencer');

  // Practice: the module opens in training mode and the dish saved there is a training record.
  await formation
    .carte(page, 'module1')
    .getByRole('button', { name: "S'entraîner en mode formation" })
    .click();
  await page.getByText('Mode formation — Données fictives isolées').waitFor();
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-designation').fill('Alloco entraînement');
  await page.getByTestId('champ-cout_revient').fill('500');
  await page.getByTestId('champ-prix_unitaire').fill('1000');
  await page.getByTestId('champ-portions_jour').fill('12');
  await page.getByTestId('bouton-enregistrer').click();
  await expect
    .poll(() => page.getByTestId('message-info-module').locator('span').textContent())
    .toBe('Enregistrement créé avec succès.');

  // Back to the real data: the training dish is in no list and no count.
  await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
  await expect.poll(() => page.getByText('Mode formation — Données fictives isolées').count()).toBe(0);
  await page.getByText('Aucun élément enregistré dans').waitFor();
  await page.getByTestId('nav-accueil').click();
  await expect.poll(() => page.getByTestId('kpi-total-fiches').textContent()).toBe('0');

  await formation.ouvrir(page);
  await expect.poll(() => page.getByTestId('fiches-formation-module1').textContent()).toBe('1');

  // A first attempt with three right answers fails, a second one with five passes.
  await formation.repondre(page, 'module1', 3);
  await formation.soumettre(page);
  await expect
    .poll(() => formation.message(page))
    .toBe('Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.');
  expect(await formation.carte(page, 'module1').textContent()).toContain('À reprendre');
  expect(await page.getByTestId('certificat-module1').count()).toBe(0);

  await formation.repondre(page, 'module1', 5);
  await page.screenshot({ path: join(SORTIE, 'quiz-1280x800-clair.png') });
  await formation.soumettre(page);
  await expect
    .poll(() => formation.message(page))
    .toBe(
      'Évaluation réussie pour « Carte des plats traditionnels et boissons » : 20/20 (5/5 bonnes réponses). Certificat officiel débloqué !',
    );
  expect(await page.getByTestId('quiz-formation').count()).toBe(0);
  expect(await page.getByTestId('note-formation-module1').textContent()).toBe('20/20');
  expect(await page.getByTestId('progression-formation').textContent()).toBe('1 module(s) réussi(s) sur 5');

  await page.getByTestId('certificat-module1').click();
  const fenetre = page.getByRole('dialog', { name: 'Titre officiel KALUMO' });
  await fenetre.getByRole('heading', { name: 'Certificat de réussite KALUMO' }).waitFor();
  const texte = await fenetre.textContent();
  expect(texte).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
  expect(texte).toContain(
    'KALUMO certifie que proprietaire a réussi le module « Carte des plats traditionnels et boissons » de KALUMO Sobalo avec la note vérifiée de 20/20.',
  );

  // The PDF: saved through the file path (a download in a plain browser), one A4 page.
  const [telechargement] = await Promise.all([
    page.waitForEvent('download'),
    page.getByTestId('telecharger-titre-pdf').click(),
  ]);
  const nomFichier = telechargement.suggestedFilename();
  expect(nomFichier).toMatch(/^Certificat-KALUMO-CERT-SBL-MODULE1-\d{4}\.pdf$/);
  const chemin = join(SORTIE, 'certificat.pdf');
  await telechargement.saveAs(chemin);
  await expect.poll(() => formation.message(page)).toBe(`Fichier « ${nomFichier} » téléchargé.`);
  const infos = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
  expect(infos).toMatch(/Pages:\s+1\n/);
  expect(infos).toMatch(/Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/);
  const textePdf = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  const reference = nomFichier.slice('Certificat-KALUMO-'.length, -'.pdf'.length);
  for (const attendu of [
    'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
    'Décerné à proprietaire',
    "KALUMO certifie que proprietaire a réussi avec succès le module « Carte des plats traditionnels et boissons » de la formation officielle à l'utilisation de KALUMO Sobalo, avec la note vérifiée de 20/20 (seuil requis : 14/20).",
    'Module validé Carte des plats traditionnels et boissons — Note 20/20',
    'Application métier KALUMO Sobalo (v1.0.1)',
    'Fait à Brazzaville, le',
    'Serge-Alain Mabika',
    `Réf. ${reference} · Page 1 / 1`,
  ])
    expect(textePdf).toContain(attendu);
  execFileSync('pdftoppm', ['-png', '-r', '80', '-singlefile', chemin, join(SORTIE, 'certificat-pdf')]);

  await page.keyboard.press('Escape');
  await expect.poll(() => fenetre.count()).toBe(0);

  const base = await lireBase(page);
  expect(base.plats).toHaveLength(1);
  expect(base.plats[0]).toMatchObject({ designation: 'Alloco entraînement', est_formation: true });
  expect(base.journal.map((e) => e.action)).toEqual(['INITIALISATION']);
  expect(base.formation).toEqual([
    expect.objectContaining({ id: 'proprietaire::module1', etat: 'reussi', note: 20 }),
  ]);
  expect(String(base.formation[0]!.reference)).toMatch(/^CERT-SBL-MODULE1-\d{4}$/);
});

it('the help starts on its first page and leads to a module', async () => {
  const { page } = essai;
  await page.goto(essai.url);
  await page.getByTestId('nav-aide').click();
  const aide = page.getByTestId('ecran-aide');
  await aide.getByRole('heading', { name: '1. Travail 100 % hors ligne et données locales' }).waitFor();
  expect(await page.getByTestId('onglet-aide-demarrage').getAttribute('aria-selected')).toBe('true');
  await page.getByTestId('onglet-aide-module2').click();
  await aide
    .getByRole('heading', { name: 'Module : Service en salle, tables et commandes midi/soir' })
    .waitFor();
  await page.getByTestId('aide-ouvrir-module2').click();
  await page.getByTestId('module-module2').waitFor();

  await page.getByTestId('nav-apropos').click();
  const apropos = page.getByTestId('ecran-apropos');
  await apropos.getByRole('heading', { name: 'À propos — KALUMO Sobalo' }).waitFor();
  // Every drawing of the publisher loads.
  const images = apropos.locator('img');
  await expect
    .poll(() => images.evaluateAll((liste) => liste.map((i) => (i as HTMLImageElement).naturalWidth > 0)))
    .toEqual([true, true, true, true]);
});

it('screenshots of the training screen, a quiz, a certificate, the help and about screens, in both themes', async () => {
  const { page } = essai;
  for (const [largeur, hauteur] of [
    [1280, 800],
    [390, 844],
  ] as const) {
    await page.setViewportSize({ width: largeur, height: hauteur });
    for (const theme of ['clair', 'sombre'] as const) {
      await page.goto(essai.url);
      await page.getByTestId('titre-accueil').waitFor();
      await choisirTheme(page, theme);
      const nom = (ecran: string) => join(SORTIE, `${ecran}-${largeur}x${hauteur}-${theme}.png`);
      if (largeur < 640) {
        await page.getByTestId('btn-nav-plus').click();
        await page.getByTestId('drawer-plus').getByRole('button', { name: 'Formation' }).click();
      } else {
        await page.getByTestId('nav-formation').click();
      }
      await page.getByTestId('ecran-formation').waitFor();
      await page.screenshot({ path: nom('formation') });
      await formation.repondre(page, 'module2', 4);
      await page.getByTestId('quiz-formation').scrollIntoViewIfNeeded();
      await page.screenshot({ path: nom('quiz') });
      await page.getByRole('button', { name: 'Annuler' }).click();
      await page.getByTestId('certificat-module1').click();
      await page.getByTestId('titre-officiel').locator('img').last().waitFor();
      await page.screenshot({ path: nom('certificat') });
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByTestId('fenetre-titre').count()).toBe(0);
      await page.evaluate(() => window.dispatchEvent(new Event('kalumo-back')));
      await page.getByTestId('titre-accueil').waitFor();
      await page.getByRole('button', { name: 'Guide interactif' }).click();
      await page.getByTestId('onglet-aide-module1').click();
      await page.screenshot({ path: nom('aide') });
      await page.evaluate(() => window.dispatchEvent(new Event('kalumo-back')));
      await page.getByTestId('titre-accueil').waitFor();
      if (largeur < 640) {
        await page.getByTestId('btn-nav-plus').click();
        await page.getByTestId('drawer-plus').getByRole('button', { name: 'À propos' }).click();
      } else {
        await page.getByTestId('nav-apropos').click();
      }
      await page.getByTestId('carte-editeur').locator('img').last().waitFor();
      await page.screenshot({ path: nom('apropos'), fullPage: true });
    }
  }
});

it('the diploma opens once every module is passed, with a new reference at each opening', async () => {
  const { page } = essai;
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${essai.url}sonde/`);
  await page.evaluate(async () => {
    await window.sondePrete;
    for (const id of ['module2', 'module3', 'module4', 'module5'])
      await window.sonde.ecrireUn('formation', {
        id: `proprietaire::${id}`,
        apprenant_id: 'proprietaire',
        module_id: id,
        etat: 'reussi',
        note: 16,
        date_reussite: '02/11/2026',
        date_delivrance: '02/11/2026',
        reference: `CERT-SBL-${id.toUpperCase()}-0001`,
      });
  });
  await page.goto(essai.url);
  await formation.ouvrir(page);
  await expect
    .poll(() => page.getByTestId('progression-formation').textContent())
    .toBe('5 module(s) réussi(s) sur 5');
  const references: string[] = [];
  for (let i = 0; i < 2; i++) {
    await page.getByTestId('ouvrir-diplome').click();
    const titre = page.getByTestId('titre-officiel');
    expect(await titre.textContent()).toContain(
      "KALUMO certifie que proprietaire a réussi l'intégralité des 5 modules de formation à l'utilisation de KALUMO Sobalo.",
    );
    references.push((await titre.locator('.kalumo-titre-references span').first().textContent()) ?? '');
    await page.getByRole('dialog').getByRole('button', { name: 'Fermer' }).click();
  }
  expect(references[0]).toMatch(/^Réf. : DIPL-SBL-\d{4}$/);
  expect(references[1]).not.toBe(references[0]);

  await page.getByTestId('ouvrir-diplome').click();
  const [telechargement] = await Promise.all([
    page.waitForEvent('download'),
    page.getByTestId('telecharger-titre-pdf').click(),
  ]);
  expect(telechargement.suggestedFilename()).toMatch(/^Diplome-KALUMO-DIPL-SBL-\d{4}\.pdf$/);
  const chemin = join(SORTIE, 'diplome.pdf');
  await telechargement.saveAs(chemin);
  const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  expect(texte).toContain('DIPLÔME OFFICIEL KALUMO DE FIN DE FORMATION');
  expect(texte).toContain('Parcours validé Intégralité des 5 modules métier');
  execFileSync('pdftoppm', ['-png', '-r', '80', '-singlefile', chemin, join(SORTIE, 'diplome-pdf')]);
});
