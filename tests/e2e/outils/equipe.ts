// Page models of Wi-Fi collaboration: the main device in browser mode of the real executable, with
// sharing on, and collaborators' phones (separate Chromium profiles at phone size) on 127.0.0.1.
import { spawn, type ChildProcessByStdio } from 'node:child_process';
import type { Readable } from 'node:stream';
import type { Page } from 'playwright-core';
import { creerProprietaire } from './acces';
import { ouvrirNavigateur, type Navigateur } from './chromium';
import { creerHomeTemporaire, EXECUTABLE_HOTE, LIGNE_ADRESSE, type HomeTemporaire } from './hote';

export const TELEPHONE = { largeur: 390, hauteur: 844 };

type Processus = ChildProcessByStdio<null, Readable, Readable>;

/** The executable in browser mode on a fresh HOME; resolves once it printed its opening address. */
export async function demarrerHoteNavigateur(): Promise<{
  processus: Processus;
  url: string;
  home: HomeTemporaire;
}> {
  const home = await creerHomeTemporaire();
  const processus: Processus = spawn(EXECUTABLE_HOTE, ['--navigateur', '--port', '0', '--pas-de-lancement'], {
    env: home.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const url = await new Promise<string>((ok, echec) => {
    let sortie = '';
    const delai = setTimeout(() => echec(new Error(`pas d'adresse affichée : ${sortie}`)), 15_000);
    processus.stdout.on('data', (d: Buffer) => {
      sortie += d.toString();
      const trouve = LIGNE_ADRESSE.exec(sortie);
      if (trouve) {
        clearTimeout(delai);
        ok(trouve[1]!);
      }
    });
  });
  return { processus, url, home };
}

/** The main device: the owner on the team screen, able to share and to invite. */
export class Maitre {
  private constructor(
    readonly navigateur: Navigateur,
    readonly page: Page,
  ) {}

  static async ouvrir(url: string, port: number): Promise<Maitre> {
    const navigateur = await ouvrirNavigateur();
    const { page } = navigateur;
    await page.goto(url);
    await page.evaluate((p) => localStorage.setItem('kalumo-wifi-port', String(p)), port);
    await page.reload();
    await creerProprietaire(page);
    return new Maitre(navigateur, page);
  }

  async equipe() {
    await this.page.getByTestId('nav-equipe').click();
    await this.page.getByTestId('carte-partage').waitFor();
  }

  /** Starts sharing; resolves to the port it listens on (the address is the LAN one, not used here). */
  async partager(): Promise<number> {
    await this.page.getByTestId('basculer-partage').click();
    const badge = this.page.getByTestId('badge-partage').filter({ hasText: 'Actif ·' });
    await badge.waitFor();
    return Number(/:(\d+)$/.exec((await badge.textContent())!.trim())![1]);
  }

  async creerCollaborateur(nom: string, identifiant: string, role: string): Promise<string> {
    await this.page.getByLabel('Nom complet *').fill(nom);
    await this.page.getByLabel('Identifiant *').fill(identifiant);
    await this.page.getByLabel('Mot de passe *').fill('secret1');
    await this.page.getByLabel('PIN (6 chiffres) *').fill('246810');
    await this.page.getByLabel('Confirmer le PIN *').fill('246810');
    await this.page.getByLabel('Rôle').selectOption(role);
    await this.page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
    await this.page.getByTestId('message-equipe').filter({ hasText: 'Collaborateur créé' }).waitFor();
    return (await this.page.getByTestId('code-invitation').textContent())!;
  }

  async fermer() {
    await this.navigateur.fermer();
  }
}

/** A collaborator's phone: its own browser profile, at phone size. */
export class Telephone {
  private constructor(
    readonly navigateur: Navigateur,
    readonly page: Page,
  ) {}

  static async ouvrir(): Promise<Telephone> {
    const navigateur = await ouvrirNavigateur(TELEPHONE.largeur, TELEPHONE.hauteur);
    return new Telephone(navigateur, navigateur.page);
  }

  /** Opens the invitation link, validates the code and logs in for the first time. */
  async rejoindre(base: string, code: string, pin = '135790') {
    await this.page.goto(`${base}/rejoindre-equipe?invite=${code}`);
    await this.page.getByRole('button', { name: "Valider le code d'invitation" }).click();
    await this.page.getByTestId('info-rejoindre').waitFor();
    await this.page.getByLabel('Mot de passe initial (remis par le Propriétaire) *').fill('secret1');
    await this.page.getByLabel('Code PIN initial à 6 chiffres *').fill('246810');
    await this.page.getByLabel('Nouveau mot de passe personnel (6+ car.) *').fill('motdepasse2');
    await this.page.getByLabel('Confirmer le nouveau mot de passe *').fill('motdepasse2');
    await this.page.getByLabel('Nouveau PIN (6 chiffres) *').fill(pin);
    await this.page.getByLabel('Confirmer le nouveau PIN *').fill(pin);
    await this.page.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }).click();
    await this.page.getByTestId('bandeau-wifi').waitFor();
  }

  bandeau() {
    return this.page.getByTestId('bandeau-wifi').textContent();
  }

  async fermer() {
    await this.navigateur.fermer();
  }
}

/** A free TCP port on the loopback interface (the sharing server tries it first). */
export async function portLibre(): Promise<number> {
  const { createServer } = await import('node:net');
  return new Promise((ok) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => ok(port));
    });
  });
}
