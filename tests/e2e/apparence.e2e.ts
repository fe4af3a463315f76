// What a person sees on the main screens, in both themes, at a phone and at a desktop width: every text
// readable on its background, every field framed, every touch target large enough, no broken image.
// The screenshots are kept in test-results/ to be looked at.
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { ServeurStatique } from '../../outils/serveur-statique.js';
import { creerProprietaire } from './outils/acces';
import { ouvrirNavigateur, type Navigateur } from './outils/chromium';
import { servirInterface } from './outils/interface';

const DOSSIER = resolve(import.meta.dirname, '../../test-results/apparence');
const TAILLES = [
  { nom: 'telephone', largeur: 390, hauteur: 844 },
  { nom: 'bureau', largeur: 1280, hauteur: 800 },
] as const;

let serveur: ServeurStatique;
let navigateur: Navigateur | null = null;

beforeAll(async () => {
  serveur = await servirInterface();
  await mkdir(DOSSIER, { recursive: true });
});
afterAll(async () => {
  await serveur?.fermer();
});
afterEach(async () => {
  await navigateur?.fermer();
  navigateur = null;
});

/** Writes two dishes through the record core, beside the interface on the same origin. */
async function ajouterPlats(page: Page) {
  await page.goto(`${serveur.url}sonde/`);
  await page.evaluate(async () => {
    await window.sondePrete;
    for (const [designation, cout, prix] of [
      ['Attiéké poisson braisé', 1800, 3500],
      ['Alloco & œuf', 600, 1000],
    ] as const)
      await window.sonde.enregistrerFiche(
        'carte_plats',
        {
          code_plat: `CAR-2026-${cout}`,
          designation,
          categorie: 'Grillades & Poissons',
          creneau_carte: 'Midi & Soir',
          cout_revient: cout,
          prix_unitaire: prix,
          marge_unitaire: prix - cout,
          portions_jour: 20,
          statut: 'À la carte',
        },
        'proprietaire',
      );
  });
  await page.goto(serveur.url);
}

interface Defaut {
  texte: string;
  probleme: string;
}

/**
 * Looks over the page as it stands: text contrast against the first opaque background behind it
 * (4.5:1, 3:1 for large text), a visible frame around every text field, a height of at least 44 px
 * for every visible button (40 for fields, the phone's form measure), and every image loaded.
 */
function examiner(page: Page): Promise<Defaut[]> {
  return page.evaluate(() => {
    const defauts: { texte: string; probleme: string }[] = [];
    const rgba = (c: string): [number, number, number, number] => {
      const m = /rgba?\(([^)]+)\)/.exec(c);
      if (!m) return [0, 0, 0, 0];
      const [r, g, b, a] = m[1]!.split(/[ ,/]+/).map(Number);
      return [r!, g!, b!, a ?? 1];
    };
    const luminance = ([r, g, b]: number[]) => {
      const canal = (v: number) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * canal(r!) + 0.7152 * canal(g!) + 0.0722 * canal(b!);
    };
    const fond = (el: Element | null): number[] => {
      for (let e = el; e; e = e.parentElement) {
        const c = rgba(getComputedStyle(e).backgroundColor);
        if (c[3] > 0.5) return c;
      }
      return rgba(getComputedStyle(document.body).backgroundColor);
    };
    const visible = (el: Element) => {
      const r = el.getBoundingClientRect();
      const s = getComputedStyle(el);
      return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && Number(s.opacity) > 0;
    };
    const nom = (el: Element) => (el.textContent ?? '').trim().slice(0, 40) || el.outerHTML.slice(0, 60);

    for (const el of document.querySelectorAll('body *')) {
      if (!visible(el) || el.closest('[disabled], .kalumo-apercu-document')) continue;
      const texteDirect = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent!.trim() !== '');
      const s = getComputedStyle(el);
      if (texteDirect) {
        const l1 = luminance(rgba(s.color));
        const l2 = luminance(fond(el));
        const ratio = (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);
        const grand =
          parseFloat(s.fontSize) >= 24 || (parseFloat(s.fontSize) >= 18.66 && Number(s.fontWeight) >= 700);
        if (ratio < (grand ? 3 : 4.5))
          defauts.push({ texte: nom(el), probleme: `contraste ${ratio.toFixed(2)}` });
      }
      const champTexte =
        (el.tagName === 'INPUT' &&
          !['checkbox', 'radio', 'range', 'file', 'hidden'].includes((el as HTMLInputElement).type)) ||
        el.tagName === 'SELECT' ||
        el.tagName === 'TEXTAREA';
      if (champTexte) {
        const bord = rgba(s.borderBottomColor);
        const l1 = luminance(bord);
        const l2 = luminance(fond(el.parentElement));
        const ratio = (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);
        if (parseFloat(s.borderBottomWidth) < 1 || bord[3] === 0 || ratio < 1.5)
          defauts.push({
            texte: el.id || nom(el),
            probleme: `champ sans cadre visible (${s.borderBottomWidth} ${s.borderBottomColor} ${ratio.toFixed(2)})`,
          });
        if (el.getBoundingClientRect().width < 60)
          defauts.push({ texte: el.id || nom(el), probleme: 'champ trop étroit' });
      }
      // A small mark may reach 44 px through an invisible touch area around it.
      const cible = el.classList.contains('kalumo-cible-etendue')
        ? parseFloat(getComputedStyle(el, '::after').height)
        : el.getBoundingClientRect().height;
      // Buttons reach 44 px; fields follow the form measure, 40 px at the least on phones.
      const bouton = el.tagName === 'BUTTON' || (el.tagName === 'A' && el.closest('nav') !== null);
      if ((bouton && cible < 43.5) || (champTexte && cible < 39.5))
        defauts.push({
          texte: nom(el),
          probleme: `hauteur ${el.getBoundingClientRect().height.toFixed(0)} px`,
        });
      if (el.tagName === 'IMG' && !(el as HTMLImageElement).naturalWidth)
        defauts.push({ texte: (el as HTMLImageElement).src, probleme: 'image absente' });
    }
    return defauts;
  });
}

