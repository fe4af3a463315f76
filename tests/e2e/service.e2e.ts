// A service end to end: a waiter's phone takes an order, the cook's phone sees it and marks it ready,
// the owner takes the payment on the main device (the real executable in browser mode, sharing on
// 127.0.0.1), and the dining-room module, its indicators, the journal and the receipt's PDF agree.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHoteNavigateur, Maitre, portLibre, Telephone } from './outils/equipe';
import { SORTIE_TESTS } from './outils/hote';
import { photographierThemes, texteDe } from './outils/ecran';

/** The phones' sync runs every two seconds: what one phone writes shows on another within 6 s. */
const DELAI_SYNC = { timeout: 6_000 };
const ATTENTE = { timeout: 15_000 };

let hote: Awaited<ReturnType<typeof demarrerHoteNavigateur>>;
let maitre: Maitre;
let serveur: Telephone;
let cuisinier: Telephone;

/** Digits of a text, as a number ("59 500 FCFA" → 59500). */
const nombre = (texte: string | null) => Number((texte ?? '').replace(/\D/g, ''));
async function creerPlat(page: Page, code: string, designation: string, categorie: string, prix: string) {
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-code_plat').fill(code);
  await page.getByTestId('champ-designation').fill(designation);
  await page.getByTestId('champ-categorie').selectOption(categorie);
  await page.getByTestId('champ-cout_revient').fill('300');
  await page.getByTestId('champ-prix_unitaire').fill(prix);
  await page.getByTestId('champ-portions_jour').fill('40');
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('liste-module1').waitFor();
}

/** Buttons of the service screens smaller than a finger (44 px high). */
const petitsBoutons = (page: Page) =>
  page
    .locator('.kalumo-service button')
    .evaluateAll((boutons) => boutons.filter((b) => b.getBoundingClientRect().height < 44).length);

/** Nothing on the page is wider than the window. */
const largeurDebordante = (page: Page) =>
  page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

/** The figure of one indicator of the dining-room list (no search, so over every record). */
async function indicateur(page: Page, libelle: string): Promise<number> {
  return nombre(
    await page.locator('.kalumo-kpi', { hasText: libelle }).locator('.kalumo-kpi-value').textContent(),
  );
}

/**
 * A bill typed in the dining-room form: once an ordinary record exists, the indicators leave the
 * samples out, so the figures before the service are those of real records too.
 */
async function creerAddition(page: Page) {
  await ouvrirSalle(page);
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-numero_table').fill('Table 9');
  await page.getByTestId('champ-code_plat').fill('PLT-SBL-002');
  await page.getByTestId('champ-nb_couverts').fill('2');
  await page.getByTestId('champ-quantite').fill('2');
  await page.getByTestId('champ-prix_unitaire').fill('3500');
  await page.getByTestId('champ-montant_verse').fill('7000');
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('liste-module2').waitFor();
}

/** The restaurant's contact details, typed in the identity card of the settings. */
const COORDONNEES = {
  adresse: 'Avenue de la Paix, Poto-Poto, Brazzaville',
  telephone: '+242 06 123 45 67',
  numeroFiscal: 'M2026000123',
};

async function renseignerCoordonnees(page: Page) {
  await page.getByTestId('bouton-parametres').click();
  await page.getByLabel('Adresse').fill(COORDONNEES.adresse);
  await page.getByLabel('Téléphone').fill(COORDONNEES.telephone);
  await page.getByLabel("N° d'identification fiscale").fill(COORDONNEES.numeroFiscal);
  await page.getByRole('button', { name: "Enregistrer l'identité" }).click();
  await page.getByText('Identité et préférences documentaires enregistrées.').waitFor();
}

async function ouvrirSalle(page: Page) {
  await page.getByTestId('nav-module2').click();
  await page.getByTestId('liste-module2').waitFor();
  await page.getByTestId('recherche-module2').fill('');
}

