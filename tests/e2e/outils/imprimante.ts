// A receipt printer for the tests: a listener on 127.0.0.1 that keeps each connection's bytes as one
// ticket, and a small ESC/POS reader that turns the bytes back into lines of text (in the character
// table the ticket selected) and the commands it met (cut, drawer pulse, bold, QR code).
import CodepageEncoder, { type Codepage } from '@point-of-sale/codepage-encoder';
import { createServer, type Server, type Socket } from 'node:net';
import type { Page } from 'playwright-core';

export interface TicketLu {
  lignes: string[];
  commandes: string[];
}

const PAGES: Record<number, Codepage> = { 0: 'cp437', 2: 'cp850', 16: 'windows1252', 19: 'cp858' };

export function lireEscpos(octets: Uint8Array): TicketLu {
  const lignes: string[] = [];
  const commandes: string[] = [];
  let table = CodepageEncoder.getCodepoints('cp437', true);
  let ligne = '';
  let i = 0;
  const lire = () => octets[i++] ?? 0;
  while (i < octets.length) {
    const o = lire();
    if (o === 0x0a) {
      lignes.push(ligne);
      ligne = '';
    } else if (o === 0x0d) continue;
    else if (o === 0x1b) {
      const c = lire();
      if (c === 0x40) commandes.push('init');
      else if (c === 0x74) {
        const n = lire();
        commandes.push(`page:${n}`);
        table = CodepageEncoder.getCodepoints(PAGES[n] ?? 'cp437', true);
      } else if (c === 0x45) commandes.push(`gras:${lire()}`);
      else if (c === 0x61) commandes.push(`aligne:${lire()}`);
      else if (c === 0x4d) commandes.push(`police:${lire()}`);
      else if (c === 0x70) {
        i += 3;
        commandes.push('tiroir');
      } else if (c === 0x64) commandes.push(`avance:${lire()}`);
      else commandes.push(`esc:${c}`);
    } else if (o === 0x1c) {
      commandes.push(`fs:${lire()}`);
    } else if (o === 0x1d) {
      const c = lire();
      if (c === 0x56) {
        const m = lire();
        if (m >= 65) i++;
        commandes.push('coupe');
      } else if (c === 0x28 && octets[i] === 0x6b) {
        i++;
        const taille = lire() + 256 * lire();
        const bloc = octets.slice(i, i + taille);
        i += taille;
        // cn=49, fn=80: the QR code's data.
        if (bloc[0] === 49 && bloc[1] === 80) commandes.push(`qr:${new TextDecoder().decode(bloc.slice(3))}`);
      } else commandes.push(`gs:${c}`);
    } else ligne += String.fromCodePoint(table[o] ?? 0x3f);
  }
  if (ligne !== '') lignes.push(ligne);
  return { lignes, commandes };
}

export interface ImprimanteEssai {
  port: number;
  /** Every ticket received so far, in order, as raw bytes. */
  tickets: Uint8Array[];
  /** Waits (state, not time) until `n` tickets have arrived. */
  attendre: (n: number) => Promise<Uint8Array[]>;
  arreter: () => Promise<void>;
}

/** A test printer on 127.0.0.1, on a free port or on `port` (a printer switched back on). */
export async function demarrerImprimante(port = 0): Promise<ImprimanteEssai> {
  const tickets: Uint8Array[] = [];
  const attentes: { n: number; fin: (t: Uint8Array[]) => void }[] = [];
  const connexions = new Set<Socket>();
  const serveur: Server = createServer((s) => {
    connexions.add(s);
    const morceaux: Buffer[] = [];
    s.on('data', (d) => morceaux.push(d));
    s.on('end', () => {
      tickets.push(new Uint8Array(Buffer.concat(morceaux)));
      for (const a of [...attentes]) if (tickets.length >= a.n) a.fin(tickets);
      s.end();
    });
    s.on('close', () => connexions.delete(s));
  });
  await new Promise<void>((ok) => serveur.listen(port, '127.0.0.1', ok));
  const adresse = serveur.address();
  return {
    port: typeof adresse === 'object' && adresse ? adresse.port : 0,
    tickets,
    attendre: (n) =>
      tickets.length >= n ? Promise.resolve(tickets) : new Promise((fin) => attentes.push({ n, fin })),
    arreter: () =>
      new Promise((ok) => {
        for (const s of connexions) s.destroy();
        serveur.close(() => ok());
      }),
  };
}

/** In the open settings, adds a network printer on 127.0.0.1 and waits until it is saved. */
export async function ajouterImprimante(
  page: Page,
  nom: string,
  port: number,
  largeur: number,
  options: { tiroir?: boolean; cuisine?: boolean } = {},
) {
  await page.getByRole('button', { name: 'Ajouter une imprimante' }).click();
  await page.getByTestId('imprimante-nom').fill(nom);
  await page.getByTestId('imprimante-connexion').selectOption('reseau');
  await page.getByTestId('imprimante-adresse').fill('127.0.0.1');
  await page.getByTestId('imprimante-port').fill(String(port));
  await page.getByTestId('imprimante-largeur').fill(String(largeur));
  if (options.tiroir) await page.getByTestId('imprimante-tiroir').check();
  if (options.cuisine) {
    await page.getByTestId('imprimante-usage-recus').uncheck();
    await page.getByTestId('imprimante-usage-cuisine').check();
  }
  await page.getByRole('button', { name: "Enregistrer l'imprimante" }).click();
  await page
    .getByTestId('message-imprimantes')
    .filter({ hasText: `Imprimante « ${nom} » enregistrée.` })
    .waitFor();
}
