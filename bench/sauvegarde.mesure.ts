// Encrypted backup of three years of records (165 500) in real Chromium: export time and file size,
// restore time over the existing records, peak JS heap and the longest main-thread task of each step;
// then what the version 1 file (one number per line, no compression) would cost for the same data.
import type { CDPSession, Page } from 'playwright-core';
import { it } from 'vitest';
import { catalogueModules } from '../ui/core/catalogue';
import { CHAMPS_ENVELOPPE } from '../ui/core/fiches';
import { interfaceDeTest } from '../tests/e2e/outils/interface';

const VOLUMES: Record<string, number> = {
  carte_plats: 200,
  commandes_salle: 150_000,
  stocks_vivres: 300,
  achats_marche: 10_000,
  caisse_restaurant: 5_000,
};
const PHRASE = 'banc-sauvegarde-2026';

const essai = interfaceDeTest();

const CLES_PAR_TABLE = Object.fromEntries(
  catalogueModules.map((m) => [m.table, [...CHAMPS_ENVELOPPE, ...m.champs.map((c) => c.cle)]]),
);

/** Writes generated records straight into the stores, with values of a real restaurant's size. */
function generer(page: Page): Promise<void> {
  return page.evaluate(
    async ([volumes, clesParTable]) => {
      await window.sondePrete;
      const plats = ['Thieboudienne', 'Yassa poulet', 'Mafé bœuf', 'Attiéké poisson', 'Alloco', 'Bissap'];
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
            const complete: Record<string, unknown> = {
              id: crypto.randomUUID(),
              op_uuid: crypto.randomUUID(),
              version_enregistrement: 1 + (i % 3),
              cree_le: instant.toISOString(),
              modifie_le: instant.toISOString(),
              est_exemple: false,
              est_formation: false,
              statut: 'Servi & Encaissé',
              designation: `${plats[i % plats.length]} ${i}`,
              categorie: 'Plat principal',
              code_plat: `PLT-${i % 200}`,
              numero_addition: `ADD-SBL-${i}`,
              date_service: date,
              creneau_service: i % 2 ? 'Service Midi' : 'Service Soir',
              numero_table: `Table ${deux(i % 40)}`,
              nb_couverts: quantite,
              quantite,
              prix_unitaire: prix,
              cout_revient: prix / 2,
              marge_unitaire: prix / 2,
              montant_total: quantite * prix,
              montant_verse: quantite * prix,
              reste_a_payer: 0,
              mode_paiement: 'Espèces',
              code_stock: `STK-${i % 300}`,
              quantite_stock: i % 50,
              valeur_stock: (i % 50) * prix,
              seuil_alerte: 10,
              date_maj: date,
              numero_achat: `ACH-SBL-${i}`,
              date_achat: date,
              fournisseur: `Marché ${i % 30}`,
              numero_piece: `CAI-SBL-${i}`,
              date_operation: date,
              type_operation: 'Recette Service Midi',
              libelle_operation: `Recettes ${date}`,
              montant: prix * 10,
              observations: '',
            };
            lot.push(Object.fromEntries(clesParTable[table]!.map((cle) => [cle, complete[cle] ?? ''])));
          }
          await window.sonde.ecrireTous(table, lot);
        }
      }
    },
    [VOLUMES, CLES_PAR_TABLE] as const,
  );
}

interface Mesure<T> {
  valeur: T;
  ms: number;
  tasMaxMo: number;
  tacheMaxMs: number;
}

/** Runs one step in the page: its time, the peak JS heap seen meanwhile, its longest task. */
async function mesurer<T>(page: Page, cdp: CDPSession, script: string): Promise<Mesure<T>> {
  let pic = 0;
  let actif = true;
  const echantillonner = (async () => {
    while (actif) {
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      pic = Math.max(pic, usedSize);
      await new Promise((ok) => setTimeout(ok, 100));
    }
  })();
  await page.evaluate(() => {
    window.tacheMax = 0;
  });
  const debut = Date.now();
  const valeur = (await page.evaluate(`(async () => { ${script} })()`)) as T;
  const ms = Date.now() - debut;
  actif = false;
  await echantillonner;
  // Long tasks are delivered after they end: give the observer its turn.
  const tacheMaxMs = await page.evaluate(
    () => new Promise<number>((ok) => setTimeout(() => ok(window.tacheMax), 50)),
  );
  return { valeur, ms, tasMaxMo: pic / 1024 / 1024, tacheMaxMs };
}

declare global {
  interface Window {
    tacheMax: number;
    texte: string;
  }
}

/**
 * Script lines giving a step a `progression` that notes when each stage it announces begins, and
 * `fin()`, the time spent in each stage.
 */
const ETAPES = `const debutEtapes = performance.now();
  const etapes = [];
  const progression = (etape) => {
    if (etapes.length === 0 || etapes[etapes.length - 1][0] !== etape) etapes.push([etape, performance.now()]);
  };
  const fin = () => etapes
    .map(([etape, t], i) => etape + ' ' + Math.round((etapes[i + 1]?.[1] ?? performance.now()) - t) + ' ms')
    .join(', ') + ' (avant la première : ' + Math.round((etapes[0]?.[1] ?? debutEtapes) - debutEtapes) + ' ms)';`;

