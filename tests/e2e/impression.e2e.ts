// Receipt printers end to end: the real executable in browser mode delivers to test printers listening
// on 127.0.0.1, whose bytes are read back into text and commands. A receipt prints once with its
// accents, the cut and the drawer's pulse; kitchen slips print only what was just sent; a printer that
// is off leaves its slip in the queue with the error until "Réimprimer" prints it once.
import { mkdir } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHoteNavigateur, Maitre, portLibre } from './outils/equipe';
import { SORTIE_TESTS } from './outils/hote';
import { photographierThemes } from './outils/ecran';
import { ajouterImprimante, demarrerImprimante, lireEscpos, type ImprimanteEssai } from './outils/imprimante';

const ATTENTE = { timeout: 15_000 };

let hote: Awaited<ReturnType<typeof demarrerHoteNavigateur>>;
let maitre: Maitre;
let caisse: ImprimanteEssai;
let cuisine: ImprimanteEssai;

const lu = (octets: Uint8Array) => lireEscpos(octets);

async function parametres(page: Page) {
  await page.getByTestId('bouton-parametres').click();
  await page.getByRole('heading', { name: 'Imprimantes' }).waitFor();
}

async function envoyer(page: Page, codes: string[]) {
  for (const code of codes) await page.getByTestId(`ajouter-${code}`).click();
  await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
  await page.getByTestId('message-service').filter({ hasText: 'envoyée' }).waitFor(ATTENTE);
}

beforeAll(async () => {
  await mkdir(SORTIE_TESTS, { recursive: true });
  caisse = await demarrerImprimante();
  cuisine = await demarrerImprimante();
  hote = await demarrerHoteNavigateur();
  maitre = await Maitre.ouvrir(hote.url, await portLibre());
  await maitre.page.getByTestId('charger-exemples').click();
  await maitre.page.getByTestId('acces-module2').waitFor();
});

afterAll(async () => {
  await maitre?.fermer();
  hote?.processus.kill('SIGTERM');
  await hote?.home.supprimer();
  await caisse?.arreter();
  await cuisine?.arreter();
});

