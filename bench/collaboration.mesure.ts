// Staff phones on a big restaurant's Wi-Fi: the real executable in browser mode shares 50 000 bills
// on 127.0.0.1, the main device is the interface in Chromium, and three phones are plain HTTP clients
// that ask for the changes since the revision they hold every 4 seconds, accepting gzip, as a
// phone's browser does. Prints the bytes on the wire, the main device's main-thread work per cycle,
// the time from a save on the main device to the record on a phone, and a phone's first load.
import { request } from 'node:http';
import { gunzipSync } from 'node:zlib';
import type { CDPSession, Request } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { genererSel, hacherSecret } from '../ui/acces/secret';
import { Assemblage, decouperReponse } from '../ui/collaboration/travailleurInstantane';
import {
  demarrerHoteNavigateur,
  Maitre,
  portLibre,
  Telephone as TelephoneNavigateur,
} from '../tests/e2e/outils/equipe';

const FICHES = 50_000;
const PERIODE_TELEPHONE_MS = 4000;
const DUREE_MS = 60_000;

let hote: Awaited<ReturnType<typeof demarrerHoteNavigateur>>;
let maitre: Maitre;
let port = 0;

beforeAll(async () => {
  hote = await demarrerHoteNavigateur();
  maitre = await Maitre.ouvrir(hote.url, await portLibre());
});
afterAll(async () => {
  await maitre?.fermer();
  hote?.processus.kill('SIGTERM');
  await hote?.home.supprimer();
});

/** Writes the bills straight into the main device's database, as a restore would, then reloads. */
async function generer(): Promise<void> {
  const { page } = maitre;
  await page.evaluate(async (total) => {
    const base = await new Promise<IDBDatabase>((ok, echec) => {
      const o = indexedDB.open('kalumo_com_kalumo_sobalo');
      o.onsuccess = () => ok(o.result);
      o.onerror = () => echec(o.error);
    });
    const plats = ['Thieboudienne', 'Yassa poulet', 'Mafé bœuf', 'Attiéké poisson', 'Ndolé crevettes'];
    const deux = (n: number) => String(n).padStart(2, '0');
    const debut = Date.UTC(2025, 0, 1);
    for (let depart = 0; depart < total; depart += 10_000) {
      const t = base.transaction('commandes_salle', 'readwrite');
      const store = t.objectStore('commandes_salle');
      for (let i = depart; i < Math.min(total, depart + 10_000); i++) {
        const instant = new Date(debut + Math.floor((i / total) * 365) * 86_400_000 + i);
        const quantite = 1 + (i % 6);
        const prix = 1000 + (i % 9) * 500;
        store.put({
          id: crypto.randomUUID(),
          op_uuid: crypto.randomUUID(),
          version_enregistrement: 1,
          cree_le: instant.toISOString(),
          modifie_le: instant.toISOString(),
          est_exemple: false,
          est_formation: false,
          numero_addition: `COM-${instant.getUTCFullYear()}-${i}`,
          date_service: `${deux(instant.getUTCDate())}/${deux(instant.getUTCMonth() + 1)}/${instant.getUTCFullYear()}`,
          creneau_service: i % 2 ? 'Service Midi' : 'Service Soir',
          numero_table: `Table ${deux(i % 40)} — client ${i}`,
          code_plat: plats[i % plats.length],
          nb_couverts: quantite,
          quantite,
          prix_unitaire: prix,
          montant_total: quantite * prix,
          montant_verse: quantite * prix,
          reste_a_payer: 0,
          mode_paiement: 'Espèces',
          statut: 'Servi & Encaissé',
          observations: '',
        });
      }
      await new Promise((ok, echec) => {
        t.oncomplete = ok;
        t.onerror = () => echec(t.error);
      });
    }
    // Written behind the database layer's back: the dashboard's kept counts no longer hold.
    const meta = base.transaction('meta', 'readwrite');
    meta.objectStore('meta').delete('comptes_fiches');
    await new Promise((ok) => (meta.oncomplete = ok));
    base.close();
  }, FICHES);
  await page.reload();
  await page.getByTestId('nav-equipe').waitFor();
}

/* A phone: plain HTTP, counting what crosses the wire ------------------------------------------------- */

