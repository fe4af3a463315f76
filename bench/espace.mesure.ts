// The module workspace on years of data, in real Chromium: dashboard counts, opening the largest list,
// search keystrokes, a sort and a save seen in the open list.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import type { ServeurStatique } from '../outils/serveur-statique.js';
import { catalogueModules } from '../ui/core/catalogue';
import { CHAMPS_ENVELOPPE } from '../ui/core/fiches';
import { servirBancEspace } from '../tests/e2e/banc-espace/serveur';
import { ouvrirNavigateur, type Navigateur } from '../tests/e2e/outils/chromium';

const VOLUMES: Record<string, number> = {
  carte_plats: 200,
  commandes_salle: 150_000,
  stocks_vivres: 300,
  achats_marche: 10_000,
  caisse_restaurant: 5_000,
};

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

/** The fields each store's records carry: the envelope and the module's own fields. */
const CLES_PAR_TABLE = Object.fromEntries(
  catalogueModules.map((m) => [m.table, [...CHAMPS_ENVELOPPE, ...m.champs.map((c) => c.cle)]]),
);

/** Writes the generated records straight into the stores, as a restore would. */
async function generer(page: Page): Promise<void> {
  await page.goto(`${serveur.url}banc/?accueil=1`);
  await page.evaluate(
    async ([volumes, clesParTable]) => {
      await window.bancPret;
      const plats = ['Thieboudienne', 'Yassa poulet', 'Mafé bœuf', 'Attiéké poisson', 'Alloco', 'Bissap'];
      const statuts: Record<string, string[]> = {
        carte_plats: ['À la carte', 'Plat du jour', 'Épuisé aujourd\u2019hui', 'Hors saison'],
        commandes_salle: ['Servi & Encaissé', 'En cuisine', 'Table occupée', 'Note en compte'],
        stocks_vivres: ['Disponible', 'Stock bas', 'À acheter au marché', 'Rupture'],
        achats_marche: ['Payé comptant', 'Acompte versé', 'Crédit fournisseur'],
        caisse_restaurant: ['Validé', 'En attente', 'Justificatif manquant'],
      };
      const debut = Date.UTC(2023, 0, 1);
      const deux = (n: number) => String(n).padStart(2, '0');
      for (const [table, total] of Object.entries(volumes)) {
        for (let depart = 0; depart < total; depart += 10_000) {
          const lot = [];
          for (let i = depart; i < Math.min(total, depart + 10_000); i++) {
            const instant = new Date(debut + Math.floor((i / total) * 3 * 365) * 86_400_000 + i);
            const date = `${deux(instant.getUTCDate())}/${deux(instant.getUTCMonth() + 1)}/${instant.getUTCFullYear()}`;
            const quantite = 1 + (i % 6);
            const prix = 1000 + (i % 9) * 500;
            const complete = {
              id: crypto.randomUUID(),
              op_uuid: crypto.randomUUID(),
              version_enregistrement: 1,
              cree_le: instant.toISOString(),
              modifie_le: instant.toISOString(),
              est_exemple: false,
              est_formation: false,
              statut: statuts[table]![i % statuts[table]!.length],
              designation: `${plats[i % plats.length]} ${i}`,
              code_plat: `PLT-${i}`,
              numero_addition: `COM-${instant.getUTCFullYear()}-${i}`,
              date_service: date,
              creneau_service: i % 2 ? 'Service Midi' : 'Service Soir',
              numero_table: `Table ${deux(i % 40)} — client ${i}`,
              nb_couverts: quantite,
              quantite,
              prix_unitaire: prix,
              montant_total: quantite * prix,
              montant_verse: quantite * prix,
              reste_a_payer: 0,
              mode_paiement: 'Espèces',
              code_stock: `STK-${i}`,
              quantite_stock: i % 50,
              seuil_alerte: 10,
              date_maj: date,
              numero_achat: `ACH-${i}`,
              date_achat: date,
              fournisseur: `Marché ${i % 30}`,
              numero_piece: `CAI-${i}`,
              date_operation: date,
              type_operation: 'Recette Service Midi',
              libelle_operation: `Opération ${i}`,
              montant_entree: prix,
              montant_sortie: 0,
              observations: `Remarque ${i}`,
            };
            lot.push(
              Object.fromEntries(
                clesParTable[table]!.map((cle) => [cle, complete[cle as keyof typeof complete]]),
              ),
            );
          }
          await window.banc.ecrireTous(table, lot);
        }
      }
    },
    [VOLUMES, CLES_PAR_TABLE] as const,
  );
}

