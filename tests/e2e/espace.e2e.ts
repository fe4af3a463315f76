// The module workspace in real Chromium on the real IndexedDB, at a desktop and at a phone width.
import { readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { servirBancEspace } from './banc-espace/serveur';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';

const NBSP = '\u00a0';
const TELEPHONE = { largeur: 390, hauteur: 844 };

let serveur: ServeurStatique;
let navigateur: Navigateur | null = null;

beforeAll(async () => {
  serveur = await servirBancEspace();
});
afterAll(async () => {
  await serveur?.fermer();
});
afterEach(async () => {
  await navigateur?.fermer();
  navigateur = null;
});

/** A page model of the workspace: what a person does, by visible texts and test ids. */
class Espace {
  constructor(
    readonly page: Page,
    readonly moduleId: string,
  ) {}

  static async ouvrir(
    moduleId: string,
    options: { exemples?: boolean; largeur?: number; hauteur?: number } = {},
  ) {
    navigateur = await ouvrirNavigateur(options.largeur, options.hauteur);
    const { page } = navigateur;
    await page.goto(`${serveur.url}banc/?module=${moduleId}${options.exemples ? '&exemples=1' : ''}`);
    await page.evaluate(() => window.bancPret);
    const espace = new Espace(page, moduleId);
    await espace.page.getByTestId(`module-${moduleId}`).waitFor();
    return espace;
  }

  get liste() {
    return this.page.getByTestId(`liste-${this.moduleId}`);
  }
  champ(cle: string) {
    return this.page.getByTestId(`champ-${cle}`);
  }
  message() {
    return this.page.getByTestId('message-info-module').locator('span').textContent();
  }
  async kpis(): Promise<string[]> {
    return this.page.locator('.kalumo-kpi-value').allTextContents();
  }
  async nouveau() {
    await this.page.getByTestId(`ajouter-${this.moduleId}`).click();
  }
  async rechercher(texte: string) {
    await this.page.getByTestId(`recherche-${this.moduleId}`).fill(texte);
  }
  async enregistrer() {
    await this.page.getByTestId('bouton-enregistrer').click();
  }
  async creerPlat(designation: string, cout: string, prix: string) {
    await this.nouveau();
    await this.champ('designation').fill(designation);
    await this.champ('cout_revient').fill(cout);
    await this.champ('prix_unitaire').fill(prix);
    await this.champ('portions_jour').fill('12');
    await this.enregistrer();
    await expect.poll(() => this.message()).toBe('Enregistrement créé avec succès.');
  }
}

describe('at a desktop width', () => {
  it('shows the indicators of the sample menu and finds a dish without its accents', async () => {
    const e = await Espace.ouvrir('module1', { exemples: true });
    await expect.poll(() => e.kpis()).toEqual([`1${NBSP}963 FCFA`, '4', '4']);
    await expect
      .poll(() => e.page.getByTestId('compte-liste-module1').textContent())
      .toBe('4 éléments (exemples)');
    await e.rechercher('legumes');
    await expect.poll(() => e.liste.locator('tbody tr').allTextContents()).toHaveLength(1);
    expect(await e.liste.textContent()).toContain('Thieboudienne Rouge Poisson Thiof & Légumes');
    await e.rechercher('introuvable');
    await expect
      .poll(() =>
        e.page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').count(),
      )
      .toBe(1);
    await e.page.getByRole('button', { name: 'Effacer les filtres' }).click();
    await expect.poll(() => e.liste.locator('tbody tr').count()).toBe(4);
  });

  it('creates a dish with a live margin, edits it and deletes it', async () => {
    const e = await Espace.ouvrir('module1');
    await expect.poll(() => e.page.getByText('Aucun élément enregistré dans').count()).toBe(1);
    await e.nouveau();
    expect(await e.champ('code_plat').inputValue()).toMatch(/^CAR-\d{4}-\d{4}$/);
    await e.champ('designation').fill('Mafé bœuf');
    await e.champ('prix_unitaire').fill('3000');
    await expect.poll(() => e.champ('marge_unitaire').inputValue()).toBe(`3${NBSP}000 FCFA`);
    await e.champ('cout_revient').pressSequentially('1250');
    await expect.poll(() => e.champ('marge_unitaire').inputValue()).toBe(`1${NBSP}750 FCFA`);
    await e.champ('categorie').selectOption('');
    await e.enregistrer();
    await expect
      .poll(() => e.page.locator('.kalumo-champ-erreur').allTextContents())
      .toEqual(['Le champ « Catégorie » est obligatoire.', 'Le champ « Portions / jour » est obligatoire.']);
    await e.champ('categorie').selectOption('Plats en sauce');
    await e.champ('portions_jour').fill('20');
    await e.enregistrer();
    await expect.poll(() => e.message()).toBe('Enregistrement créé avec succès.');
    await expect.poll(() => e.kpis()).toEqual([`1${NBSP}750 FCFA`, '1', '1']);

    await e.page.getByTestId('modifier-ligne-module1').click();
    await e.champ('prix_unitaire').fill('3500');
    await e.page.getByRole('button', { name: 'Mettre à jour' }).click();
    await expect.poll(() => e.message()).toBe('Modifications enregistrées.');
    await expect.poll(() => e.kpis()).toEqual([`2${NBSP}250 FCFA`, '1', '1']);
    const stockee = await e.page.evaluate(async () => (await window.banc.lireTout('carte_plats'))[0]);
    expect(stockee).toMatchObject({ prix_unitaire: 3500, marge_unitaire: 2250, version_enregistrement: 2 });

    await e.liste.getByRole('button', { name: 'Ouvrir' }).click();
    await e.page.getByTestId('supprimer-fiche-module1').click();
    expect(await e.page.getByRole('dialog', { name: 'Confirmer la suppression' }).textContent()).toContain(
      'cette fiche (Plat ou boisson)',
    );
    await e.page.getByTestId('confirmer-suppression').click();
    await expect.poll(() => e.message()).toBe('1 élément(s) supprimé(s) définitivement.');
    expect(await e.page.evaluate(() => window.banc.compter('carte_plats'))).toBe(0);
  });

  it('copies the price of the dish chosen in a bill from the suggestions', async () => {
    const e = await Espace.ouvrir('module2', { exemples: true });
    await e.nouveau();
    const suggestions = await e.page
      .locator('#dl-module2-code_plat option')
      .evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value));
    expect(suggestions).toContain('Yassa Poulet Braisé aux Oignons & Citron');
    expect(await e.champ('montant_total').inputValue()).toBe('0 FCFA');
    await e.champ('quantite').fill('4');
    await e.champ('code_plat').fill('PLT-SBL-002');
    expect(await e.champ('prix_unitaire').inputValue()).toBe('');
    await e.champ('code_plat').fill('Yassa Poulet Braisé aux Oignons & Citron');
    await expect.poll(() => e.champ('prix_unitaire').inputValue()).toBe('3\u202f500');
    await expect.poll(() => e.champ('montant_total').inputValue()).toBe(`14${NBSP}000 FCFA`);
    await e.champ('numero_table').fill('Table 02');
    await e.champ('nb_couverts').fill('4');
    await e.champ('montant_verse').fill('10000');
    await expect.poll(() => e.champ('reste_a_payer').inputValue()).toBe(`4${NBSP}000 FCFA`);
    await e.enregistrer();
    await expect.poll(() => e.message()).toBe('Enregistrement créé avec succès.');
    const additions = await e.page.evaluate(() => window.banc.lireTout('commandes_salle'));
    expect(additions.find((a) => a.numero_table === 'Table 02')).toMatchObject({
      prix_unitaire: 3500,
      montant_total: 14000,
      reste_a_payer: 4000,
      est_exemple: false,
    });
  });

  it('types a date through its mask, reports an impossible day and picks one in the calendar', async () => {
    const e = await Espace.ouvrir('module2');
    await e.nouveau();
    const date = e.champ('date_service');
    await date.fill('');
    await date.pressSequentially('31022026');
    expect(await date.inputValue()).toBe('31/02/2026');
    await expect
      .poll(() => e.page.locator('.kalumo-champ-date .kalumo-champ-erreur').textContent())
      .toBe("La date 31/02/2026 n'existe pas dans le calendrier.");

    await e.page.getByRole('button', { name: 'Ouvrir le calendrier pour Date service' }).click();
    const calendrier = e.page.getByRole('dialog', { name: 'Calendrier Date service' });
    await calendrier.getByRole('combobox', { name: 'Année' }).selectOption('1925');
    await calendrier.getByRole('button', { name: '-10a' }).click();
    expect(await calendrier.getByRole('combobox', { name: 'Année' }).inputValue()).toBe('1920');
    await calendrier.getByRole('combobox', { name: 'Mois' }).selectOption({ label: 'Mars' });
    await calendrier.getByRole('button', { name: '14', exact: true }).click();
    expect(await date.inputValue()).toBe('14/03/1920');
    expect(await e.page.locator('.kalumo-champ-date .kalumo-champ-erreur').count()).toBe(0);

    await e.page.getByRole('button', { name: 'Ouvrir le calendrier pour Date service' }).click();
    await e.page.keyboard.press('Escape');
    expect(await calendrier.count()).toBe(0);
    await date.fill('');
    await date.blur();
    await expect
      .poll(() => e.page.locator('.kalumo-champ-date .kalumo-champ-erreur').textContent())
      .toBe('La date est obligatoire (format JJ/MM/AAAA).');
    await e.page.getByRole('button', { name: 'Ouvrir le calendrier pour Date service' }).click();
    await calendrier.getByRole('button', { name: "Aujourd'hui" }).click();
    expect(await date.inputValue()).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
    expect(await e.page.locator('.kalumo-champ-date .kalumo-champ-erreur').count()).toBe(0);
  });

  it('creates a dish from a bill and selects it, with its price', async () => {
    const e = await Espace.ouvrir('module2');
    await e.nouveau();
    await e.page.getByRole('button', { name: 'Créer rapidement : Plat ou boisson' }).click();
    const dialogue = e.page.getByRole('dialog', { name: 'Création rapide : Plat ou boisson' });
    await dialogue.getByRole('button', { name: 'Créer et sélectionner' }).click();
    expect(await dialogue.getByRole('alert').textContent()).toBe(
      'Le champ « Plat traditionnel / Boisson » est obligatoire.',
    );
    await e.champ('qa-designation').fill('Bissap glacé');
    await e.champ('qa-cout_revient').fill('200');
    await e.champ('qa-prix_unitaire').fill('800');
    await dialogue.getByRole('button', { name: 'Créer et sélectionner' }).click();
    await expect.poll(() => e.message()).toBe('Plat ou boisson « Bissap glacé » créé et sélectionné.');
    expect(await dialogue.count()).toBe(0);
    expect(await e.champ('code_plat').inputValue()).toBe('Bissap glacé');
    expect(await e.champ('prix_unitaire').inputValue()).toBe('800');
    expect(await e.page.evaluate(() => window.banc.compter('carte_plats'))).toBe(1);
  });

  it('stops leaving a form with unsaved changes, and keeps the abandoned values as a draft', async () => {
    const e = await Espace.ouvrir('module1');
    await e.nouveau();
    const numero = await e.champ('code_plat').inputValue();
    await e.champ('designation').fill('Alloco');
    await expect.poll(() => e.page.evaluate(() => window.banc.sale)).toBe(true);
    await e.page.getByRole('button', { name: 'Annuler', exact: true }).click();
    await e.page.getByTestId('modal-protection-saisie').waitFor();
    await e.page.getByTestId('btn-continuer-saisie').click();
    expect(await e.champ('designation').inputValue()).toBe('Alloco');

    expect(await e.page.evaluate(() => window.banc.traiterRetour())).toBe(true);
    await e.page.getByTestId('btn-abandonner-saisie').click();
    await e.page.getByTestId('ajouter-module1').waitFor();
    await expect.poll(() => e.page.evaluate(() => window.banc.sale)).toBe(false);

    await e.nouveau();
    expect(await e.champ('designation').inputValue()).toBe('Alloco');
    expect(await e.champ('code_plat').inputValue()).toBe(numero);
  });

  it('keeps the keyboard inside a dialog until Escape, and gives the focus back to what opened it', async () => {
    const e = await Espace.ouvrir('module1', { exemples: true });
    const { page } = e;
    /** The test id of the focused element, and the name of the dialog around it. */
    const focus = () =>
      page.evaluate(() => {
        const actif = document.activeElement;
        return {
          id: actif?.getAttribute('data-testid') ?? actif?.textContent?.trim() ?? '',
          dialogue: actif?.closest('[role=dialog]')?.getAttribute('aria-label') ?? null,
        };
      });

    for (const [ouvrir, declencheur, dialogue] of [
      [
        async () => {
          await e.liste.getByRole('button', { name: 'Ouvrir' }).first().click();
          await page.getByTestId('supprimer-fiche-module1').focus();
          await page.keyboard.press('Enter');
        },
        'supprimer-fiche-module1',
        'Confirmer la suppression',
      ],
      [
        async () => {
          await page.getByRole('button', { name: 'Retour à la liste' }).click();
          await e.nouveau();
          await e.champ('designation').fill('Alloco');
          await page.getByRole('button', { name: 'Retour à la liste' }).focus();
          await page.keyboard.press('Enter');
        },
        'Retour à la liste',
        'Modifications non enregistrées',
      ],
    ] as const) {
      await ouvrir();
      await page.getByRole('dialog', { name: dialogue }).waitFor();
      await expect.poll(focus).toMatchObject({ dialogue });
      for (const touche of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
        await page.keyboard.press(touche);
        expect((await focus()).dialogue).toBe(dialogue);
      }
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: dialogue }).waitFor({ state: 'detached' });
      expect(await focus()).toEqual({ id: declencheur, dialogue: null });
    }
    // "Annuler" of the unsaved-changes dialog kept the form and what was typed.
    expect(await e.champ('designation').inputValue()).toBe('Alloco');
    expect(await page.evaluate(() => window.banc.compter('carte_plats'))).toBe(4);

    // A field's Tab goes to the next field, not to its help mark; a save gives the focus to the list.
    await e.champ('designation').focus();
    await page.keyboard.press('Tab');
    expect((await focus()).id).toMatch(/^champ-/);
    await e.champ('cout_revient').fill('300');
    await e.champ('prix_unitaire').fill('1000');
    await e.champ('portions_jour').fill('12');
    await page.getByTestId('bouton-enregistrer').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => e.message()).toBe('Enregistrement créé avec succès.');
    await expect.poll(focus).toEqual({ id: 'titre-module1', dialogue: null });

    // "Importer CSV" is a Tab stop right before the export, and opens the file chooser from the keyboard.
    await page.getByTestId('csv-export-module1').focus();
    await page.keyboard.press('Shift+Tab');
    expect((await focus()).id).toBe('btn-import-module1');
    // The hidden picker is what the button clicks; whether headless Chromium then shows its file
    // chooser depends on the browser, not on the page.
    await page.getByTestId('csv-import-module1').evaluate((champ) => {
      champ.addEventListener('click', (e) => {
        e.preventDefault();
        champ.dataset.ouvert = 'oui';
      });
    });
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('csv-import-module1').getAttribute('data-ouvert')).toBe('oui');
  });

  it('exports the displayed list to CSV and imports it back as new records', async () => {
    const e = await Espace.ouvrir('module1', { exemples: true });
    await e.page.evaluate(async () => {
      const [plat] = await window.banc.lireTout('carte_plats');
      await window.banc.enregistrerFiche(
        'carte_plats',
        { ...plat, op_uuid: '', observations: 'Piment à part;\nservir "très" chaud' },
        'banc',
      );
    });
    await e.page.reload();
    await e.page.evaluate(() => window.bancPret);
    await expect.poll(() => e.liste.locator('tbody tr').count()).toBe(4);
    const [telechargement] = await Promise.all([
      e.page.waitForEvent('download'),
      e.page.getByTestId('csv-export-module1').click(),
    ]);
    expect(telechargement.suggestedFilename()).toMatch(/^module1-\d{2}-\d{2}-\d{4}\.csv$/);
    const dossier = await mkdtemp(join(tmpdir(), 'kalumo-csv-'));
    try {
      const chemin = join(dossier, 'export.csv');
      await telechargement.saveAs(chemin);
      const texte = await readFile(chemin, 'utf8');
      expect(texte.startsWith('\ufeffCode plat;Plat traditionnel / Boisson;')).toBe(true);
      await expect.poll(() => e.message()).toMatch(/^4 ligne\(s\) CSV exportée\(s\)\. /);

      await e.page.getByTestId('csv-import-module1').setInputFiles(chemin);
      expect(await e.page.getByTestId('apercu-import-bilan').textContent()).toContain(
        '4 ligne(s) à importer, 0 ligne(s) refusée(s)',
      );
      await e.page.getByTestId('confirmer-import').dblclick();
      await expect.poll(() => e.message()).toBe('4 ligne(s) importée(s) depuis le fichier CSV.');
      await expect.poll(() => e.liste.locator('tbody tr').count()).toBe(8);
      const plats = await e.page.evaluate(() => window.banc.lireTout('carte_plats'));
      expect(plats.filter((p) => p.observations === 'Piment à part;\nservir "très" chaud')).toHaveLength(2);
      expect(plats.filter((p) => p.est_exemple === false)).toHaveLength(4);

      // A file of unrelated columns is refused before any preview.
      await writeFile(chemin, 'nom,age\nAwa,30\n');
      await e.page.getByTestId('csv-import-module1').setInputFiles(chemin);
      await expect.poll(() => e.message()).toMatch(/^Aucune colonne de ce fichier ne correspond/);

      // What a Windows spreadsheet writes: Windows-1252, a stray quote in a name, and a refused row.
      const entete =
        'Plat traditionnel / Boisson;Catégorie;Service prévu;Coût revient;Prix carte;Portions / jour';
      const lignes = [
        'Alloco épicé;Accompagnements;Service Midi;300;1000;20',
        'Pizza 12" large;Plats en sauce;Service Midi;2000;5000;4',
        'Garba;Plats en sauce;Service Midi;-5;abc;10',
      ];
      await writeFile(chemin, Buffer.from([entete, ...lignes].join('\r\n'), 'latin1'));
      await e.page.getByTestId('csv-import-module1').setInputFiles(chemin);
      expect(await e.page.getByTestId('apercu-import-bilan').textContent()).toContain(
        '2 ligne(s) à importer, 1 ligne(s) refusée(s)',
      );
      expect(await e.page.getByTestId('apercu-ligne-4').textContent()).toContain(
        '« abc » dans « Prix carte »',
      );
      await e.page.getByTestId('confirmer-import').click();
      await expect
        .poll(() => e.message())
        .toBe('2 ligne(s) importée(s) depuis le fichier CSV. 1 ligne(s) refusée(s), non importée(s).');
      const importes = (await e.page.evaluate(() => window.banc.lireTout('carte_plats'))).filter(
        (p) => p.designation === 'Alloco épicé' || p.designation === 'Pizza 12" large',
      );
      expect(importes).toHaveLength(2);
      expect(importes[0]!.code_plat).not.toBe(importes[1]!.code_plat);
    } finally {
      await rm(dossier, { recursive: true, force: true });
    }
  });

  it('shows the records another window writes while the list is open, without reopening it', async () => {
    const e = await Espace.ouvrir('module1');
    await expect.poll(() => e.page.getByTestId('compte-liste-module1').textContent()).toBe('0 élément');
    const autre = await navigateur!.contexte.newPage();
    await autre.goto(`${serveur.url}banc/?module=module2&exemples=1`);
    await autre.evaluate(() => window.bancPret);
    const plats = await autre.evaluate(() => window.banc.compter('carte_plats'));
    expect(plats).toBeGreaterThan(0);
    await expect
      .poll(() => e.page.getByTestId('compte-liste-module1').textContent(), { timeout: 10_000 })
      .toBe(`${plats} éléments (exemples)`);
    await autre.close();
  });

  it('opens a long list from its copy after a reload, with the changes made since', async () => {
    const e = await Espace.ouvrir('module2');
    const ids = await e.page.evaluate(async () => {
      const lot = Array.from({ length: 6000 }, (_, i) => ({
        id: `addition-${i}`,
        op_uuid: `op-${i}`,
        version_enregistrement: 1,
        cree_le: '2025-03-01T12:00:00.000Z',
        modifie_le: new Date(Date.UTC(2025, 2, 1) + i * 60_000).toISOString(),
        est_exemple: false,
        est_formation: false,
        numero_addition: `COM-2025-${i}`,
        date_service: '01/03/2025',
        numero_table: `Table ${i % 30}`,
      }));
      await window.banc.ecrireTous('commandes_salle', lot);
      return [lot[10]!.id, lot[20]!.id];
    });
    const recharger = async () => {
      await e.page.reload();
      await e.page.evaluate(() => window.bancPret);
    };
    // The first opening reads the records one by one and leaves a copy behind.
    await recharger();
    await expect
      .poll(() => e.page.getByTestId('compte-liste-module2').textContent(), { timeout: 20_000 })
      .toBe('6000 éléments');
    await e.page.evaluate(() => window.banc.copiesTerminees());

    await e.page.evaluate(async ([modifiee, supprimee]) => {
      await window.banc.enregistrerFiche(
        'commandes_salle',
        { id: modifiee, numero_table: 'Table du patio' },
        'awa',
      );
      await window.banc.supprimerFiches('commandes_salle', [supprimee!], 'awa');
    }, ids);
    await recharger();
    await expect
      .poll(() => e.page.getByTestId('compte-liste-module2').textContent(), { timeout: 60_000 })
      .toBe('5999 éléments');
    const lecture = await e.page.evaluate(async () => {
      const l = await window.banc.lireStoreComplet('commandes_salle');
      return { ecart: l.ecart, n: l.fiches.length };
    });
    expect(lecture).toEqual({ ecart: 2, n: 5999 });
    await e.rechercher('patio');
    await expect.poll(() => e.liste.locator('tbody tr').allTextContents()).toHaveLength(1);
  });
});