async function theme(page: Page, voulu: 'clair' | 'sombre') {
  const actuel = () => page.evaluate(() => document.documentElement.dataset.theme);
  if ((await actuel()) !== voulu) {
    if (await page.getByTestId('bouton-theme').isVisible()) await page.getByTestId('bouton-theme').click();
    else {
      await page.getByTestId('bouton-menu-mobile').click();
      await page.getByTestId('drawer-theme').click();
    }
  }
  await expect.poll(actuel).toBe(voulu);
}

async function photographier(page: Page, nom: string) {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: resolve(DOSSIER, `${nom}.png`), fullPage: false });
}

describe.each(TAILLES)('at $nom width', ({ nom, largeur, hauteur }) => {
  it.each(['clair', 'sombre'] as const)('the main screens are readable in the %s theme', async (voulu) => {
    navigateur = await ouvrirNavigateur(largeur, hauteur);
    const { page } = navigateur;
    page.setDefaultTimeout(15_000);
    await page.goto(serveur.url);
    await creerProprietaire(page);
    await ajouterPlats(page);
    await page.getByRole('heading', { name: /Tableau de bord/ }).waitFor();
    await theme(page, voulu);

    const constats: Record<string, Defaut[]> = {};
    const ecran = async (cle: string) => {
      await photographier(page, `${cle}-${nom}-${voulu}`);
      constats[cle] = await examiner(page);
    };
    await ecran('tableau-de-bord');
    await page.getByTestId('acces-module1').click();
    await page.getByTestId('liste-module1').waitFor();
    await ecran('liste');
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-designation').waitFor();
    await ecran('formulaire');
    await page.getByRole('button', { name: 'Annuler', exact: true }).first().click();
    await page.getByTestId('liste-module1').waitFor();
    if (await page.getByTestId('bouton-parametres').isVisible())
      await page.getByTestId('bouton-parametres').click();
    else {
      await page.getByTestId('bouton-menu-mobile').click();
      await page.getByTestId('drawer-parametres').click();
    }
    await page.getByLabel('Entreprise *').waitFor();
    await ecran('parametres');
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByLabel('Code PIN (6 chiffres) *').fill('12');
    await ecran('verrouillage');

    expect(constats).toEqual({
      'tableau-de-bord': [],
      liste: [],
      formulaire: [],
      parametres: [],
      verrouillage: [],
    });
  });
});

it('prints a phone list without its bars or open menu, dark text on white in the dark theme', async () => {
  navigateur = await ouvrirNavigateur(390, 844);
  const { page } = navigateur;
  page.setDefaultTimeout(15_000);
  await page.goto(serveur.url);
  await creerProprietaire(page);
  await theme(page, 'sombre');
  await page.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Carte & Plats' }).click();
  await page.getByTestId('recherche-module1').fill('Alloco');
  await page.getByTestId('bouton-menu-mobile').click();
  await page.getByTestId('drawer-modules').waitFor();

  await page.emulateMedia({ media: 'print' });
  for (const barre of ['drawer-modules', 'barre-navigation-bas', 'titre-app-header'])
    expect(await page.getByTestId(barre).isVisible(), barre).toBe(false);
  const claires = await page.evaluate(() =>
    [...document.querySelectorAll('body *')]
      .filter((el) => el.getBoundingClientRect().height > 0 && getComputedStyle(el).display !== 'none')
      .filter((el) => /^(BUTTON|INPUT|SELECT|TEXTAREA|LABEL|H2|H3|SPAN)$/.test(el.tagName))
      .filter((el) => {
        // Light text on a light background (the paper, or a field left white by the print rules).
        const somme = (c: string) =>
          c
            .match(/[\d.]+/g)!
            .slice(0, 3)
            .map(Number)
            .reduce((a, b) => a + b, 0);
        let fond = 'rgb(255, 255, 255)';
        for (let e: Element | null = el; e; e = e.parentElement) {
          const c = getComputedStyle(e).backgroundColor;
          if (Number(c.match(/[\d.]+/g)![3] ?? 1) > 0.5) {
            fond = c;
            break;
          }
        }
        return somme(getComputedStyle(el).color) > 3 * 140 && somme(fond) > 3 * 200;
      })
      .map((el) => el.outerHTML.slice(0, 60)),
  );
  expect(claires).toEqual([]);
  await page.screenshot({ path: resolve(DOSSIER, 'impression-telephone-sombre.png') });
  await page.emulateMedia({ media: 'screen' });
});