describe('receipt printers on the main device', () => {
  it('the owner adds the till printer and its test page prints the accents', async () => {
    const page = maitre.page;
    await parametres(page);
    await ajouterImprimante(page, 'Caisse', caisse.port, 32, { tiroir: true });
    await page.getByTestId('imprimante-Caisse').getByRole('button', { name: 'Page de test' }).click();
    await page
      .getByTestId('message-imprimantes')
      .filter({ hasText: 'Page de test envoyée' })
      .waitFor(ATTENTE);
    const [page1] = await caisse.attendre(1);
    const test = lu(page1!);
    expect(test.lignes).toContain('Accents : é è ê ë à â ç ô û ù ï');
    expect(test.lignes.join('\n')).toContain('« » €');
    expect(test.commandes).toContain('page:19');
    expect(test.commandes).toContain('coupe');
    expect(test.commandes).not.toContain('tiroir');
    await ajouterImprimante(page, 'Cuisine', cuisine.port, 48, { cuisine: true });
    await page.locator('#param-imprimantes').scrollIntoViewIfNeeded();
    await photographierThemes(page, 'impression-parametres-bureau');
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByRole('button', { name: 'Ajouter une imprimante' }).click();
    await page.getByTestId('imprimante-nom').scrollIntoViewIfNeeded();
    expect(
      await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth),
    ).toBe(0);
    await photographierThemes(page, 'impression-parametres-telephone');
    await page.getByRole('button', { name: 'Annuler' }).click();
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('three lines sent to the kitchen, then one added: the second slip holds only the added line', async () => {
    const page = maitre.page;
    await page.getByTestId('nav-service').click();
    await page.getByTestId('service-table').fill('Table 5');
    await page.getByTestId('service-table').press('Enter');
    await page.getByTestId('ajouter-PLT-SBL-001').waitFor(ATTENTE);
    for (const code of ['PLT-SBL-001', 'PLT-SBL-003', 'PLT-SBL-004'])
      await page.getByTestId(`ajouter-${code}`).click();
    await page.getByTestId('note-PLT-SBL-004').fill('sans piment');
    await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
    const [premier] = await cuisine.attendre(1);
    const bon1 = lu(premier!).lignes;
    expect(bon1[0]).toContain('CUISINE - BON N° 1');
    expect(bon1).toContain('1 x Thieboudienne Rouge Poisson Thiof & Légumes');
    expect(bon1).toContain('1 x Mafé Boeuf Sauce Arachide & Riz Blanc');
    expect(bon1).toContain('1 x Attiéké Poisson Capitaine Braisé + Alloco');
    expect(bon1).toContain('  >> sans piment');
    expect(bon1.join('\n')).toContain('Serveur : proprietaire');

    // A reload prints nothing again: the next slip to arrive is the added line's. The reload waits
    // until the page has marked the slip printed; one in the middle of printing becomes a failure
    // to check by hand instead.
    await page.waitForFunction(
      (cle) => !(localStorage.getItem(cle) ?? '').includes('"en_cours"'),
      'kalumo-impression-bons',
    );
    await page.reload();
    await page.getByTestId('nav-service').click();
    await page.getByTestId('table-Table 5').click();
    await envoyer(page, ['PLT-SBL-002']);
    const tickets = await cuisine.attendre(2);
    const bon2 = lu(tickets[1]!).lignes;
    expect(bon2[0]).toContain('CUISINE - BON N° 2');
    expect(bon2.filter((l) => / x /.test(l))).toEqual(['1 x Yassa Poulet Braisé aux Oignons & Citron']);
    expect(cuisine.tickets).toHaveLength(2);
  });

  it('a printer that is off leaves the slip in the queue with its error; "Réimprimer" prints it once', async () => {
    const page = maitre.page;
    const port = cuisine.port;
    await cuisine.arreter();
    await envoyer(page, ['PLT-SBL-002']);
    const file = page.getByTestId('file-impression');
    await file.getByText('refuse la connexion').waitFor(ATTENTE);
    expect(await file.getByTestId('bon-en-echec').count()).toBe(1);
    await photographierThemes(page, 'impression-file-bureau');

    cuisine = await demarrerImprimante(port);
    await file.getByRole('button', { name: 'Réimprimer' }).click();
    const [bon] = await cuisine.attendre(1);
    expect(lu(bon!).lignes[0]).toContain('CUISINE - BON N° 3');
    await file.waitFor({ state: 'detached', ...ATTENTE });
    // One more send: it is the next ticket, so the reprinted slip came once.
    await envoyer(page, ['PLT-SBL-003']);
    const tickets = await cuisine.attendre(2);
    expect(lu(tickets[1]!).lignes[0]).toContain('CUISINE - BON N° 4');
  });

  it('"Imprimer le reçu" on the paid table prints the receipt once with the cut and the drawer pulse', async () => {
    const page = maitre.page;
    await page.getByRole('button', { name: 'Encaisser' }).click();
    await page.getByTestId('paiement-mode').selectOption('Espèces');
    await page.getByTestId('paiement-recu').fill('30000');
    await page.getByRole('button', { name: "Valider l'encaissement" }).click();
    await page.getByRole('button', { name: 'Imprimer le reçu' }).click();
    await page.getByTestId('message-recu').filter({ hasText: 'Imprimé sur « Caisse ».' }).waitFor(ATTENTE);
    const tickets = await caisse.attendre(2);
    const recu = lu(tickets[1]!);
    expect(recu.lignes.every((l) => l.length <= 32)).toBe(true);
    const texte = recu.lignes.join('\n');
    for (const attendu of [
      'REÇU',
      'Chez Awa',
      'Table : Table 5',
      'Attiéké Poisson',
      'Mafé Boeuf',
      'Monnaie rendue',
    ])
      expect(texte).toContain(attendu);
    expect(texte).not.toContain('?');
    expect(recu.commandes.filter((c) => c === 'coupe')).toHaveLength(1);
    expect(recu.commandes).toContain('tiroir');
    expect(caisse.tickets).toHaveLength(2);
    await photographierThemes(page, 'impression-recu-bureau');
  });
});