interface Reponse {
  statut: number;
  /** Status line, headers and body as received (compressed when it was). */
  octets: number;
  ms: number;
  corps: Record<string, unknown>;
}

function appeler(
  methode: 'GET' | 'POST',
  chemin: string,
  entetes: Record<string, string> = {},
  corps?: unknown,
): Promise<Reponse> {
  const debut = performance.now();
  const texte = corps === undefined ? undefined : JSON.stringify(corps);
  return new Promise((ok, echec) => {
    const req = request(
      {
        host: '127.0.0.1',
        port,
        path: chemin,
        method: methode,
        agent: false,
        headers: {
          Accept: 'application/json',
          ...(texte
            ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(texte) }
            : {}),
          ...entetes,
        },
      },
      (res) => {
        const morceaux: Buffer[] = [];
        res.on('data', (m: Buffer) => morceaux.push(m));
        res.on('end', () => {
          const brut = Buffer.concat(morceaux);
          let entete = `HTTP/1.1 ${res.statusCode} ${res.statusMessage}\r\n\r\n`.length;
          for (let i = 0; i < res.rawHeaders.length; i += 2)
            entete += `${res.rawHeaders[i]}: ${res.rawHeaders[i + 1]}\r\n`.length;
          const texteCorps = (
            res.headers['content-encoding'] === 'gzip' ? gunzipSync(brut) : brut
          ).toString();
          ok({
            statut: res.statusCode ?? 0,
            octets: entete + brut.length,
            ms: performance.now() - debut,
            corps: JSON.parse(texteCorps) as Record<string, unknown>,
          });
        });
        res.on('error', echec);
      },
    );
    req.on('error', echec);
    req.end(texte);
  });
}

/** An answer with its records in rows, as the phone's reader puts a column layout back together. */
function enLignes(corps: Record<string, unknown>): Record<string, unknown> {
  if (corps.colonnes === undefined) return corps;
  const assemblage = new Assemblage();
  let fin: { corps: Record<string, unknown> | null } | undefined;
  for (const m of decouperReponse(JSON.stringify(corps))) fin = assemblage.recevoir(m) ?? fin;
  return fin?.corps ?? {};
}

class Telephone {
  revision: number | undefined;
  /** A table name to watch for, and when (and with how many bytes) it first arrived. */
  attendu: string | undefined;
  vuA: number | undefined;
  octetsVu: number | undefined;
  readonly fiches = new Map<string, Record<string, unknown>>();
  readonly sondages: Reponse[] = [];

  constructor(readonly jeton: string) {}

  /** One poll, as a phone asks: since revision 0 the first time (everything), then since the one held. */
  async sonder(): Promise<Reponse> {
    const r = await appeler('GET', `/api/wifi/snapshot?depuis=${this.revision ?? 0}`, {
      Authorization: `Bearer ${this.jeton}`,
      'Accept-Encoding': 'gzip',
    });
    const c = enLignes(r.corps);
    const tables = c.tables as Record<string, Record<string, unknown>[]> | undefined;
    const changements = c.changements as
      Record<string, { maj: Record<string, unknown>[]; suppr: string[] }> | undefined;
    if (tables) {
      this.fiches.clear();
      for (const f of tables.commandes_salle ?? []) this.fiches.set(String(f.id), f);
    } else if (changements?.commandes_salle) {
      for (const id of changements.commandes_salle.suppr) this.fiches.delete(id);
      for (const f of changements.commandes_salle.maj) this.fiches.set(String(f.id), f);
    }
    if (typeof c.revision === 'number') this.revision = c.revision;
    this.sondages.push(r);
    if (this.attendu !== undefined && this.vuA === undefined && this.voit(this.attendu)) {
      this.vuA = performance.now();
      this.octetsVu = r.octets;
    }
    return r;
  }

  voit(numeroTable: string): boolean {
    for (const f of this.fiches.values()) if (f.numero_table === numeroTable) return true;
    return false;
  }
}

