// The real executable's window (WebKitGTK under Xvfb): a record's A4 sheet exported as PDF through the
// host's file command lands in the user's documents folder, made by the PDF worker.
import { execFileSync } from 'node:child_process';
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { creerHomeTemporaire, EXECUTABLE_HOTE, type HomeTemporaire } from './outils/hote';
import { ouvrirSessionWebKit, type SessionWebKit } from './outils/webdriver';

let home: HomeTemporaire;
let session: SessionWebKit | null = null;

beforeAll(async () => {
  home = await creerHomeTemporaire();
});
afterAll(async () => {
  await session?.fermer();
  await home?.supprimer();
});

const AIDES = `
  const champ = (cible) =>
    document.querySelector('[data-testid="' + cible + '"]') ??
    [...document.querySelectorAll('label')].find((l) => l.textContent.includes(cible))?.control;
  const saisir = (cible, valeur) => {
    const el = champ(cible);
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, valeur);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const appuyer = (cible) =>
    (document.querySelector('[data-testid="' + cible + '"]') ??
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === cible)).click();
`;

async function faire(script: string): Promise<void> {
  await session!.executer(`${AIDES}\n${script}`);
}

/** Waits until the page expression holds. */
async function attendre(expression: string, timeout = 30_000): Promise<void> {
  await expect.poll(() => session!.executer<boolean>(`return !!(${expression})`), { timeout }).toBe(true);
}

const attendreTexte = (texte: string, timeout?: number) =>
  attendre(`document.body.innerText.includes(${JSON.stringify(texte)})`, timeout);

it("saves a record's PDF into the documents folder through the host", async () => {
  session = await ouvrirSessionWebKit(EXECUTABLE_HOTE, ['--automation'], home.env);
  await attendreTexte('Configurer ma structure');
  await faire(`
    saisir('Identifiant du Propriétaire', 'proprietaire');
    saisir('Code PIN personnel', '123456');
    saisir('Confirmer le code PIN', '123456');
    appuyer('Configurer ma structure');`);
  await attendreTexte('Nom de votre structure');
  await faire(`
    saisir('Nom de votre structure', 'Maquis Chez Awa');
    appuyer('Créer le compte et démarrer');`);
  await attendreTexte('Tableau de bord — Maquis Chez Awa');
  await faire("appuyer('charger-exemples');");
  await attendre("document.querySelector('[data-testid=kpi-total-fiches]')?.textContent !== '0'");
  await faire("appuyer('nav-module1');");
  await attendreTexte('PLT-SBL-001');
  await faire("appuyer('Ouvrir');");
  await attendre("document.querySelector('[data-testid=pdf-module1]')");
  await faire("appuyer('pdf-module1');");
  await attendreTexte('Fichier enregistré dans : ', 60_000);

  const dossier = join(home.dossier, 'Documents', 'KALUMO Sobalo');
  const fichiers = (await readdir(dossier)).filter((f) => /^module1-portrait-\d+\.pdf$/.test(f));
  expect(fichiers).toHaveLength(1);
  const chemin = join(dossier, fichiers[0]!);
  const message = await session.executer<string>(
    "return document.querySelector('[data-testid=message-info-module]').textContent",
  );
  expect(message).toContain(`Fichier enregistré dans : ${chemin} (Portrait (A4 vertical))`);
  expect(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' })).toMatch(/Pages:\s+1\n/);
  expect(execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' })).toContain('PLT-SBL-001');
  // The worker made it: the page itself never loaded the engine (its fallback adds script elements).
  expect(
    await session.executer<number>("return document.querySelectorAll('script[src*=pdfmake]').length"),
  ).toBe(0);
});
