// The stock's two timings in real Chromium, on a restaurant of 3 000 stock items, 100 000 movements
// and 165 000 bills: a purchase saved with its stock movement, a paid line whose dish has a
// five-ingredient recipe (medians over 200 saves each), and the count screen opened on 3 000 items (its
// first row shown, then its last).
import { it } from 'vitest';
import { creerProprietaire } from '../tests/e2e/outils/acces';
import { interfaceDeTest } from '../tests/e2e/outils/interface';

const ARTICLES = 3_000;
const MOUVEMENTS = 100_000;
const ADDITIONS = 165_000;
const ESSAIS = 200;

const essai = interfaceDeTest();

it('purchase and paid line with their stock movements, count screen on 3 000 items', async () => {
  const { page } = essai;
  await page.goto(`${essai.url}sonde/`);
  const mesures = await page.evaluate(
    async ({ articles, mouvements, additions, essais }) => {
      await window.sondePrete;
      const s = window.sonde;
      const maintenant = new Date().toISOString();
      const enveloppe = (id: string) => ({
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: false,
        est_formation: false,
      });
      const stocks = Array.from({ length: articles }, (_, i) => ({
        ...enveloppe(`stk-${i}`),
        code_stock: `STO-${i}`,
        designation: `Denrée ${String(i).padStart(4, '0')}`,
        famille: 'Riz, Attiéké & Céréales',
        unite: 'Kg',
        quantite_stock: 500,
        seuil_alerte: 10,
        prix_unitaire: 1000,
        valeur_stock: 500_000,
        date_maj: '01/12/2026',
        statut: 'Disponible',
      }));
      await s.ecrireTous('stocks_vivres', stocks);
      for (let debut = 0; debut < mouvements; debut += 10_000)
        await s.ecrireTous(
          'mouvements_stock',
          Array.from({ length: 10_000 }, (_, k) => ({
            id: `mvt-${debut + k}`,
            stock_id: `stk-${(debut + k) % articles}`,
            cause: 'vente',
            quantite: -1,
            source: `commandes_salle:ancienne-${debut + k}`,
            cree_le: maintenant,
            auteur: 'bench',
          })),
        );
      for (let debut = 0; debut < additions; debut += 15_000)
        await s.ecrireTous(
          'commandes_salle',
          Array.from({ length: 15_000 }, (_, k) => ({
            ...enveloppe(`add-${debut + k}`),
            numero_addition: `COM-2026-${debut + k}`,
            date_service: '01/12/2026',
            creneau_service: 'Service Midi',
            numero_table: 'Table 1',
            code_plat: 'PLT-AUTRE',
            nb_couverts: 1,
            quantite: 1,
            prix_unitaire: 3000,
            montant_total: 3000,
            montant_verse: 3000,
            reste_a_payer: 0,
            mode_paiement: 'Espèces',
            statut: 'Servi & Encaissé',
          })),
        );
      const recette = JSON.stringify(
        [0, 1, 2, 3, 4].map((i) => ({ stock_id: `stk-${i * 7}`, quantite: 0.25 })),
      );
      await s.ecrireTous('carte_plats', [
        {
          ...enveloppe('plat-bench'),
          code_plat: 'PLT-BENCH',
          designation: 'Plat du banc',
          categorie: 'Plats en sauce',
          creneau_carte: 'Midi & Soir',
          cout_revient: 1000,
          prix_unitaire: 3500,
          marge_unitaire: 2500,
          portions_jour: 50,
          statut: 'À la carte',
          recette,
        },
      ]);
      const auteur = { identifiant: 'bench', role: 'proprietaire' };
      const mediane = (d: number[]) => [...d].sort((a, b) => a - b)[Math.floor(d.length / 2)]!;
      const achats: number[] = [];
      for (let i = 0; i < essais; i++) {
        const debut = performance.now();
        const r = await s.executerLocalement(
          {
            type: 'fiche.enregistrer',
            table: 'achats_marche',
            valeurs: {
              numero_achat: `ACH-${i}`,
              date_achat: '02/12/2026',
              fournisseur: 'Marché',
              code_stock: `STO-${i}`,
              quantite: 5,
              prix_unitaire: 1200,
              montant_verse: 6000,
              statut: 'Payé comptant',
            },
          },
          auteur,
        );
        achats.push(performance.now() - debut);
        if (!r.ok) throw new Error(r.message);
      }
      const lignes: number[] = [];
      for (let i = 0; i < essais; i++) {
        const debut = performance.now();
        const r = await s.executerLocalement(
          {
            type: 'service.encaisser',
            motif: 'ENCAISSEMENT',
            lignes: [
              {
                id: `ligne-${i}`,
                numero_addition: `COM-BANC-${i}`,
                date_service: '02/12/2026',
                creneau_service: 'Service Midi',
                numero_table: 'Table 2',
                code_plat: 'PLT-BENCH',
                nb_couverts: 1,
                quantite: 2,
                prix_unitaire: 3500,
                montant_verse: 7000,
                mode_paiement: 'Espèces',
                statut: 'Servi & Encaissé',
              },
            ],
            versions: {},
            details: '',
          },
          auteur,
        );
        lignes.push(performance.now() - debut);
        if (!r.ok) throw new Error(r.message);
      }
      return { achat: mediane(achats), ligne: mediane(lignes) };
    },
    { articles: ARTICLES, mouvements: MOUVEMENTS, additions: ADDITIONS, essais: ESSAIS },
  );

  await page.goto(essai.url);
  await creerProprietaire(page);
  await page.getByTestId('nav-module3').click();
  await page.getByTestId('liste-module3').waitFor({ timeout: 60_000 });
  // The instants are taken in the page, from the click's own event to the frame painted after the
  // first row, then the last, is in the table: waiting from outside polls the page at growing intervals
  // (up to 500 ms apart), which moved the figure by hundreds of milliseconds from one run to the next.
  const premieres: number[] = [];
  const ouvertures: number[] = [];
  const tachesMax: number[] = [];
  for (let i = 0; i < 5; i++) {
    await page.evaluate((n) => {
      const w = window as unknown as { ouverture: Promise<number[]> };
      w.ouverture = new Promise((fini, echec) => {
        setTimeout(() => echec(new Error("L'inventaire n'a pas montré toutes ses lignes en 60 s.")), 60_000);
        let clic = 0;
        let tacheMax = 0;
        const instants: number[] = [];
        const taches = new PerformanceObserver((l) => {
          for (const t of l.getEntries())
            if (t.startTime + t.duration > clic) tacheMax = Math.max(tacheMax, t.duration);
        });
        taches.observe({ type: 'longtask' });
        // The frame is painted when a message posted from its animation callback arrives.
        const apresImage = (k: number) =>
          requestAnimationFrame(() => {
            const canal = new MessageChannel();
            canal.port1.onmessage = () => {
              instants[k] = performance.now() - clic;
              if (k === 1) {
                taches.disconnect();
                fini([...instants, tacheMax]);
              }
            };
            canal.port2.postMessage(null);
          });
        document.addEventListener('click', (e) => (clic = e.timeStamp), { capture: true, once: true });
        let premiere = false;
        const observateur = new MutationObserver(() => {
          const nombre = document.querySelectorAll('.kalumo-inventaire-table tbody tr').length;
          if (nombre > 0 && !premiere) {
            premiere = true;
            apresImage(0);
          }
          if (nombre >= n) {
            observateur.disconnect();
            apresImage(1);
          }
        });
        observateur.observe(document.body, { childList: true, subtree: true });
      });
    }, ARTICLES);
    await page.getByTestId('ouvrir-inventaire').click();
    const [premiere, derniere, tache] = await page.evaluate(
      () => (window as unknown as { ouverture: Promise<number[]> }).ouverture,
    );
    premieres.push(premiere!);
    ouvertures.push(derniere!);
    tachesMax.push(tache!);
    await page.getByRole('button', { name: 'Retour à la liste' }).click();
    await page.getByTestId('ouvrir-inventaire').waitFor();
  }
  ouvertures.sort((a, b) => a - b);
  premieres.sort((a, b) => a - b);
  tachesMax.sort((a, b) => a - b);
  console.log(
    [
      `Stock (${ARTICLES} articles, ${MOUVEMENTS} mouvements, ${ADDITIONS} additions), médianes sur ${ESSAIS} :`,
      `  achat enregistré avec son mouvement de stock : ${mesures.achat.toFixed(2)} ms (cible ≤ 10 ms)`,
      `  ligne encaissée, recette de 5 ingrédients : ${mesures.ligne.toFixed(2)} ms (cible ≤ 10 ms)`,
      `  écran d'inventaire ouvert sur ${ARTICLES} articles, médianes de 5 : clic → première ligne affichée ` +
        `${premieres[2]!.toFixed(0)} ms, clic → dernière ligne affichée ${ouvertures[2]!.toFixed(0)} ms (cible ≤ 500 ms), ` +
        (tachesMax[2]! > 0
          ? `tâche la plus longue ${tachesMax[2]!.toFixed(0)} ms`
          : 'aucune tâche de plus de 50 ms'),
    ].join('\n'),
  );
});