/** Joins with the invitation, sets the personal secrets at the first login, then logs in twice more. */
async function connecterTelephones(code: string): Promise<Telephone[]> {
  const rejoint = await appeler('POST', '/api/wifi/rejoindre', {}, { code, device_label: 'Banc' });
  const sel = String(rejoint.corps.sel_hex);
  const nouveauSel = genererSel();
  const premier = await appeler(
    'POST',
    '/api/wifi/login',
    {},
    {
      identifiant: 'awa',
      pin_hash_hex: await hacherSecret('246810', sel),
      mot_de_passe_hash_hex: await hacherSecret('secret1', sel),
      code_invite: code,
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: await hacherSecret('135790', nouveauSel),
      nouveau_mdp_hash_hex: await hacherSecret('motdepasse2', nouveauSel),
      device_label: 'Téléphone 1',
    },
  );
  const jetons = [String(premier.corps.token)];
  const pin = await hacherSecret('135790', nouveauSel);
  const mdp = await hacherSecret('motdepasse2', nouveauSel);
  for (const n of [2, 3]) {
    const r = await appeler(
      'POST',
      '/api/wifi/login',
      {},
      { identifiant: 'awa', pin_hash_hex: pin, mot_de_passe_hash_hex: mdp, device_label: `Téléphone ${n}` },
    );
    jetons.push(String(r.corps.token));
  }
  return jetons.map((j) => new Telephone(j));
}

/** Polls with each phone every 4 s, the three spread over the period, until `fin()` says so. */
async function sonderJusqua(telephones: Telephone[], fin: () => boolean): Promise<void> {
  await Promise.all(
    telephones.map(async (t, i) => {
      await attendre((i * PERIODE_TELEPHONE_MS) / telephones.length);
      while (!fin()) {
        const debut = performance.now();
        await t.sonder();
        await attendre(Math.max(0, PERIODE_TELEPHONE_MS - (performance.now() - debut)));
      }
    }),
  );
}

const attendre = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

/* The main device's main thread ----------------------------------------------------------------------- */

/** Milliseconds of main-thread tasks of the page so far (Chromium's own count). */
async function travailPrincipal(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send('Performance.getMetrics')) as {
    metrics: { name: string; value: number }[];
  };
  return (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000;
}

/* Figures ----------------------------------------------------------------------------------------------- */

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)] ?? NaN;
const ko = (n: number) => `${(n / 1024).toFixed(1)} KB`;

