// Staff phones on the main device's Wi-Fi, end to end: the real executable in browser mode shares on
// 127.0.0.1, collaborators are separate Chromium profiles at phone size.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { demarrerHoteNavigateur, Maitre, portLibre, Telephone } from './outils/equipe';
import { SORTIE_TESTS } from './outils/hote';
import { photographierThemes } from './outils/ecran';

const ATTENTE = { timeout: 15_000 };

let hote: Awaited<ReturnType<typeof demarrerHoteNavigateur>>;
let maitre: Maitre;
let base: string;
const telephones: Telephone[] = [];

async function telephone(): Promise<Telephone> {
  const t = await Telephone.ouvrir();
  telephones.push(t);
  return t;
}

beforeAll(async () => {
  await mkdir(SORTIE_TESTS, { recursive: true });
  hote = await demarrerHoteNavigateur();
  maitre = await Maitre.ouvrir(hote.url, await portLibre());
  await maitre.equipe();
  base = `http://127.0.0.1:${await maitre.partager()}`;
});

afterAll(async () => {
  for (const t of telephones) await t.fermer();
  await maitre?.fermer();
  hote?.processus.kill('SIGTERM');
  await hote?.home.supprimer();
});

/** Opens the dining-room module: the phone's bottom bar, or the desktop's side bar. */
async function ouvrirSalle(page: Maitre['page']) {
  if (await page.getByTestId('liste-module2').isVisible()) return;
  const bas = page.getByTestId('barre-navigation-bas');
  if (await bas.isVisible()) await bas.getByRole('button', { name: 'Salle & Tables' }).click();
  else await page.getByTestId('nav-module2').click();
  await page.getByTestId('module-module2').waitFor();
}

/** The dining-room list filtered by a text; resolves once exactly one row matches it. */
async function trouver(page: Maitre['page'], texte: string) {
  await page.getByTestId('recherche-module2').fill(texte);
  await expect.poll(() => page.getByTestId('liste-module2').locator('tbody tr').count(), ATTENTE).toBe(1);
}

async function creerAddition(page: Maitre['page'], table: string, montant: string, verse = montant) {
  await ouvrirSalle(page);
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-numero_table').fill(table);
  await page.getByTestId('champ-code_plat').fill('Ndolé crevettes');
  await page.getByTestId('champ-nb_couverts').fill('2');
  await page.getByTestId('champ-quantite').fill('2');
  await page.getByTestId('champ-prix_unitaire').fill(montant);
  await page.getByTestId('champ-montant_verse').fill(verse);
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('liste-module2').waitFor();
}

describe('a waiter joins with the invitation and works from the phone', () => {
  let awa: Telephone;

  it('joins with the code of the invitation link and logs in for the first time', async () => {
    const code = await maitre.creerCollaborateur('Awa Traoré', 'awa', 'gestionnaire');
    await maitre.page.getByTestId('qr-invitation').scrollIntoViewIfNeeded();
    await maitre.page.screenshot({ path: join(SORTIE_TESTS, 'collaboration-invitation.png') });
    awa = await telephone();
    await awa.page.goto(`${base}/rejoindre-equipe?invite=${code}`);
    expect(await awa.page.getByLabel("Code d'invitation à 6 chiffres *").inputValue()).toBe(code);
    await photographierThemes(awa.page, 'collaboration-rejoindre');
    await awa.rejoindre(base, code);
    expect(await awa.bandeau()).toContain('Connecté au Wi-Fi équipe · Awa Traoré (Gestionnaire)');
    // The session belongs to the tab: a reload finds it again.
    await awa.page.reload();
    await awa.page.getByTestId('bandeau-wifi').waitFor();
    // The owner sees the phone among the connected devices.
    await maitre.page.getByTestId('table-appareils').getByText('Awa Traoré (awa)').waitFor(ATTENTE);
  });

  it('a bill saved on the phone reaches the main device, journaled under the waiter, and the other phone', async () => {
    await creerAddition(awa.page, 'Table 7', '2500');
    await trouver(awa.page, 'Table 7');
    await photographierThemes(awa.page, 'collaboration-espace');

    await ouvrirSalle(maitre.page);
    await trouver(maitre.page, 'Table 7');
    await maitre.page.getByTestId('nav-journal').click();
    await maitre.page.getByText('awa').first().waitFor();
    expect(await maitre.page.locator('tr', { hasText: 'CREATION' }).filter({ hasText: 'awa' }).count()).toBe(
      1,
    );

    await maitre.equipe();
    const code = await maitre.creerCollaborateur('Moussa Diallo', 'moussa', 'operateur');
    const moussa = await telephone();
    await moussa.rejoindre(base, code, '975310');
    await ouvrirSalle(moussa.page);
    await trouver(moussa.page, 'Table 7');
  });
});

