// The day's money on three years of data, in real Chromium: the dashboard's figures of today after the
// start-up, the rebuild of the day totals on a database that never had them, the Pilotage charts, and
// the close of a busy day (its expected figures, then its validation). 165 000 records, the workspace
// bench's volumes, spread over three years up to today, with 600 bills today. Beside each figure, the
// longest task the page ran meanwhile.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import type { ServeurStatique } from '../outils/serveur-statique.js';
import { servirBancEspace } from '../tests/e2e/banc-espace/serveur';
import { creerProprietaire, deverrouiller, PIN_PROPRIETAIRE } from '../tests/e2e/outils/acces';
import { ouvrirNavigateur, type Navigateur } from '../tests/e2e/outils/chromium';

const VOLUMES: Record<string, number> = {
  carte_plats: 200,
  commandes_salle: 150_000,
  stocks_vivres: 300,
  achats_marche: 10_000,
  caisse_restaurant: 5_000,
};
const DU_JOUR = 600;

let serveur: ServeurStatique;
let navigateur: Navigateur;

beforeAll(async () => {
  serveur = await servirBancEspace();
  navigateur = await ouvrirNavigateur(1280, 800);
});
afterAll(async () => {
  await navigateur?.fermer();
  await serveur?.fermer();
});

/** Writes the records straight into the stores, batch by batch, the last DU_JOUR bills dated today. */
async function generer(page: Page): Promise<void> {
  await page.goto(`${serveur.url}banc/?accueil=1`);
  await page.evaluate(
    async ([volumes, duJour]) => {
      await window.bancPret;
      const modes = ['Espèces', 'Espèces', 'MTN Mobile Money', 'Orange Money', 'Wave', 'Airtel Money'];
      const statuts: Record<string, string[]> = {
        carte_plats: ['À la carte', 'Plat du jour'],
        commandes_salle: [
          'Servi & Encaissé',
          'Servi & Encaissé',
          'Servi & Encaissé',
          'Note en compte',
          'Table occupée',
        ],
        stocks_vivres: ['Disponible', 'Stock bas'],
        achats_marche: ['Payé comptant', 'Acompte versé'],
        caisse_restaurant: ['Validé', 'En attente'],
      };
      const aujourdhui = new Date();
      const fin = Date.UTC(aujourdhui.getFullYear(), aujourdhui.getMonth(), aujourdhui.getDate());
      const debut = fin - 3 * 365 * 86_400_000;
      const deux = (n: number) => String(n).padStart(2, '0');
      for (const [table, total] of Object.entries(volumes)) {
        for (let depart = 0; depart < total; depart += 10_000) {
          const lot = [];
          for (let i = depart; i < Math.min(total, depart + 10_000); i++) {
            const recent = table === 'commandes_salle' && i >= total - duJour;
            const instant = new Date(
              recent ? fin : debut + Math.floor((i / total) * (fin - debut - 86_400_000)),
            );
            const date = `${deux(instant.getUTCDate())}/${deux(instant.getUTCMonth() + 1)}/${instant.getUTCFullYear()}`;
            const quantite = 1 + (i % 6);
            const prix = 1000 + (i % 9) * 500;
            const statut = statuts[table]![i % statuts[table]!.length]!;
            const verse =
              statut === 'Note en compte' ? prix : statut === 'Table occupée' ? 0 : quantite * prix;
            lot.push({
              id: crypto.randomUUID(),
              op_uuid: crypto.randomUUID(),
              version_enregistrement: 1,
              cree_le: instant.toISOString(),
              modifie_le: instant.toISOString(),
              est_exemple: false,
              est_formation: false,
              statut,
              code_plat: `PLT-${i % 200}`,
              designation: `Plat ${i}`,
              cout_revient: 800,
              prix_unitaire: prix,
              numero_addition: `COM-${i}`,
              date_service: date,
              creneau_service: i % 2 ? 'Service Midi' : 'Service Soir',
              numero_table: `Table ${deux(i % 40)}`,
              nb_couverts: quantite,
              quantite,
              montant_total: quantite * prix,
              montant_verse: verse,
              reste_a_payer: quantite * prix - verse,
              mode_paiement: modes[i % modes.length],
              quantite_stock: i % 30,
              seuil_alerte: 10,
              date_achat: date,
              fournisseur: `Fournisseur ${i % 50}`,
              numero_piece: `CAI-${i}`,
              date_operation: date,
              type_operation: 'Salaires cuisine & salle',
              libelle_operation: `Sortie ${i}`,
              montant_entree: 0,
              montant_sortie: 1000 + (i % 5) * 500,
            });
          }
          await window.banc.ecrireTous(table, lot);
        }
      }
    },
    [VOLUMES, DU_JOUR] as const,
  );
}