it(`sharing ${FICHES} bills with three phones`, async () => {
  const lignes: string[] = [];
  const noter = (ligne: string) => {
    lignes.push(ligne);
    console.log(ligne);
  };

  await generer();
  // The page's own work at rest, before sharing: what a cycle adds is measured against it.
  const cdp = await maitre.page.context().newCDPSession(maitre.page);
  await cdp.send('Performance.enable');
  await maitre.page.getByTestId('nav-accueil').click();
  await attendre(3000);
  await cdp.send('HeapProfiler.collectGarbage');
  const travailAvantRepos = await travailPrincipal(cdp);
  await attendre(20_000);
  const travailSansPartage = ((await travailPrincipal(cdp)) - travailAvantRepos) / 10;
  noter(
    `Main device at rest on the dashboard, not sharing: main thread ${travailSansPartage.toFixed(1)} ms per 2 s`,
  );
  await maitre.equipe();
  const debutPartage = performance.now();
  port = await maitre.partager();
  noter(
    `Starting to share ${FICHES} bills (full publish): ${(performance.now() - debutPartage).toFixed(0)} ms (target ≤ 3 s)`,
  );
  // An invitation carries the address the sharing server announces: it is made once sharing is on.
  const code = await maitre.creerCollaborateur('Awa Traoré', 'awa', 'gestionnaire');
  const telephones = await connecterTelephones(code);

  // A phone's first load: everything, compressed, then the same without compression for reference.
  const premier = await telephones[0]!.sonder();
  const brut = await appeler('GET', '/api/wifi/snapshot?depuis=0', {
    Authorization: `Bearer ${telephones[0]!.jeton}`,
  });
  noter(
    `First load of ${telephones[0]!.fiches.size} bills: ${ko(premier.octets)} on the wire with gzip ` +
      `(${ko(brut.octets)} without), ${premier.ms.toFixed(0)} ms to the parsed answer (target ≤ 1.5 MB)`,
  );
  await telephones[1]!.sonder();
  await telephones[2]!.sonder();
  // The first login's secrets reach the main device and are published once; let that settle.
  await attendre(6000);
  for (const t of telephones) await t.sonder();

  // An idle minute on the dashboard: three phones polling, nothing changing. The garbage of the
  // full publishes before is collected first, so that it is not counted as the cycles' work.
  await maitre.page.getByTestId('nav-accueil').click();
  await cdp.send('HeapProfiler.collectGarbage');
  const avant = telephones.map((t) => t.sondages.length);
  const travailAvant = await travailPrincipal(cdp);
  const debutRepos = performance.now();
  await sonderJusqua(telephones, () => performance.now() - debutRepos >= DUREE_MS);
  const travailRepos = (await travailPrincipal(cdp)) - travailAvant;
  const cyclesRepos = (performance.now() - debutRepos) / 2000;
  const repos = telephones.flatMap((t, i) => t.sondages.slice(avant[i]));
  noter(
    `Idle minute: ${repos.length} polls, ${ko(mediane(repos.map((r) => r.octets)))} median, ` +
      `${ko(Math.max(...repos.map((r) => r.octets)))} max per poll (target ≤ 1 KB); ` +
      `main-device main thread ${(travailRepos / cyclesRepos).toFixed(1)} ms per 2-second cycle, ` +
      `${(travailRepos / cyclesRepos - travailSansPartage).toFixed(1)} ms more than at rest (target ≤ 3 ms)`,
  );

  // One changed record per cycle: a phone's bill every 2 seconds, taken, journaled and published.
  const changements = 5;
  const travailAvantChange = await travailPrincipal(cdp);
  const debutChange = performance.now();
  for (let i = 0; i < changements; i++) {
    const id = crypto.randomUUID();
    await appeler(
      'POST',
      '/api/wifi/mutate',
      { Authorization: `Bearer ${telephones[1]!.jeton}` },
      {
        op_uuid: crypto.randomUUID(),
        type: 'upsert',
        table: 'commandes_salle',
        record: { id, numero_table: `Téléphone ${i}`, quantite: 1, prix_unitaire: 1500 },
        base_version: 0,
        cree_le: new Date().toISOString(),
      },
    );
    await attendre(2000 - ((performance.now() - debutChange) % 2000));
  }
  await attendre(2000);
  const travailChange = (await travailPrincipal(cdp)) - travailAvantChange;
  const cyclesChange = (performance.now() - debutChange) / 2000;
  noter(
    `${changements} phone bills, one per cycle: main-device main thread ${(travailChange / cyclesChange).toFixed(1)} ms per cycle (${cyclesChange.toFixed(0)} cycles)`,
  );
  for (const t of telephones) await t.sonder();

  // A save on the main device, until each phone holds the record.
  const { page } = maitre;
  await page.getByTestId('nav-module2').click();
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-numero_table').fill('Banc 1');
  await page.getByTestId('champ-code_plat').fill('Ndolé crevettes');
  await page.getByTestId('champ-nb_couverts').fill('2');
  await page.getByTestId('champ-quantite').fill('2');
  await page.getByTestId('champ-prix_unitaire').fill('2500');
  await page.getByTestId('champ-montant_verse').fill('5000');
  for (const t of telephones) t.attendu = 'Banc 1';
  const debutSauvegarde = performance.now();
  await page.getByTestId('bouton-enregistrer').click();
  await sonderJusqua(
    telephones,
    () => telephones.every((t) => t.vuA !== undefined) || performance.now() - debutSauvegarde > 30_000,
  );
  noter(
    `Save on the main device → the bill on each phone (polling every 4 s): ${telephones
      .map((t) =>
        t.vuA === undefined
          ? 'not seen in 30 s'
          : `${((t.vuA - debutSauvegarde) / 1000).toFixed(1)} s with ${ko(t.octetsVu!)}`,
      )
      .join('; ')} (target ≤ 6 s, ≤ 20 KB)`,
  );

  // A phone's browser logs in on the main device's address and loads everything: the time until its
  // dashboard counts every bill, the longest task meanwhile, and whether the progress showed.
  const navigateur = await TelephoneNavigateur.ouvrir();
  try {
    const tel = navigateur.page;
    await tel.addInitScript((fiches) => {
      const w = window as unknown as {
        longues: number[];
        progression: boolean;
        clic: number;
        tableauDeBord: number;
      };
      w.longues = [];
      w.progression = false;
      w.clic = 0;
      w.tableauDeBord = 0;
      document.addEventListener('click', () => (w.clic ||= performance.now()), true);
      new MutationObserver(() => {
        const n = document.querySelector('[data-testid=kpi-total-fiches]')?.textContent?.replace(/\D/g, '');
        if (!w.tableauDeBord && w.clic && Number(n) >= fiches) w.tableauDeBord = performance.now();
      }).observe(document, { subtree: true, childList: true, characterData: true });
      new PerformanceObserver((l) => l.getEntries().forEach((e) => w.longues.push(e.duration))).observe({
        type: 'longtask',
        buffered: true,
      });
      new MutationObserver(() => {
        if (document.querySelector('[data-testid=bandeau-wifi]')?.textContent?.includes('Chargement'))
          w.progression = true;
      }).observe(document, { subtree: true, childList: true, characterData: true });
    }, FICHES);
    await tel.goto(`http://127.0.0.1:${port}/`);
    await tel.getByRole('tab', { name: 'Connexion directe' }).click();
    await tel.getByLabel('Identifiant collaborateur *').fill('awa');
    await tel.getByLabel('Mot de passe personnel *').fill('motdepasse2');
    await tel.getByLabel('Code PIN personnel à 6 chiffres *').fill('135790');
    await tel.evaluate(() => {
      const w = window as unknown as { longues: number[]; clic: number };
      w.longues = [];
      w.clic = 0;
    });
    // The requests of the login, the reader's included (it asks for the first load itself).
    const requetes: Request[] = [];
    tel.on('requestfinished', (r) => requetes.push(r));
    const debutConnexion = performance.now();
    await tel.getByRole('button', { name: "Se connecter à l'équipe" }).click();
    await tel.waitForFunction(
      (n) =>
        Number(document.querySelector('[data-testid=kpi-total-fiches]')?.textContent?.replace(/\D/g, '')) >=
        n,
      FICHES,
      { timeout: 120_000, polling: 50 },
    );
    const dureeConnexion = performance.now() - debutConnexion;
    // The reader's request may be reported a little after the dashboard shows.
    for (let i = 0; i < 40 && !requetes.some((r) => r.url().includes('/api/wifi/snapshot')); i++)
      await new Promise((fini) => setTimeout(fini, 50));
    const { longues, progression, clic, tableauDeBord } = await tel.evaluate(() => {
      const w = window as unknown as {
        longues: number[];
        progression: boolean;
        clic: number;
        tableauDeBord: number;
      };
      return {
        longues: w.longues,
        progression: w.progression,
        clic: performance.timeOrigin + w.clic,
        tableauDeBord: performance.timeOrigin + w.tableauDeBord,
      };
    });
    // From the click, in milliseconds: when a request started, and its first and last bytes came.
    const etape = (chemin: string) => {
      const t = requetes.find((r) => r.url().includes(chemin))?.timing();
      const depuisClic = (ms: number) => (t && ms >= 0 ? `${Math.round(t.startTime + ms - clic)} ms` : '?');
      return {
        demande: depuisClic(0),
        premier: depuisClic(t?.responseStart ?? -1),
        dernier: depuisClic(t?.responseEnd ?? -1),
      };
    };
    const [sel, login, instantane] = ['/api/wifi/salt', '/api/wifi/login', '/api/wifi/snapshot'].map(etape);
    const etapes =
      `salt answered ${sel!.dernier}, login answered ${login!.dernier}, first load asked ${instantane!.demande}, ` +
      `its first byte ${instantane!.premier}, its last byte ${instantane!.dernier}, ` +
      `dashboard ${Math.round(tableauDeBord - clic)} ms`;
    noter(
      `A phone's browser, from the login click (two PIN hashes) to its dashboard counting every bill: ` +
        `${(dureeConnexion / 1000).toFixed(1)} s, longest task ${Math.max(0, ...longues).toFixed(0)} ms, ` +
        `progress shown: ${progression ? 'yes' : 'no'} (target ≤ 1.5 s, no task over 100 ms)`,
    );
    noter(`  on the phone, from the click: ${etapes}`);
  } finally {
    await navigateur.fermer();
  }
  console.log(`\n${lignes.join('\n')}`);
});