describe('at a phone width', () => {
  it('creates, edits and deletes a dish through the compact list and its action sheet', async () => {
    const e = await Espace.ouvrir('module1', {
      exemples: true,
      largeur: TELEPHONE.largeur,
      hauteur: TELEPHONE.hauteur,
    });
    await expect.poll(() => e.kpis()).toEqual([`1${NBSP}963 FCFA`, '4', '4']);
    await expect.poll(() => e.page.getByTestId('ligne-totaux-module1').textContent()).toContain('Total (4)');
    await e.creerPlat('Jus de bissap', '300', '1000');
    await expect.poll(() => e.kpis()).toEqual([`700 FCFA`, '1', '1']);

    await e.rechercher('bissap');
    await e.page.getByRole('button', { name: /^Actions pour Jus de bissap$/ }).click();
    await e.page.getByTestId('modifier-ligne-module1').click();
    await expect
      .poll(() => e.page.getByTestId('barre-contextuelle-module').textContent())
      .toContain('Modifier · Plat ou boisson');
    await e.champ('prix_unitaire').fill('1200');
    await e.enregistrer();
    await expect.poll(() => e.message()).toBe('Modifications enregistrées.');
    await expect.poll(() => e.kpis()).toEqual([`900 FCFA`, '1', '1']);

    await e.page.getByRole('button', { name: /^Actions pour Jus de bissap$/ }).click();
    await e.page.getByTestId('menu-actions-ligne-module1').getByRole('button', { name: 'Supprimer' }).click();
    await e.page.getByTestId('confirmer-suppression').click();
    await expect.poll(() => e.message()).toBe('1 élément(s) supprimé(s) définitivement.');
    expect(await e.page.evaluate(() => window.banc.compter('carte_plats'))).toBe(4);
  });
});