const mo = (octets: number) => `${(octets / 1024 / 1024).toFixed(1)} Mo`;
const ligne = (m: Mesure<unknown>) =>
  `${(m.ms / 1000).toFixed(1)} s, tas JS max ${m.tasMaxMo.toFixed(0)} Mo, plus longue tâche ${m.tacheMaxMs > 0 ? `${m.tacheMaxMs.toFixed(0)} ms` : '< 50 ms'}`;

it('backup of 165 500 records', async () => {
  const { page } = essai;
  await page.goto(`${essai.url}sonde/`);
  await generer(page);
  await page.evaluate(() => {
    window.tacheMax = 0;
    new PerformanceObserver((liste) => {
      for (const e of liste.getEntries()) window.tacheMax = Math.max(window.tacheMax, e.duration);
    }).observe({ type: 'longtask' });
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  // Each figure is printed as soon as it is measured: on a loaded machine the whole run is long.
  const dire = (ligne: string) => console.log(ligne);

  // What the dialog does: the file's text, then its Base64 for the host's file command.
  const exportation = await mesurer<{ fiches: number; texte: number; base64: number; etapes: string }>(
    page,
    cdp,
    `${ETAPES}
     const r = await window.sonde.exporterSauvegarde({ nomOrganisme: 'Banc' }, ${JSON.stringify(PHRASE)}, { progression });
     if (!r.ok) throw new Error(r.message);
     window.texte = r.valeur.texte;
     progression('Base64 du fichier pour l’hôte');
     const b64 = await window.sonde.base64DepuisTexteAscii(r.valeur.texte, window.sonde.creerCedeur());
     return { fiches: r.valeur.fiches, texte: r.valeur.texte.length, base64: b64.length, etapes: fin() };`,
  );
  const e = exportation.valeur;
  dire(`Export de ${e.fiches} fiches (version 2) : ${ligne(exportation)}`);
  dire(`  fichier ${mo(e.texte)}, message au fichier de l'hôte (Base64) ${mo(e.base64)}`);
  dire(`  étapes : ${e.etapes}`);

  await cdp.send('HeapProfiler.collectGarbage');
  const restauration = await mesurer<{ lignes: number; etapes: string }>(
    page,
    cdp,
    `${ETAPES}
     const a = await window.sonde.ouvrirSauvegarde(window.texte, ${JSON.stringify(PHRASE)}, { progression });
     if (!a.ok) throw new Error(a.message);
     progression('Contrôle terminé, écriture');
     const r = await window.sonde.restaurerSauvegarde(a.valeur.contenu, 'banc', progression);
     if (!r.ok) throw new Error(r.message);
     return { lignes: r.valeur.lignesRestaurees, etapes: fin() };`,
  );
  dire(
    `Restauration de ${restauration.valeur.lignes} fiches par-dessus les fiches présentes : ${ligne(restauration)}`,
  );
  dire(`  étapes : ${restauration.valeur.etapes}`);

  // The database's own speed for the same work, as a reference on this machine: the stores emptied
  // and written again directly, batch after batch, in separate transactions.
  await cdp.send('HeapProfiler.collectGarbage');
  const reference = await mesurer<number>(
    page,
    cdp,
    `let n = 0;
     for (const table of ${JSON.stringify(Object.keys(VOLUMES))}) {
       const fiches = await window.sonde.lireTout(table);
       await window.sonde.baseLocale().table(table).clear();
       for (let i = 0; i < fiches.length; i += 10000) await window.sonde.ecrireTous(table, fiches.slice(i, i + 10000));
       n += fiches.length;
     }
     return n;`,
  );
  dire(
    `Référence : lire, vider et réécrire directement les ${reference.valeur} mêmes fiches : ${ligne(reference)}`,
  );

  // The same content as a version 1 file: its compact JSON sealed without compression, the sealed
  // bytes written one number per line.
  await cdp.send('HeapProfiler.collectGarbage');
  const v1 = await mesurer<{ json: number; texte?: number; erreur?: string }>(
    page,
    cdp,
    `const f = JSON.parse(window.texte);
     window.texte = '';
     let json = 2;
     for (const table of ${JSON.stringify(Object.keys(VOLUMES))}) {
       json += new TextEncoder().encode(JSON.stringify(await window.sonde.lireTout(table))).length + table.length + 4;
     }
     try {
       const octets = new Uint8Array(json + 16);
       for (let i = 0; i < octets.length; i++) octets[i] = (i * 7919) & 255;
       const texte = JSON.stringify({ ...f, version: 1, compression: undefined, donnees: Array.from(octets) }, null, 2);
       return { json, texte: texte.length };
     } catch (e) {
       return { json, erreur: String(e) };
     }`,
  );
  dire(`Contenu en JSON compact (sans compression) : ${mo(v1.valeur.json)}`);
  dire(
    v1.valeur.texte !== undefined
      ? `Le même contenu en version 1 : ${mo(v1.valeur.texte)} de texte (Base64 pour l'hôte : ${mo((v1.valeur.texte * 4) / 3)}), construit en ${ligne(v1)}`
      : `Le même contenu en version 1 : impossible à construire (${v1.valeur.erreur}), ${ligne(v1)}`,
  );
}, 3_600_000);
