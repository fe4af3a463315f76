import { describe, expect, it } from 'vitest';
import type { PorteeHote } from '../core/hote';
import { enregistrerFichierLocal } from './fichiers';

/** A page inside the host whose invoke function answers with `reponse`. */
function porteeHote(
  reponse: (args: Record<string, unknown>) => Promise<unknown>,
  appels: unknown[],
): PorteeHote {
  return {
    kalumoHote: {
      core: {
        invoke: (commande: string, args: Record<string, unknown>) => {
          appels.push([commande, args]);
          return reponse(args);
        },
      },
    },
  } as unknown as PorteeHote;
}

describe('enregistrerFichierLocal inside the host', () => {
  it('saves through the host command and reports the full path', async () => {
    const appels: unknown[] = [];
    const portee = porteeHote(async () => '/home/awa/Documents/KALUMO Sobalo/export.csv', appels);
    const r = await enregistrerFichierLocal('export.csv', 'text/csv;charset=utf-8', 'YQ==', false, portee);
    expect(r).toEqual({
      ok: true,
      chemin: '/home/awa/Documents/KALUMO Sobalo/export.csv',
      message: 'Fichier enregistré dans : /home/awa/Documents/KALUMO Sobalo/export.csv',
    });
    expect(appels).toEqual([
      [
        'enregistrer_fichier_local',
        { dossierApp: 'KALUMO Sobalo', nomFichier: 'export.csv', contenuBase64: 'YQ==', ouvrirApres: false },
      ],
    ]);
  });

  it('names the numbered name the host used when the name was taken', async () => {
    const portee = porteeHote(
      async () => 'C:\\Users\\Awa\\Documents\\KALUMO Sobalo\\module1-13-12-2026 (2).csv',
      [],
    );
    const r = await enregistrerFichierLocal('module1-13-12-2026.csv', 'text/csv', 'YQ==', false, portee);
    expect(r.message).toBe(
      'Un fichier « module1-13-12-2026.csv » existait déjà : enregistré sous le nom « module1-13-12-2026 (2).csv » ' +
        'dans : C:\\Users\\Awa\\Documents\\KALUMO Sobalo\\module1-13-12-2026 (2).csv',
    );
  });

  it("reports the host's error text", async () => {
    const portee = porteeHote(() => Promise.reject(new Error('Caractère base64 invalide')), []);
    expect(await enregistrerFichierLocal('a.pdf', 'application/pdf', '@@', false, portee)).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Caractère base64 invalide",
    });
  });
});