/** Milliseconds from an action in the page until a condition on the page holds (checked at each frame). */
function mesurer(page: Page, action: string, condition: string): Promise<number> {
  return page.evaluate(
    ([a, c]) =>
      new Promise<number>((ok) => {
        const debut = performance.now();
        new Function(a!)();
        const verifier = () => {
          if (new Function(`return (${c!})`)()) ok(performance.now() - debut);
          else requestAnimationFrame(verifier);
        };
        requestAnimationFrame(verifier);
      }),
    [action, condition],
  );
}

/**
 * Opens a list: milliseconds to its first rows, then to the whole list (the workspace no longer busy),
 * and the longest task of the page between the two.
 */
async function ouvrirListe(page: Page, bouton: string, rangees: string) {
  await page.evaluate(() => {
    const fenetre = window as unknown as { tachesLongues: { debut: number; duree: number }[] };
    fenetre.tachesLongues = [];
    new PerformanceObserver((liste) => {
      for (const e of liste.getEntries())
        fenetre.tachesLongues.push({ debut: e.startTime, duree: e.duration });
    }).observe({ type: 'longtask' });
  });
  const debut = await page.evaluate(() => performance.now());
  const premieres = await mesurer(page, `document.querySelector('[data-testid=${bouton}]').click()`, rangees);
  await page.waitForFunction(
    () => document.querySelector('[data-testid=module-module2]')?.getAttribute('aria-busy') !== 'true',
    undefined,
    { timeout: 600_000 },
  );
  return page.evaluate(
    ([d, p]) => {
      const fin = performance.now();
      const taches = (window as unknown as { tachesLongues: { debut: number; duree: number }[] })
        .tachesLongues;
      const apres = taches.filter((t) => t.debut + t.duree > d! + p!).map((t) => t.duree);
      return { premieres: p!, complete: fin - d!, tacheMax: Math.max(0, ...apres) };
    },
    [debut, premieres],
  );
}

const mediane = (valeurs: number[]) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)]!;
const ms = (n: number) => `${n.toFixed(0)} ms`;
const ouverture = (o: { premieres: number; complete: number; tacheMax: number }) =>
  `${ms(o.premieres)} jusqu'aux premières lignes, ${ms(o.complete)} jusqu'à la liste entière, tâche la plus longue entre les deux ${ms(o.tacheMax)}`;

