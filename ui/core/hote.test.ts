import { describe, expect, it, vi } from 'vitest';
import {
  base64DepuisOctets,
  base64DepuisTexte,
  hotePresent,
  nomDossierApplication,
  pontHote,
  type PorteeHote,
} from './hote';

function document(modeNavigateur: boolean): PorteeHote['document'] {
  return {
    querySelector: (selecteur: string) =>
      modeNavigateur && selecteur === 'meta[name="kalumo-boucle-locale"]' ? ({} as Element) : null,
  } as PorteeHote['document'];
}

describe('pontHote', () => {
  it('takes the public invoke first, then the internal one, and finds none in a plain browser', async () => {
    const publique = vi.fn(async () => 'public');
    const interne = vi.fn(async () => 'interne');
    await expect(
      pontHote({ kalumoHote: { core: { invoke: publique } }, __kalumoHoteInterne: { invoke: interne } })!(
        'x',
      ),
    ).resolves.toBe('public');
    await expect(pontHote({ __kalumoHoteInterne: { invoke: interne } })!('x', { a: 1 })).resolves.toBe(
      'interne',
    );
    expect(interne).toHaveBeenLastCalledWith('x', { a: 1 });
    expect(pontHote({ document: document(false), fetch: vi.fn() })).toBeUndefined();
    expect(hotePresent({ kalumoHote: { core: {} } })).toBe(false);
    expect(hotePresent({ kalumoHote: { core: { invoke: publique } } })).toBe(true);
  });

  it('rejects with the error text of the command, whatever form the window gives it', async () => {
    for (const raison of [
      'Caractère base64 invalide',
      new Error('Caractère base64 invalide'),
      { message: 'Caractère base64 invalide' },
    ]) {
      const pont = pontHote({ kalumoHote: { core: { invoke: () => Promise.reject(raison) } } })!;
      await expect(pont('enregistrer_fichier_local')).rejects.toThrow(/^Caractère base64 invalide$/);
    }
  });

  it('reaches the loopback endpoint with the session cookie, never a token, in browser mode', async () => {
    const appels: [string, RequestInit][] = [];
    const fetch = vi.fn(async (url: string, init: RequestInit) => {
      appels.push([url, init]);
      const { commande } = JSON.parse(String(init.body)) as { commande: string };
      return commande === 'ouvrir_url_externe'
        ? new Response(JSON.stringify({ ok: false, erreur: 'refusé' }), { status: 400 })
        : new Response(JSON.stringify({ ok: true, valeur: '/home/awa/Documents/KALUMO Sobalo/a.pdf' }));
    }) as unknown as typeof globalThis.fetch;
    const pont = pontHote({ document: document(true), fetch })!;
    expect(pont).toBeDefined();
    await expect(pont('enregistrer_fichier_local', { nomFichier: 'a.pdf' })).resolves.toBe(
      '/home/awa/Documents/KALUMO Sobalo/a.pdf',
    );
    await expect(pont('ouvrir_url_externe', { url: 'x' })).rejects.toThrow('refusé');
    expect(appels[0]![0]).toBe('/hote/commande');
    expect(appels[0]![1]).toMatchObject({ method: 'POST', credentials: 'same-origin' });
    expect(appels[0]![1].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(appels[0]![1].body))).toEqual({
      commande: 'enregistrer_fichier_local',
      arguments: { nomFichier: 'a.pdf' },
    });
  });

  it('says so in French when the application no longer answers', async () => {
    const fetch = vi.fn(() =>
      Promise.reject(new TypeError('Failed to fetch')),
    ) as unknown as typeof globalThis.fetch;
    await expect(pontHote({ document: document(true), fetch })!('etat_serveur_wifi')).rejects.toThrow(
      /ne répond plus/,
    );
  });
});

describe('base64', () => {
  it('encodes bytes and UTF-8 text as standard Base64', () => {
    expect(base64DepuisOctets(new Uint8Array([]))).toBe('');
    expect(base64DepuisOctets(new Uint8Array([0xfb, 0xff, 0xbf]))).toBe('+/+/');
    expect(base64DepuisTexte('Mafé bœuf ; 3 000 FCFA')).toBe(
      Buffer.from('Mafé bœuf ; 3 000 FCFA').toString('base64'),
    );
  });

  it('encodes contents larger than one conversion slice', () => {
    const octets = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    expect(base64DepuisOctets(octets)).toBe(Buffer.from(octets).toString('base64'));
  });
});

describe('nomDossierApplication', () => {
  it.each([
    ['KALUMO Sobalo', 'KALUMO Sobalo'],
    ['Café Dégustation', 'Cafe Degustation'],
    ['  Maquis/Chez Awa : été  ', 'MaquisChez Awa  ete'],
    ['***', 'KALUMO'],
    ['', 'KALUMO'],
  ])('%s gives %s', (nom, dossier) => {
    expect(nomDossierApplication(nom)).toBe(dossier);
  });

  it('names the folder after the product by default', () => {
    expect(nomDossierApplication()).toBe('KALUMO Sobalo');
  });
});
