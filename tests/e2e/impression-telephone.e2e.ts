// A receipt asked from a waiter's phone prints on the main device's printer: the real executable in
// browser mode shares on 127.0.0.1, the phone pays a table and taps "Imprimer le reçu", and the test
// printer gets the ticket once, with its accents, the cut and the drawer's pulse; a printer that is off
// comes back to the phone as the error.
import { mkdir } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHoteNavigateur, Maitre, portLibre, Telephone } from './outils/equipe';
import { SORTIE_TESTS } from './outils/hote';
import { photographierThemes } from './outils/ecran';
import { ajouterImprimante, demarrerImprimante, lireEscpos, type ImprimanteEssai } from './outils/imprimante';

const ATTENTE = { timeout: 20_000 };

let hote: Awaited<ReturnType<typeof demarrerHoteNavigateur>>;
let maitre: Maitre;
let serveur: Telephone;
let caisse: ImprimanteEssai;

/** The main device's register of the phones' receipts: each request's state and whether it was told. */
const recusDuMaitre = () =>
  maitre.page.evaluate((cle) => {
    const lus = JSON.parse(localStorage.getItem(cle) ?? '[]') as { etat: string; rapporte: boolean }[];
    return lus.map((r) => `${r.etat}:${r.rapporte ? 'rapporte' : 'a-dire'}`);
  }, 'kalumo-impression-recus-telephones');

beforeAll(async () => {
  await mkdir(SORTIE_TESTS, { recursive: true });
  caisse = await demarrerImprimante();
  hote = await demarrerHoteNavigateur();
  maitre = await Maitre.ouvrir(hote.url, await portLibre());
  await maitre.page.getByTestId('charger-exemples').click();
  await maitre.page.getByTestId('acces-module2').waitFor();
  await maitre.page.getByTestId('bouton-parametres').click();
  await ajouterImprimante(maitre.page, 'Caisse', caisse.port, 32, { tiroir: true });
  await maitre.equipe();
  const base = `http://127.0.0.1:${await maitre.partager()}`;
  const code = await maitre.creerCollaborateur('Awa Traoré', 'awa', 'operateur');
  serveur = await Telephone.ouvrir();
  await serveur.rejoindre(base, code);
});

afterAll(async () => {
  await serveur?.fermer();
  await maitre?.fermer();
  hote?.processus.kill('SIGTERM');
  await hote?.home.supprimer();
  await caisse?.arreter();
});

describe("a phone prints its receipts on the main device's printer", () => {
  it('the waiter pays a table on the phone; its receipt prints once, with accents, cut and drawer pulse', async () => {
    const page = serveur.page;
    await page.getByTestId('nav-service').click();
    await page.getByTestId('service-table').fill('Table 8');
    await page.getByTestId('service-table').press('Enter');
    await page.getByTestId('ajouter-PLT-SBL-004').waitFor(ATTENTE);
    for (const code of ['PLT-SBL-004', 'PLT-SBL-003']) await page.getByTestId(`ajouter-${code}`).click();
    await page.getByRole('button', { name: 'Envoyer en cuisine' }).click();
    await expect
      .poll(
        () => page.getByTestId('lignes-commande').getByText('En cuisine', { exact: true }).count(),
        ATTENTE,
      )
      .toBe(2);
    await page.getByRole('button', { name: 'Encaisser' }).click();
    await page.getByTestId('paiement-mode').selectOption('Espèces');
    await page.getByTestId('paiement-recu').fill('20000');
    await page.getByRole('button', { name: "Valider l'encaissement" }).click();
    // Asked at once: the main device waits for the payment to arrive before it prints.
    await page.getByRole('button', { name: 'Imprimer le reçu' }).click();
    await page.getByTestId('message-recu').filter({ hasText: 'Imprimé sur « Caisse ».' }).waitFor(ATTENTE);

    const [ticket] = await caisse.attendre(1);
    const recu = lireEscpos(ticket!);
    expect(recu.lignes.every((l) => l.length <= 32)).toBe(true);
    const texte = recu.lignes.join('\n');
    for (const attendu of [
      'REÇU',
      'Table : Table 8',
      'Serveur : awa',
      'Attiéké Poisson',
      'Mafé Boeuf',
      'Payé (Espèces)',
      'Monnaie rendue',
    ])
      expect(texte).toContain(attendu);
    expect(texte).not.toContain('?');
    expect(recu.commandes.filter((c) => c === 'coupe')).toHaveLength(1);
    expect(recu.commandes).toContain('tiroir');
    await photographierThemes(page, 'impression-telephone-imprime');

    // The main device keeps the request as printed and told: after its reload, still one ticket.
    await expect.poll(() => recusDuMaitre(), ATTENTE).toEqual(['imprime:rapporte']);
    await maitre.page.reload();
    await maitre.page.getByTestId('nav-service').waitFor();
    await expect.poll(() => recusDuMaitre(), ATTENTE).toEqual(['imprime:rapporte']);
    expect(caisse.tickets).toHaveLength(1);
  });

  it("a printer that is off: the phone shows the main device's error, and nothing prints later", async () => {
    const page = serveur.page;
    const port = caisse.port;
    await caisse.arreter();
    await page.getByRole('button', { name: 'Imprimer le reçu' }).click();
    const message = page.getByTestId('message-recu').filter({ hasText: 'Caisse :' });
    await message.waitFor(ATTENTE);
    expect(await message.textContent()).toContain('refuse la connexion');
    await photographierThemes(page, 'impression-telephone-echec');

    // The failed request is final on the main device: the printer back on gets nothing.
    await expect.poll(() => recusDuMaitre(), ATTENTE).toEqual(['imprime:rapporte', 'echec:rapporte']);
    caisse = await demarrerImprimante(port);
    expect(caisse.tickets).toHaveLength(0);
  });
});