/** Milliseconds from an action in the page until an element is there (checked at each frame). */
function mesurer(page: Page, action: () => Promise<void>, selecteur: string): Promise<number> {
  return (async () => {
    const debut = await page.evaluate(() => performance.now());
    await action();
    await page.waitForSelector(selecteur, { state: 'attached', timeout: 120_000 });
    return (await page.evaluate(() => performance.now())) - debut;
  })();
}

/** Milliseconds between the first frame with one element and the first with another. */
function ecartEntre(page: Page, premier: string, second: string): Promise<number> {
  return page.evaluate(
    ([a, b]) =>
      new Promise<number>((ok) => {
        let t0 = 0;
        const verifier = () => {
          if (!t0 && document.querySelector(a!)) t0 = performance.now();
          if (t0 && document.querySelector(b!)) ok(performance.now() - t0);
          else requestAnimationFrame(verifier);
        };
        verifier();
      }),
    [premier, second],
  );
}

const ms = (n: number) => `${n.toFixed(0)} ms`;

/** Runs `travail` on the interface's database, opened apart in the page. */
function dansLaBase<T>(page: Page, travail: string): Promise<T> {
  return page.evaluate(async (corps) => {
    const [info] = (await indexedDB.databases()).filter((d) => d.name?.startsWith('kalumo_'));
    const base = await new Promise<IDBDatabase>((ok, ko) => {
      const r = indexedDB.open(info!.name!);
      r.onsuccess = () => ok(r.result);
      r.onerror = () => ko(r.error);
    });
    const requete = (r: IDBRequest) =>
      new Promise<unknown>((ok, ko) => {
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
    try {
      const Asynchrone = (async () => undefined).constructor as FunctionConstructor;
      return (await new Asynchrone('base', 'requete', corps)(base, requete)) as T;
    } finally {
      base.close();
    }
  }, travail);
}

/**
 * Waits until the start-up's own work on the dining room's 150 000 records is over: a list copy that
 * a reading of the whole store writes is usable once its mark is the store's tracking mark; without
 * a kitchen printer nothing reads the whole store at start, and no copy is written.
 */
async function attendreRepos(page: Page): Promise<void> {
  for (;;) {
    const pret = await dansLaBase<boolean>(
      page,
      `const meta = (cle) => requete(base.transaction('meta').objectStore('meta').get(cle));
       const copie = await meta('copie_liste:commandes_salle');
       const suivi = await meta('suivi_liste:commandes_salle');
       // No copy at all: nothing at start read the whole store, so none is being written.
       return copie === undefined || (copie.valeur?.marque !== undefined && copie.valeur.marque === suivi?.valeur?.marque);`,
    );
    if (pret) return;
    await page.waitForTimeout(1000);
  }
}

/** Takes the totals' state entry away, as in a database made before the day totals were kept. */
function oublierTotaux(page: Page): Promise<unknown> {
  return dansLaBase(
    page,
    `return requete(base.transaction('meta', 'readwrite').objectStore('meta').delete('totaux_jour_etat'));`,
  );
}

declare global {
  interface Window {
    __longues?: number[];
  }
}

/** Every page load notes its long tasks (over 50 ms) from its start. */
async function observerTachesLongues(page: Page): Promise<void> {
  await page.addInitScript(() => {
    window.__longues = [];
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.__longues!.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
}

/** The longest task noted since the last call (or the page's load), then forgets them. */
async function plusLongue(page: Page): Promise<string> {
  const durees = await page.evaluate(() => window.__longues!.splice(0));
  return durees.length === 0 ? 'aucune tâche > 50 ms' : `tâche la plus longue ${ms(Math.max(...durees))}`;
}

it('the day’s close and the dashboards on 165 000 records', async () => {
  const { page } = navigateur;
  // Each figure is printed as soon as it is measured.
  const lignes = { push: (l: string) => console.log(l) };
  const debutGeneration = Date.now();
  await generer(page);
  lignes.push(
    `Données écrites (165 500 fiches, ${DU_JOUR} additions aujourd’hui) en ${ms(Date.now() - debutGeneration)}`,
  );

  await observerTachesLongues(page);
  await page.goto(serveur.url);
  const premiere = ecartEntre(page, '[data-testid=titre-accueil]', '[data-testid=tableau-recettes]');
  await creerProprietaire(page);
  lignes.push(
    `Tableau du jour à la première ouverture (totaux par jour pas encore tenus) : ${ms(await premiere)}`,
  );
  // The rebuild of every day's totals started with the dashboard; Pilotage waits for its end.
  await plusLongue(page);
  const reconstruction = await mesurer(
    page,
    () => page.getByTestId('accueil-pilotage').click(),
    '[data-testid=graphique-services] canvas',
  );
  lignes.push(
    `Pilotage ouvert aussitôt, jusqu'aux graphiques (reconstruction des totaux comprise) : ${ms(reconstruction)}, ${await plusLongue(page)}`,
  );

  for (let essai = 1; essai <= 3; essai++) {
    await page.goto(serveur.url);
    const ecart = ecartEntre(page, '[data-testid=titre-accueil]', '[data-testid=tableau-recettes]');
    // A reload may keep the session: the PIN is asked only when the lock screen shows.
    const verrou = page.getByLabel('Compte *');
    await verrou.or(page.getByTestId('titre-accueil')).first().waitFor({ timeout: 300_000 });
    if (await verrou.isVisible()) await deverrouiller(page, 'proprietaire', PIN_PROPRIETAIRE);
    lignes.push(
      `Tableau du jour après le démarrage (essai ${essai}) : ${ms(await ecart)}, ${await plusLongue(page)}`,
    );
  }
  const recettes = await page.getByTestId('tableau-recettes').textContent();
  lignes.push(`  recettes du jour affichées : ${recettes}`);

  await plusLongue(page);
  const pilotage = await mesurer(
    page,
    () => page.getByTestId('accueil-pilotage').click(),
    '[data-testid=classement-marge] li, [data-testid=graphique-services] canvas',
  );
  await page.locator('[data-testid=graphique-services] canvas').waitFor();
  lignes.push(
    `Pilotage jusqu'aux graphiques dessinés (chargement du script compris) : ${ms(pilotage)}, ${await plusLongue(page)}`,
  );
  await page.getByTestId('nav-accueil').click();
  const pilotage2 = await mesurer(
    page,
    () => page.getByTestId('accueil-pilotage').click(),
    '[data-testid=graphique-services] canvas',
  );
  lignes.push(`Pilotage, seconde ouverture : ${ms(pilotage2)}, ${await plusLongue(page)}`);

  await page.getByTestId('nav-accueil').click();
  await attendreRepos(page);
  await plusLongue(page);
  const auRepos = await mesurer(
    page,
    () => page.getByTestId('accueil-pilotage').click(),
    '[data-testid=graphique-services] canvas',
  );
  lignes.push(`Pilotage, page au repos : ${ms(auRepos)}, ${await plusLongue(page)}`);
  await page.getByTestId('nav-accueil').click();
  const preparation = await mesurer(
    page,
    () => page.getByTestId('accueil-cloture').click(),
    '[data-testid=cloture-attendu]',
  );
  lignes.push(
    `Clôture d'une journée de ${DU_JOUR} additions, jusqu'aux montants attendus : ${ms(preparation)}, ${await plusLongue(page)}`,
  );
  const attendu = ((await page.getByTestId('attendu-tiroir').textContent()) ?? '').replace(/\D/g, '');
  await page.getByTestId('cloture-especes').fill(attendu);
  await page.getByTestId('cloture-remarque').fill('Relevés opérateurs non saisis');
  const validation = await mesurer(
    page,
    () => page.getByRole('button', { name: 'Valider la clôture' }).click(),
    '[data-testid=vue-z]',
  );
  lignes.push(
    `Validation de la clôture (écritures de caisse, Z et journal) jusqu'au Z affiché : ${ms(validation)}, ${await plusLongue(page)}`,
  );

  await oublierTotaux(page);
  await plusLongue(page);
  const reconstruction2 = await mesurer(
    page,
    async () => {
      await page.getByTestId('nav-accueil').click();
      await page.getByTestId('accueil-pilotage').click();
    },
    '[data-testid=graphique-services] canvas',
  );
  lignes.push(
    `Totaux par jour oubliés, page au repos : accueil puis Pilotage jusqu'aux graphiques (reconstruction comprise) : ${ms(reconstruction2)}, ${await plusLongue(page)}`,
  );
});