beforeAll(async () => {
  await mkdir(SORTIE_TESTS, { recursive: true });
  hote = await demarrerHoteNavigateur();
  maitre = await Maitre.ouvrir(hote.url, await portLibre());
  await maitre.page.getByTestId('charger-exemples').click();
  await maitre.page.getByTestId('acces-module2').waitFor();
  await creerPlat(maitre.page, 'BOI-001', 'Jus de bissap glacé', 'Jus locaux & Boissons', '1000');
  await creerPlat(maitre.page, 'ACC-001', 'Alloco (banane plantain frite)', 'Accompagnements', '1500');
  await creerAddition(maitre.page);
  await renseignerCoordonnees(maitre.page);
  await maitre.equipe();
  const base = `http://127.0.0.1:${await maitre.partager()}`;
  const codeServeur = await maitre.creerCollaborateur('Awa Traoré', 'awa', 'operateur');
  serveur = await Telephone.ouvrir();
  // The waiter's phone runs on a clock the test can move: its 5-minute idle close is reached at once.
  await serveur.page.clock.install();
  await serveur.rejoindre(base, codeServeur);
  await maitre.equipe();
  const codeCuisinier = await maitre.creerCollaborateur('Moussa Diallo', 'moussa', 'operateur');
  cuisinier = await Telephone.ouvrir();
  await cuisinier.rejoindre(base, codeCuisinier, '975310');
});

afterAll(async () => {
  await serveur?.fermer();
  await cuisinier?.fermer();
  await maitre?.fermer();
  hote?.processus.kill('SIGTERM');
  await hote?.home.supprimer();
});

