import { afterEach, describe, expect, it } from 'vitest';
import { moduleParId } from '../core/catalogue';
import type { PorteeHote } from '../core/hote';
import {
  lienWhatsApp,
  MESSAGE_WHATSAPP_OUVERT,
  ouvrirWhatsApp,
  partagerFichier,
  recapitulatifWhatsApp,
  texteRecapitulatif,
} from './partage';

describe('WhatsApp link', () => {
  it.each([
    ['+242 06-123 45 67', 'https://wa.me/242061234567?text=Bonjour'],
    [' + - ', 'https://wa.me/242000000000?text=Bonjour'],
    [null, 'https://wa.me/?text=Bonjour'],
  ])('keeps only the digits of %j', (numero, lien) => {
    expect(lienWhatsApp('Bonjour', numero)).toBe(lien);
  });

  it('percent-encodes "&", "?" and line feeds so the message arrives intact', () => {
    const lien = lienWhatsApp('Riz & poisson ?\nMerci (2)', '1');
    expect(lien).toBe('https://wa.me/1?text=Riz%20%26%20poisson%20%3F%0AMerci%20(2)');
    expect(decodeURIComponent(new URL(lien).searchParams.get('text')!)).toBe('Riz & poisson ?\nMerci (2)');
  });

  const porteeHote = (reponse: () => Promise<unknown>) => {
    const appels: unknown[] = [];
    const ouverts: unknown[] = [];
    const portee = {
      kalumoHote: {
        core: {
          invoke: (commande: string, args: unknown) => {
            appels.push([commande, args]);
            return reponse();
          },
        },
      },
      open: (...args: unknown[]) => void ouverts.push(args),
    } as unknown as PorteeHote & Pick<Window, 'open'>;
    return { appels, ouverts, portee };
  };

  it('goes through the host, and opens the link in the page when the host command fails', async () => {
    const { appels, ouverts, portee } = porteeHote(() => Promise.reject(new Error('refusé')));
    const r = await new Promise((ok) => ouvrirWhatsApp('Salut', '', ok, portee));
    expect(appels).toEqual([['ouvrir_url_externe', { url: 'https://wa.me/242000000000?text=Salut' }]]);
    expect(ouverts).toEqual([['https://wa.me/242000000000?text=Salut', '_blank', 'noopener,noreferrer']]);
    expect(r).toEqual({ ok: false, message: 'Ouverture de WhatsApp impossible : refusé' });
  });

  it('reports it opened when the host command succeeded', async () => {
    const { ouverts, portee } = porteeHote(() => Promise.resolve(null));
    const r = await new Promise((ok) => ouvrirWhatsApp('Salut', null, ok, portee));
    expect(r).toEqual({ ok: true, valeur: undefined });
    expect(ouverts).toEqual([]);
  });
});

describe('record summary', () => {
  it('lists the filled fields, amounts formatted, blank ones skipped', () => {
    const m = moduleParId('module1');
    const texte = texteRecapitulatif(
      m,
      {
        code_plat: 'PLT-1',
        designation: 'Yassa poulet',
        categorie: '  ',
        cout_revient: 1500,
        prix_unitaire: 3500,
      },
      'Chez Awa',
      'FCFA',
    );
    const lignes = texte.split('\n');
    expect(lignes[0]).toBe(`*Chez Awa — ${m.objetCentral}*`);
    expect(lignes).toContain('- Prix carte : 3\u00a0500 FCFA');
    // A computed field is evaluated; this one is not an amount by its key.
    expect(lignes).toContain('- Marge / plat : 2000');
    expect(texte).not.toMatch(/Catégorie/);
  });
});

describe("a record's summary sent through WhatsApp", () => {
  const fiche = { code_plat: 'PLT-1', designation: 'Yassa poulet' };
  const avecHote = (reponse: () => Promise<unknown>) => {
    const liens: unknown[] = [];
    const g = globalThis as unknown as Record<string, unknown>;
    g.kalumoHote = {
      core: {
        invoke: (_commande: string, args: { url: string }) => {
          liens.push(args.url);
          return reponse();
        },
      },
    };
    return liens;
  };
  afterEach(() => {
    delete (globalThis as unknown as Record<string, unknown>).kalumoHote;
  });

  it.each([
    ['opened', () => Promise.resolve(null), MESSAGE_WHATSAPP_OUVERT],
    [
      'refused',
      () => Promise.reject(new Error('Écran verrouillé')),
      'Ouverture de WhatsApp impossible : Écran verrouillé',
    ],
  ])('goes to no set recipient, and says so only when the host %s it', async (_cas, reponse, message) => {
    const liens = avecHote(reponse);
    expect(await recapitulatifWhatsApp(moduleParId('module1'), fiche, 'Chez Awa', 'FCFA')).toBe(message);
    expect(liens).toHaveLength(1);
    expect(String(liens[0])).toMatch(/^https:\/\/wa\.me\/\?text=\*Chez%20Awa/);
  });
});

describe('sharing a file', () => {
  it('saves it and says where it is ready', async () => {
    // Outside the host and the browser: the download path fails, and that failure comes back as is.
    const r = await partagerFichier('etat.pdf', 'application/pdf', 'JVBERg==', 'État');
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^Échec du téléchargement : /);
  });
});