/** The records of a store as the main device holds them (read straight from its database). */
function fichesMaitre(table: string): Promise<Record<string, unknown>[]> {
  return maitre.page.evaluate(
    (t) =>
      new Promise((ok, echec) => {
        const ouverture = indexedDB.open('kalumo_com_kalumo_sobalo');
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const lecture = ouverture.result.transaction(t).objectStore(t).getAll();
          lecture.onsuccess = () => ok(lecture.result);
          lecture.onerror = () => echec(lecture.error);
        };
      }),
    table,
  );
}

/** The unit price of a bill as the server shows it to the phones, read with that phone's session. */
async function prixServeur(telephone: Telephone, table: string): Promise<unknown> {
  const jeton = await telephone.page.evaluate(() => sessionStorage.getItem('kalumo-wifi-secondary-token'));
  const r = await fetch(`${base}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${jeton}` } });
  const { tables } = (await r.json()) as { tables: Record<string, Record<string, unknown>[]> };
  return tables.commandes_salle!.find((f) => f.numero_table === table)?.prix_unitaire;
}

/** Opens the form of the one bill of that table. */
async function ouvrirFormulaire(page: Maitre['page'], table: string) {
  await ouvrirSalle(page);
  await trouver(page, table);
  const actions = page.getByTestId('btn-actions-ligne-module2');
  if (await actions.isVisible()) await actions.click();
  await page.getByTestId('modifier-ligne-module2').first().click();
}

/** Opens the form of the one bill of that table and sets its unit price. */
async function modifierPrix(page: Maitre['page'], table: string, prix: string, enregistrer = true) {
  await ouvrirFormulaire(page, table);
  await page.getByTestId('champ-prix_unitaire').fill(prix);
  if (enregistrer) await page.getByRole('button', { name: 'Mettre à jour' }).click();
}

describe('the same bill changed on the phone and on the main device', () => {
  it.each([
    ['Garder ma version locale', '2800', 2800],
    ['Prendre la version distante', '2900', 3300],
  ])('opens the conflict dialog; « %s » decides which price stays', async (choix, prixTelephone, attendu) => {
    const awa = telephones[0]!;
    // The phone starts editing from the copy it holds, and misses the next updates (a weak Wi-Fi):
    // an open form that learns of the change shows both values itself, before any save.
    await modifierPrix(awa.page, 'Table 7', prixTelephone, false);
    const instantanes = '**/api/wifi/snapshot**';
    await awa.page.route(instantanes, (route) => route.abort('internetdisconnected'));
    // ...while the owner changes the same bill, and the change is published.
    const prixMaitre = choix.startsWith('Garder') ? '3000' : '3300';
    await modifierPrix(maitre.page, 'Table 7', prixMaitre);
    await expect.poll(() => prixServeur(awa, 'Table 7'), ATTENTE).toBe(Number(prixMaitre));
    await awa.page.getByRole('button', { name: 'Mettre à jour' }).click();
    const dialogue = awa.page.getByTestId('dialogue-conflits');
    await dialogue.waitFor();
    await awa.page.unroute(instantanes);
    expect(await dialogue.textContent()).toContain('Conflit Wi-Fi (HTTP 409)');
    if (choix.startsWith('Garder')) await photographierThemes(awa.page, 'collaboration-conflit');
    await dialogue.getByRole('button', { name: choix }).click();
    await dialogue.waitFor({ state: 'detached' });
    await expect
      .poll(
        async () =>
          (await fichesMaitre('commandes_salle')).find((f) => f.numero_table === 'Table 7')?.prix_unitaire,
        ATTENTE,
      )
      .toBe(attendu);
  });
});

describe("a payment taken on a phone while the owner's form is open", () => {
  it('shows in the open form, and the owner’s save keeps it', async () => {
    const awa = telephones[0]!;
    await creerAddition(maitre.page, 'Table 12', '5000', '0');
    await ouvrirFormulaire(maitre.page, 'Table 12');
    // The waiter takes the 10 000 FCFA of the bill meanwhile.
    await ouvrirSalle(awa.page);
    await ouvrirFormulaire(awa.page, 'Table 12');
    await awa.page.getByTestId('champ-montant_verse').fill('10000');
    await awa.page.getByRole('button', { name: 'Mettre à jour' }).click();
    await awa.page.getByTestId('liste-module2').waitFor();

    await maitre.page.getByTestId('avis-fiche-modifiee').waitFor(ATTENTE);
    expect(await maitre.page.getByTestId('avis-fiche-modifiee').textContent()).toContain(
      'Cette fiche a été modifiée ailleurs',
    );
    expect((await maitre.page.getByTestId('champ-montant_verse').inputValue()).replace(/\D/g, '')).toBe(
      '10000',
    );
    await maitre.page.getByTestId('champ-observations').fill('Sans piment');
    await maitre.page.getByRole('button', { name: 'Mettre à jour' }).click();
    await maitre.page.getByTestId('liste-module2').waitFor();
    await expect
      .poll(async () => {
        const f = (await fichesMaitre('commandes_salle')).find((x) => x.numero_table === 'Table 12');
        return [f?.montant_verse, f?.reste_a_payer, f?.observations];
      }, ATTENTE)
      .toEqual([10000, 0, 'Sans piment']);
  });
});