describe('a table served from the phones and paid on the main device', () => {
  let numero = '';
  let avant = { ca: 0, encaissees: 0 };

  it('the waiter opens "Table 5" on the phone, orders three dishes with a note and sends them', async () => {
    await ouvrirSalle(maitre.page);
    avant = {
      ca: await indicateur(maitre.page, "Chiffre d'affaires salle"),
      encaissees: await indicateur(maitre.page, 'Additions encaissées'),
    };
    const page = serveur.page;
    await page.getByTestId('nav-service').click();
    await page.getByTestId('service-table').fill('Table 5');
    await page.getByTestId('service-table').press('Enter');
    await page.getByTestId('ajouter-BOI-001').waitFor(ATTENTE);
    await photographierThemes(page, 'service-commande-telephone');
    for (const code of ['BOI-001', 'ACC-001', 'PLT-SBL-004'])
      await page.getByTestId(`ajouter-${code}`).click();
    await page.getByTestId('note-PLT-SBL-004').fill('sans piment');
    await page.getByTestId('note-PLT-SBL-004').press('Enter');
    await page.getByTestId('barre-navigation-bas').waitFor();
    expect(await texteDe(page, 'commande-total')).toContain('7 000 FCFA');
    // A reload (a flat battery, a power cut) loses nothing of an order not sent yet.
    await page.reload();
    await page.getByTestId('nav-service').click();
    await page.getByTestId('table-Table 5').click();
    expect(await texteDe(page, 'commande-total')).toContain('7 000 FCFA');
    await expect.poll(() => page.getByTestId('note-PLT-SBL-004').inputValue(), ATTENTE).toBe('sans piment');
    expect(await largeurDebordante(page)).toBe(0);
    expect(await petitsBoutons(page)).toBe(0);
    await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
    await expect
      .poll(
        () => page.getByTestId('lignes-commande').getByText('En cuisine', { exact: true }).count(),
        ATTENTE,
      )
      .toBe(3);
    numero = ((await page.locator('.kalumo-commande-numero').textContent()) ?? '').replace('N° ', '').trim();
    expect(numero).toMatch(/^COM-\d{4}-\d{4}$/);
    await page.getByRole('button', { name: 'Retour aux tables' }).click();
    await page.getByTestId('table-Table 5').waitFor();
    await photographierThemes(page, 'service-tables-telephone');
  });

  it("the cook's phone shows the three lines within the sync delay and marks them ready", async () => {
    const page = cuisinier.page;
    await page.getByTestId('btn-nav-plus').click();
    await page.getByTestId('nav-cuisine').click();
    const table = page.getByTestId('cuisine-Table 5');
    await table.waitFor(DELAI_SYNC);
    expect(await table.locator('li').count()).toBe(3);
    expect(await table.textContent()).toContain('sans piment');
    expect(await largeurDebordante(page)).toBe(0);
    await photographierThemes(page, 'service-cuisine-telephone');
    for (let reste = 3; reste > 0; reste--) {
      await table.getByRole('button', { name: 'Prête', exact: true }).first().click();
      await expect.poll(() => table.locator('li').count(), ATTENTE).toBe(reste - 1);
    }
    await page.getByText('Rien en attente').waitFor();
  });

  it('the waiter sees the three lines ready', async () => {
    const tuile = serveur.page.getByTestId('table-Table 5');
    await tuile.filter({ hasText: '3 prêtes' }).waitFor(DELAI_SYNC);
    await tuile.click();
    const lignes = serveur.page.getByTestId('lignes-commande');
    await expect.poll(() => lignes.getByText('Prête', { exact: true }).count(), DELAI_SYNC).toBe(3);
    await photographierThemes(serveur.page, 'service-pretes-telephone');
  });

  it('after the 5-minute idle close the same phone asks only for the password and the PIN', async () => {
    const page = serveur.page;
    await page.clock.fastForward('05:01');
    await page.clock.runFor(15_000);
    await page.getByTestId('ecran-rejoindre').waitFor(ATTENTE);
    expect(await page.getByTestId('erreur-rejoindre').textContent()).toBe(
      "Session Wi-Fi expirée après 5 minutes d'inactivité.",
    );
    // Straight to the login, the identifier known: neither the invitation code nor the identifier.
    expect(await page.getByTestId('identifiant-retenu').textContent()).toContain('awa');
    expect(await page.getByLabel('Identifiant collaborateur *').count()).toBe(0);
    expect(await page.getByLabel("Code d'invitation à 6 chiffres *").count()).toBe(0);
    const stockage = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
    for (const secret of ['135790', 'motdepasse2']) expect(stockage).not.toContain(secret);
    await photographierThemes(page, 'service-reconnexion-telephone');
    await page.getByLabel('Mot de passe personnel *').fill('motdepasse2');
    await page.getByLabel('Code PIN personnel à 6 chiffres *').fill('135790');
    await page.getByRole('button', { name: "Se connecter à l'équipe" }).click();
    await page.getByTestId('bandeau-wifi').waitFor(ATTENTE);
    expect(await largeurDebordante(page)).toBe(0);
  });

  it('the owner takes two lines in cash with change, then the third by mobile money, and the table closes', async () => {
    const page = maitre.page;
    await page.getByTestId('nav-service').click();
    // The cook's changes reach the main device through its next pull: the owner pays what it shows.
    await page.getByTestId('table-Table 5').filter({ hasText: '3 prêtes' }).waitFor(ATTENTE);
    await page.getByTestId('table-Table 5').click();
    await page.getByRole('button', { name: 'Encaisser' }).click();
    await page.getByRole('checkbox', { name: /Attiéké/ }).uncheck();
    expect(await texteDe(page, 'paiement-du')).toContain('2 500 FCFA');
    await page.getByTestId('paiement-mode').selectOption('Espèces');
    await page.getByTestId('paiement-recu').fill('5000');
    expect(await texteDe(page, 'paiement-monnaie')).toBe('Monnaie à rendre : 2 500 FCFA');
    await photographierThemes(page, 'service-encaissement-bureau');
    await page.getByRole('button', { name: "Valider l'encaissement" }).click();
    const recu = await texteDe(page, 'recu-texte');
    for (const attendu of ['REÇU', 'Chez Awa', 'Table 5', 'Monnaie rendue', '2 500 FCFA', 'Reste dû'])
      expect(recu).toContain(attendu);
    for (const attendu of [
      'Poto-Poto',
      `Tél. ${COORDONNEES.telephone}`,
      `N° fiscal ${COORDONNEES.numeroFiscal}`,
    ])
      expect(recu).toContain(attendu);

    await page.getByTestId('recu-pdf').click();
    await page.getByTestId('message-recu').filter({ hasText: 'Fichier enregistré dans' }).waitFor(ATTENTE);
    const chemin = join(hote.home.dossier, 'Documents', 'KALUMO Sobalo', `recu-${numero}.pdf`);
    expect(existsSync(chemin)).toBe(true);
    const pdf = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
    for (const attendu of [
      'Chez Awa',
      'Poto-Poto',
      `Tél. ${COORDONNEES.telephone}`,
      `N° fiscal ${COORDONNEES.numeroFiscal}`,
      'REÇU',
      'Jus de bissap glacé',
      '5 000 FCFA',
      '2 500 FCFA',
      numero,
    ])
      expect(pdf).toContain(attendu);
    const largeurPage = /Page size:\s+([\d.]+) x/.exec(
      execFileSync('pdfinfo', [chemin], { encoding: 'utf8' }),
    );
    expect(Math.round(Number(largeurPage?.[1]))).toBe(227);
    await photographierThemes(page, 'service-recu-bureau');
    await page.getByRole('button', { name: 'Fermer' }).click();

    await page.getByRole('button', { name: 'Encaisser' }).click();
    await page.getByTestId('paiement-mode').selectOption('MTN Mobile Money');
    await page.getByTestId('paiement-reference').fill('MP261214.1230.B45678');
    await page.getByTestId('paiement-telephone').fill('+242 06 612 34 56');
    await page.getByRole('button', { name: "Valider l'encaissement" }).click();
    expect(await texteDe(page, 'recu-texte')).toContain('MP261214.1230.B45678');
    await page.getByRole('button', { name: 'Fermer' }).click();
    await page.getByTestId('ecran-service').waitFor();
    expect(await page.getByTestId('table-Table 5').count()).toBe(0);
  });

  it('the dining-room module shows three records with one bill number; indicators and journal follow', async () => {
    const page = maitre.page;
    await ouvrirSalle(page);
    expect(await indicateur(page, "Chiffre d'affaires salle")).toBe(avant.ca + 7000);
    expect(await indicateur(page, 'Additions encaissées')).toBe(avant.encaissees + 3);
    await page.getByTestId('recherche-module2').fill(numero);
    await expect.poll(() => page.getByTestId('liste-module2').locator('tbody tr').count(), ATTENTE).toBe(3);
    await page.getByTestId('recherche-module2').fill('');

    await page.getByTestId('nav-journal').click();
    const lignes = page.locator('tr');
    await lignes.filter({ hasText: 'ENCAISSEMENT' }).first().waitFor();
    expect(await lignes.filter({ hasText: 'ENCAISSEMENT' }).count()).toBe(2);
    expect(await lignes.filter({ hasText: 'CREATION' }).filter({ hasText: 'awa' }).count()).toBe(3);
    expect(await lignes.filter({ hasText: 'MODIFICATION' }).filter({ hasText: 'moussa' }).count()).toBe(3);
  });

  it('a new table of five dishes in at most 12 taps on the phone, sent to the main device in one request', async () => {
    const page = serveur.page;
    // Every tap on the page is counted; typing the table's name counts its Enter.
    await page.evaluate(() => {
      const w = window as unknown as { taps: number };
      w.taps = 0;
      document.addEventListener('click', () => (w.taps += 1), true);
    });
    await page.getByTestId('nav-service').click();
    await page.getByTestId('service-table').click();
    await page.getByTestId('service-table').fill('Table 7');
    await page.getByTestId('service-table').press('Enter');
    await page.getByTestId('ajouter-BOI-001').waitFor(ATTENTE);
    // The dishes run on two columns at phone width.
    const [gauche, droite] = await page
      .locator('.kalumo-commande-plat')
      .evaluateAll((tuiles) => tuiles.slice(0, 2).map((t) => t.getBoundingClientRect()));
    expect(droite!.top).toBe(gauche!.top);
    expect(droite!.left).toBeGreaterThan(gauche!.right);
    expect(await largeurDebordante(page)).toBe(0);
    expect(await petitsBoutons(page)).toBe(0);
    await photographierThemes(page, 'service-commande-deux-colonnes-telephone');
    for (const code of ['BOI-001', 'BOI-001', 'ACC-001', 'PLT-SBL-004', 'PLT-SBL-004'])
      await page.getByTestId(`ajouter-${code}`).click();
    // The order leaves the phone as one request holding its three lines.
    const envois: string[] = [];
    page.on('request', (r) => {
      if (r.url().includes('/api/wifi/')) envois.push(new URL(r.url()).pathname);
    });
    await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
    await expect
      .poll(
        () => page.getByTestId('lignes-commande').getByText('En cuisine', { exact: true }).count(),
        ATTENTE,
      )
      .toBe(3);
    const taps = await page.evaluate(() => (window as unknown as { taps: number }).taps);
    expect(taps + 1).toBeLessThanOrEqual(12);
    const numeroTable7 = ((await page.locator('.kalumo-commande-numero').textContent()) ?? '')
      .replace('N° ', '')
      .trim();

    expect(envois.filter((e) => e === '/api/wifi/service')).toHaveLength(1);
    expect(envois.filter((e) => e === '/api/wifi/mutate')).toHaveLength(0);

    // The main device writes the three lines and one entry under the waiter.
    const maitrePage = maitre.page;
    await ouvrirSalle(maitrePage);
    await maitrePage.getByTestId('recherche-module2').fill(numeroTable7);
    await expect
      .poll(
        () => maitrePage.getByTestId('liste-module2').locator('tbody tr', { hasText: numeroTable7 }).count(),
        ATTENTE,
      )
      .toBe(3);
    await maitrePage.getByTestId('recherche-module2').fill('');
    await maitrePage.getByTestId('nav-journal').click();
    const envoisCuisine = maitrePage
      .locator('tr', { hasText: 'ENVOI_CUISINE' })
      .filter({ hasText: numeroTable7 });
    await envoisCuisine.first().waitFor(ATTENTE);
    expect(await envoisCuisine.count()).toBe(1);
    expect(await envoisCuisine.first().textContent()).toContain('awa');
  });

  it('a line cancelled after sending stays in the kitchen as cancelled; both screens at desktop size', async () => {
    const page = maitre.page;
    await page.getByTestId('nav-service').click();
    await page.getByTestId('service-table').fill('À emporter 3');
    await page.getByTestId('service-table').press('Enter');
    for (const code of ['PLT-SBL-001', 'PLT-SBL-002', 'BOI-001', 'BOI-001', 'ACC-001'])
      await page.getByTestId(`ajouter-${code}`).click();
    expect(await largeurDebordante(page)).toBe(0);
    await photographierThemes(page, 'service-commande-bureau');
    await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
    // Cancelled after it was sent: the line stays, counted nowhere, and the kitchen sees it cancelled.
    const yassa = page.getByTestId('ligne-PLT-SBL-002');
    await yassa.getByRole('button', { name: 'Annuler' }).click();
    await yassa.getByText('Annulée', { exact: true }).waitFor();
    expect(await texteDe(page, 'commande-total')).toContain('7 000 FCFA');
    await page.getByRole('button', { name: 'Retour aux tables' }).click();
    await page.getByTestId('table-À emporter 3').waitFor();
    await photographierThemes(page, 'service-tables-bureau');
    await page.getByTestId('nav-cuisine').click();
    await page.getByTestId('cuisine-À emporter 3').waitFor();
    expect(await page.getByTestId('cuisine-ligne-PLT-SBL-002').textContent()).toContain(
      'Annulée par la salle',
    );
    await photographierThemes(page, 'service-cuisine-bureau');
  });
});
