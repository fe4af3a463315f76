import { describe, expect, it, vi } from 'vitest';
import type { Executeur } from './operations';
import { executeurDistant, SEULEMENT_MAITRE, type EnvoiMutation } from './operationsDistantes';

const awa = { identifiant: 'awa', role: 'operateur' };
const locale = vi.fn<(...args: Parameters<Executeur>) => Promise<unknown>>();
const executeurLocal = locale as unknown as Executeur;

describe('operations sent to the main device', () => {
  it.each([
    [
      { ok: false, conflit: true },
      {
        ok: false,
        conflit: true,
        message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
      },
    ],
    [
      { ok: false, horsLigne: true },
      {
        ok: true,
        message: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
      },
    ],
    [{ ok: false }, { ok: false, message: "Enregistrement refusé par l'appareil maître." }],
    [
      { ok: false, message: 'Rôle Lecteur : accès strictement en lecture seule.' },
      { ok: false, message: 'Rôle Lecteur : accès strictement en lecture seule.' },
    ],
    [
      { ok: true, message: 'Reçu.' },
      { ok: true, message: 'Reçu.' },
    ],
  ])('maps the answer %j of an upsert', async (reponse, attendu) => {
    const envoyer = vi.fn<EnvoiMutation>().mockResolvedValue(reponse);
    const r = await executeurDistant(envoyer, executeurLocal)(
      { type: 'fiche.enregistrer', table: 'carte_plats', valeurs: { designation: 'Mafé' }, versionBase: 3 },
      awa,
    );
    expect(r).toMatchObject(attendu);
    const mutation = envoyer.mock.calls[0]![0];
    expect(mutation).toMatchObject({ type: 'upsert', table: 'carte_plats', base_version: 3 });
    expect(mutation.type === 'upsert' && mutation.record).toMatchObject({
      version_enregistrement: 4,
      est_formation: false,
    });
  });

  it('stops deleting at the first refusal that is not an offline answer', async () => {
    const envoyer = vi
      .fn<EnvoiMutation>()
      .mockResolvedValueOnce({ ok: true })
      .mockResolvedValueOnce({ ok: false, message: 'Refusé.' })
      .mockResolvedValueOnce({ ok: true });
    const r = await executeurDistant(envoyer, executeurLocal)(
      { type: 'fiches.supprimer', table: 'carte_plats', ids: ['a', 'b', 'c'] },
      awa,
    );
    expect(r).toEqual({ ok: false, message: 'Refusé.' });
    expect(envoyer).toHaveBeenCalledTimes(2);
  });

  it('keeps training changes in the browser and refuses what only the main device does', async () => {
    const envoyer = vi.fn<EnvoiMutation>().mockRejectedValue(new Error('réseau coupé'));
    locale.mockResolvedValue({ ok: true, valeur: 1 });
    const distant = executeurDistant(envoyer, executeurLocal);
    const formation = {
      type: 'fiches.supprimer',
      table: 'carte_plats',
      ids: ['a'],
      formation: true,
    } as const;
    expect(await distant(formation, awa)).toEqual({ ok: true, valeur: 1 });
    expect(locale).toHaveBeenCalledWith(formation, awa);
    expect(await distant({ type: 'compte.activer', id: 'x', actif: false }, awa)).toEqual({
      ok: false,
      message: SEULEMENT_MAITRE,
    });
    expect(await distant({ type: 'fiches.supprimer', table: 'carte_plats', ids: ['a'] }, awa)).toEqual({
      ok: false,
      message: "Envoi impossible à l'appareil maître : réseau coupé",
    });
  });
});