it('workspace on 165 500 records', async () => {
  const { page } = navigateur;
  await generer(page);
  const lignes: string[] = [];

  const rangees =
    "document.querySelectorAll('[data-testid=liste-module2] tbody tr:not(.kalumo-espaceur)').length > 0";
  const ouvrirCommandes = () =>
    mesurer(page, "document.querySelector('[data-testid=banc-module2]').click()", rangees);

  // Right after a restore nothing but the records themselves exists: the list is read record by
  // record, and its copy is written in the background. Every later day starts from that copy.
  await page.goto(`${serveur.url}banc/?accueil=1`);
  await page.getByTestId('kpi-total-fiches').waitFor();
  const sansCopie = await ouvrirListe(page, 'banc-module2', rangees);
  const debutCopie = Date.now();
  await page.evaluate(() => window.banc.copiesTerminees());
  lignes.push(
    `Première ouverture de « commandes_salle » juste après une restauration (lecture fiche par fiche) : ${ouverture(sansCopie)}, copie de liste écrite en tâche de fond en ${ms(Date.now() - debutCopie)} de plus`,
  );

  await page.goto(`${serveur.url}banc/?accueil=1`);
  await page.getByTestId('kpi-total-fiches').waitFor();
  await page.waitForFunction(() => window.banc.accueilMs > 0);
  const accueil = await page.evaluate(() => window.banc.accueilMs);
  const total = await page.getByTestId('kpi-total-fiches').textContent();
  lignes.push(`Démarrage jusqu'au tableau de bord avec ses comptes (${total} fiches) : ${ms(accueil)}`);

  const premiere = await ouvrirListe(page, 'banc-module2', rangees);
  lignes.push(`Première ouverture de « commandes_salle » après le démarrage : ${ouverture(premiere)}`);
  await page.getByTestId('banc-module1').click();
  await page.getByTestId('liste-module1').waitFor();
  const ensuite = await ouvrirCommandes();
  lignes.push(`Ouverture suivante : ${ms(ensuite)}`);

  // Each keystroke changes the search; the list is up to date at the first frame after the render that used it.
  const frappes: number[] = [];
  const mots = [
    'T',
    'Ta',
    'Tab',
    'Tabl',
    'Table',
    'Table ',
    'Table 1',
    'Table 12',
    'Table 1',
    'Table ',
    'Table',
    'Tabl',
  ];
  for (const mot of mots) {
    const duree = await mesurer(
      page,
      `const champ = document.querySelector('[data-testid=recherche-module2]');
       champ.value = ${JSON.stringify(mot)};
       champ.dispatchEvent(new Event('input', { bubbles: true }));`,
      `document.querySelector('[data-testid=module-module2]').dataset.recherche === ${JSON.stringify(mot)}`,
    );
    frappes.push(duree);
  }
  lignes.push(
    `Frappe dans la recherche jusqu'à la liste à jour : médiane ${ms(mediane(frappes))}, max ${ms(Math.max(...frappes))}`,
  );
  await page.getByTestId('recherche-module2').fill('');

  const premiereCellule =
    "document.querySelector('[data-testid=liste-module2] tbody tr:not(.kalumo-espaceur) td:nth-child(5)')?.textContent";
  const avant = await page.evaluate(`(${premiereCellule})`);
  const tri = await mesurer(
    page,
    "[...document.querySelectorAll('[data-testid=liste-module2] th')].find((t) => t.textContent.startsWith('Table / Client')).click()",
    `(${premiereCellule}) !== ${JSON.stringify(avant)}`,
  );
  lignes.push(`Tri par la colonne « Table / Client » (texte, collation française) : ${ms(tri)}`);
  const triDate = await mesurer(
    page,
    "[...document.querySelectorAll('[data-testid=liste-module2] th')].find((t) => t.textContent.startsWith('Date service')).click()",
    `document.querySelector('[data-testid=liste-module2] th[aria-sort]')?.textContent.startsWith('Date service')`,
  );
  lignes.push(`Tri par la colonne « Date service » : ${ms(triDate)}`);
  await page.locator('th', { hasText: 'Date service' }).click();

  // Five saves, each from the form back to the list: one alone tells nothing on a shared machine.
  const sauvegardes: number[] = [];
  for (let i = 0; i < 5; i++) {
    const table = `Table banc ${990 + i}`;
    await page.getByTestId('ajouter-module2').click();
    await page.getByTestId('champ-numero_table').fill(table);
    await page.getByTestId('champ-code_plat').fill('Thieboudienne 0');
    await page.getByTestId('champ-nb_couverts').fill('2');
    await page.getByTestId('champ-quantite').fill('2');
    await page.getByTestId('champ-prix_unitaire').fill('3500');
    await page.getByTestId('champ-montant_verse').fill('7000');
    sauvegardes.push(
      await mesurer(
        page,
        "document.querySelector('[data-testid=bouton-enregistrer]').click()",
        `document.querySelector('[data-testid=liste-module2]')?.textContent.includes(${JSON.stringify(table)})`,
      ),
    );
  }
  lignes.push(
    `Enregistrement d'une addition jusqu'à son affichage dans la liste, 5 fois : médiane ${ms(mediane(sauvegardes))}, max ${ms(Math.max(...sauvegardes))}`,
  );

  console.log(lignes.join('\n'));
});