describe('revocation and a main device out of reach', () => {
  it('a revoked phone is cut off at its next request', async () => {
    const moussa = telephones[1]!;
    await maitre.equipe();
    const revoquer = maitre.page
      .getByTestId('table-appareils')
      .locator('tr', { hasText: 'moussa' })
      .getByRole('button', { name: 'Révoquer cet appareil' });
    // The application refuses once: the screen says so and the phone stays listed.
    await maitre.page.route('**/hote/commande', (route) =>
      route.request().postDataJSON()?.commande === 'revoquer_session_wifi'
        ? route.fulfill({ json: { ok: false, erreur: 'Session introuvable.' } })
        : route.fallback(),
    );
    await revoquer.click();
    await maitre.page
      .getByTestId('message-equipe')
      .filter({ hasText: "Révocation impossible de l'appareil « moussa" })
      .filter({ hasText: 'Session introuvable. Il reste connecté.' })
      .waitFor();
    await maitre.page.unroute('**/hote/commande');
    const jeton = await moussa.page.evaluate(() => sessionStorage.getItem('kalumo-wifi-secondary-token'));
    await revoquer.click();
    await maitre.page
      .getByTestId('message-equipe')
      .filter({ hasText: 'déconnecté et révoqué immédiatement' })
      .waitFor();
    await moussa.page.getByTestId('ecran-rejoindre').waitFor(ATTENTE);
    expect(await moussa.page.getByTestId('erreur-rejoindre').textContent()).toBe(
      'Session révoquée par le Propriétaire.',
    );
    // A tab opened again with the ended session's token: its first load is refused the same way.
    await moussa.page.evaluate((j) => sessionStorage.setItem('kalumo-wifi-secondary-token', j!), jeton);
    await moussa.page.reload();
    await moussa.page
      .getByTestId('erreur-rejoindre')
      .filter({ hasText: 'Session révoquée' })
      .waitFor(ATTENTE);
  });

  it('changes made while sharing is stopped wait on the phone and are applied once when it is back', async () => {
    const awa = telephones[0]!;
    await maitre.page.getByTestId('basculer-partage').click();
    await maitre.page.getByTestId('badge-partage').filter({ hasText: 'Serveur Wi-Fi arrêté' }).waitFor();
    await creerAddition(awa.page, 'Table 8', '1500');
    await creerAddition(awa.page, 'Table 9', '1800');
    // The phone notices the stopped server at its next sync cycle (every 2 s), however busy the machine.
    await expect.poll(() => awa.bandeau(), ATTENTE).toContain('Hors ligne (brouillons locaux actifs)');
    await expect.poll(() => awa.bandeau(), ATTENTE).toContain('2 opération(s) en attente');

    await maitre.page.getByTestId('basculer-partage').click();
    await maitre.page.getByTestId('badge-partage').filter({ hasText: 'Actif ·' }).waitFor();
    await expect.poll(() => awa.bandeau(), ATTENTE).toContain('Connecté au Wi-Fi équipe');
    await expect
      .poll(async () => (await fichesMaitre('commandes_salle')).map((f) => f.numero_table).sort(), ATTENTE)
      .toEqual(['Table 12', 'Table 7', 'Table 8', 'Table 9']);
    expect(await awa.page.getByTestId('file-attente').count()).toBe(0);
  });
});

describe('an invitation carries the address the phones reach', () => {
  it('is refused while sharing is stopped, and the one on show goes away with the server', async () => {
    const page = maitre.page;
    await maitre.equipe();
    await page.getByTestId('basculer-partage').click();
    await page.getByTestId('badge-partage').filter({ hasText: 'Serveur Wi-Fi arrêté' }).waitFor();
    expect(await page.getByTestId('bloc-invitation').count()).toBe(0);

    await page.getByLabel('Nom complet *').fill('Fatou Ndiaye');
    await page.getByLabel('Identifiant *').fill('fatou');
    await page.getByLabel('Mot de passe *').fill('secret1');
    await page.getByLabel('PIN (6 chiffres) *').fill('246810');
    await page.getByLabel('Confirmer le PIN *').fill('246810');
    await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
    await page
      .getByTestId('message-equipe')
      .filter({ hasText: "Collaborateur créé, mais l'invitation n'a pas pu être préparée : Activez d'abord" })
      .waitFor();
    expect(await page.getByTestId('bloc-invitation').count()).toBe(0);

    await maitre.partager();
    await page
      .getByTestId('table-comptes')
      .getByRole('row')
      .filter({ hasText: 'fatou' })
      .getByRole('button', { name: 'Inviter (15 min)' })
      .click();
    await page.getByTestId('message-equipe').filter({ hasText: 'Nouvelle invitation 15 minutes' }).waitFor();
    expect(await page.getByTestId('lien-invitation').textContent()).not.toContain(new URL(hote.url).host);
  });
});
