import { describe, expect, it } from 'vitest';
import type { ValeursFiche } from '../core/catalogue';
import { texteRecu } from '../service/recu';
import { bonsCuisine, idEnvoi, modeleBon } from './bons';
import { nouvelleImprimante, type Imprimante } from './imprimantes';
import { enAttente, inscrire, INTERROMPUE, marquer, registreVide, reprendre } from './registre';

const carte: ValeursFiche[] = [
  { code_plat: 'POU', designation: 'Poulet braisé', categorie: 'Plats' },
  { code_plat: 'ALL', designation: 'Alloco', categorie: 'Accompagnements' },
  { code_plat: 'BIS', designation: 'Bissap', categorie: 'Boissons' },
];
const cuisine: Imprimante = { ...nouvelleImprimante('cuisine'), nom: 'Cuisine', usages: ['cuisine'] };
const bar: Imprimante = {
  ...nouvelleImprimante('bar'),
  nom: 'Bar',
  usages: ['bar'],
  categories: ['Boissons'],
};

const T0 = '2026-12-14T11:00:00.000Z';
const T1 = '2026-12-14T11:05:00.000Z';
const T2 = '2026-12-14T11:20:00.000Z';
const maintenant = new Date('2026-12-14T11:30:00.000Z');

function ligne(id: string, code: string, envoi: string, extra: ValeursFiche = {}): ValeursFiche {
  return {
    id,
    commande_id: 'cmd-1',
    numero_addition: 'A-1',
    numero_table: 'Table 5',
    serveur: 'awa',
    code_plat: code,
    quantite: 1,
    observations: '',
    statut: 'En cuisine',
    ajoutee_le: `${envoi}#${id}`,
    envoye_cuisine_le: envoi,
    ...extra,
  };
}

const contenu = (b: { lignes: { quantite: number; designation: string; note: string }[] }) =>
  b.lignes.map((l) => `${l.quantite} x ${l.designation}${l.note ? ` (${l.note})` : ''}`);

describe('kitchen slips: only what changed, per station', () => {
  const premier = [
    ligne('l1', 'POU', T1, { quantite: 2, observations: 'sans piment' }),
    ligne('l2', 'ALL', T1),
    ligne('l3', 'BIS', T1),
  ];

  it('splits a send by station, and a later send holds only the added line', () => {
    const bons1 = bonsCuisine(premier, carte, [cuisine, bar], T0, maintenant);
    expect(bons1.map((b) => [b.poste, contenu(b)])).toEqual([
      ['BAR', ['1 x Bissap']],
      ['CUISINE', ['2 x Poulet braisé (sans piment)', '1 x Alloco']],
    ]);
    const bons2 = bonsCuisine([...premier, ligne('l4', 'ALL', T2)], carte, [cuisine, bar], T0, maintenant);
    const nouveaux = bons2.filter((b) => !bons1.some((a) => a.id === b.id));
    expect(nouveaux.map(contenu)).toEqual([['1 x Alloco']]);
  });

  it('gives a cancelled line a cancellation slip naming the slip that carried it', () => {
    const annulee = ligne('l2', 'ALL', T1, { statut: 'Annulée', annulee_le: T2 });
    const bons = bonsCuisine([premier[0]!, annulee], carte, [cuisine], T0, maintenant);
    const annulation = bons.find((b) => b.sorte === 'annulation')!;
    expect(contenu(annulation)).toEqual(['1 x Alloco']);
    expect(annulation.origines).toEqual([idEnvoi('cmd-1', T1, 'cuisine')]);
    // The first slip is the same slip as before the cancellation: it does not print again.
    expect(bons.find((b) => b.sorte === 'envoi')!.id).toBe(idEnvoi('cmd-1', T1, 'cuisine'));
  });

  it('leaves out sends before the printing was set up, lines not sent, training records, and no station', () => {
    const fiches = [
      ligne('l1', 'POU', T0),
      ligne('l2', 'POU', '', { envoye_cuisine_le: '' }),
      ligne('l3', 'POU', T2, { est_formation: true }),
    ];
    expect(bonsCuisine(fiches, carte, [cuisine], T1, maintenant)).toEqual([]);
    expect(bonsCuisine(premier, carte, [{ ...cuisine, usages: ['recus'] }], T0, maintenant)).toEqual([]);
  });
});

describe('the register prints each slip once', () => {
  const fiches = [ligne('l1', 'POU', T1), ligne('l2', 'BIS', T2)];

  it('enters the same send once however often it is seen, numbered in order', () => {
    let r = registreVide(new Date(T0));
    for (let fois = 0; fois < 3; fois++)
      r = inscrire(
        r,
        bonsCuisine(fiches, carte, [cuisine, bar], r.depuis, maintenant),
        modeleBon,
        maintenant,
      );
    expect(r.entrees.map((e) => [e.numero, e.titre])).toEqual([
      [1, 'Cuisine N° 1 - Table 5'],
      [2, 'Bar N° 2 - Table 5'],
    ]);
    // A cancellation names the slip's number.
    const annulee = [ligne('l1', 'POU', T1, { statut: 'Annulée', annulee_le: T2 }), fiches[1]!];
    r = inscrire(r, bonsCuisine(annulee, carte, [cuisine, bar], r.depuis, maintenant), modeleBon, maintenant);
    const texte = texteRecu(r.entrees[2]!.rangs, 32);
    expect(texte[0]).toContain('ANNULATION - BON N° 3');
    expect(texte).toContain('Annule le bon N° 1');
  });

  it('never prints on its own a slip a closed page left being printed, and keeps failures with their error', () => {
    let r = inscrire(
      registreVide(new Date(T0)),
      bonsCuisine(fiches, carte, [cuisine, bar], T0, maintenant),
      modeleBon,
      maintenant,
    );
    const [a, b] = r.entrees;
    r = marquer(marquer(r, a!.id, 'en_cours'), b!.id, 'echec', 'refuse la connexion');
    r = reprendre(r, maintenant);
    expect(enAttente(r)).toEqual([]);
    expect(r.entrees.map((e) => [e.etat, e.erreur])).toEqual([
      ['echec', INTERROMPUE],
      ['echec', 'refuse la connexion'],
    ]);
    expect(marquer(r, b!.id, 'imprime').entrees[1]).not.toHaveProperty('erreur');
  });

  it('numbers from 1 again on a new day', () => {
    const r = inscrire(registreVide(new Date(T0)), [], modeleBon, maintenant);
    const hier = { ...r, jour: '2026-12-13', dernierNumero: 57 };
    const apres = inscrire(
      hier,
      bonsCuisine(fiches, carte, [cuisine], T0, maintenant),
      modeleBon,
      maintenant,
    );
    expect(apres.entrees[0]!.numero).toBe(1);
  });
});
