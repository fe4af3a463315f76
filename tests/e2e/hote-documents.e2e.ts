// The real executable's window (WebKitGTK under Xvfb): a record's A4 sheet exported as PDF through the
// host's file command lands in the user's documents folder, made by the PDF worker.
import { execFileSync } from 'node:child_process';
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { fenetresDeTest } from './outils/fenetre';

const fenetres = fenetresDeTest();

it("saves a record's PDF into the documents folder through the host", async () => {
  const fenetre = await fenetres.ouvrir();
  const { faire, attendre, attendreTexte, session } = fenetre;
  await fenetre.premierDemarrage('Maquis Chez Awa');
  await faire("appuyer('charger-exemples');");
  await attendre("document.querySelector('[data-testid=kpi-total-fiches]')?.textContent !== '0'");
  await faire("appuyer('nav-module1');");
  await attendreTexte('PLT-SBL-001');
  await faire("appuyer('Ouvrir');");
  await attendre("document.querySelector('[data-testid=pdf-module1]')");
  await faire("appuyer('pdf-module1');");
  await attendreTexte('Fichier enregistré dans : ', 60_000);

  const dossier = join(fenetres.home().dossier, 'Documents', 'KALUMO Sobalo');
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
