import { describe, expect, it } from 'vitest';
import { catalogueModules } from '../core/catalogue';
import {
  annulerLigne,
  changerQuantite,
  commandesOuvertes,
  encaisser,
  envoyerEnCuisine,
  estEnvoyee,
  fileCuisine,
  marquerPrete,
  MODES_PAIEMENT,
  nouvelleLigne,
  platsDisponibles,
  platsParCategorie,
  resteCommande,
  totalCommande,
  type DemandeEncaissement,
  type Ligne,
} from './regles';

const salle = catalogueModules.find((m) => m.table === 'commandes_salle')!;
const indicateur = (libelle: string, fiches: readonly Ligne[]) =>
  salle.indicateurs.find((i) => i.libelle === libelle)!.formule(fiches);

const commande = { commandeId: 'cmd-1', table: 'Table 5', numero: 'COM-2026-0001' };
const midi = new Date(2026, 11, 14, 12, 30);
const plat = (code: string, prix: number) => ({
  code,
  designation: `Plat ${code}`,
  categorie: 'Plats',
  prix,
});

/** An order of three lines (3 500 × 2, 3 000, 4 500), sent at noon with 4 covers. */
function commandeEnvoyee(): Ligne[] {
  const lignes = [
    changerQuantite(nouvelleLigne(commande, plat('A', 3500), 'l1', 'awa', midi, '14/12/2026'), 2),
    nouvelleLigne(commande, plat('B', 3000), 'l2', 'awa', midi, '14/12/2026'),
    nouvelleLigne(commande, plat('C', 4500), 'l3', 'awa', midi, '14/12/2026'),
  ];
  return envoyerEnCuisine(lignes, 4, '2026-12-14T11:30:00.000Z').map((l, i) => ({
    ...l,
    cree_le: `2026-12-14T11:30:00.00${i}Z`,
  }));
}

const demande = (d: Partial<DemandeEncaissement>): DemandeEncaissement => ({
  ids: [],
  mode: 'Espèces',
  paiementId: 'p1',
  caissier: 'proprietaire',
  maintenant: '2026-12-14T12:10:00.000Z',
  ...d,
});

describe('an order', () => {
  it('is dining-room records in the store shape, sharing a bill number and an order id', () => {
    const [l] = commandeEnvoyee();
    for (const champ of salle.champs) expect(l, champ.cle).toHaveProperty(champ.cle);
    expect(l).toMatchObject({
      numero_addition: 'COM-2026-0001',
      commande_id: 'cmd-1',
      numero_table: 'Table 5',
      creneau_service: 'Service Midi',
      montant_total: 7000,
      reste_a_payer: 7000,
      montant_verse: 0,
      statut: 'En cuisine',
    });
  });

  it('totals its live lines and leaves cancelled ones out, as the indicators do', () => {
    const lignes = commandeEnvoyee();
    expect(totalCommande(lignes)).toBe(14500);
    const r = annulerLigne(lignes, 'l2', '2026-12-14T11:40:00.000Z');
    if (!r.ok) throw new Error(r.message);
    const apres = lignes.map((l) => r.valeur.find((m) => m.id === l.id) ?? l);
    expect(totalCommande(apres)).toBe(11500);
    expect(resteCommande(apres)).toBe(11500);
    expect(indicateur("Chiffre d'affaires salle", apres)).toBe(11500);
    expect(indicateur('Reste à recouvrer', apres)).toBe(11500);
  });

  it('counts its covers once, on one line, and keeps them when that line is cancelled', () => {
    const lignes = commandeEnvoyee();
    expect(lignes.map((l) => l.nb_couverts)).toEqual([4, 0, 0]);
    expect(indicateur('Couverts servis', lignes)).toBe(4);
    const r = annulerLigne(lignes, 'l1', '2026-12-14T11:40:00.000Z');
    if (!r.ok) throw new Error(r.message);
    const apres = lignes.map((l) => r.valeur.find((m) => m.id === l.id) ?? l);
    expect(indicateur('Couverts servis', apres)).toBe(4);
    expect(apres[0]).toMatchObject({ statut: 'Annulée', nb_couverts: 0 });
  });
});

describe('the kitchen', () => {
  it('receives only what was not sent yet; a second send leaves sent lines alone', () => {
    const envoyees = commandeEnvoyee();
    const nouvelle = nouvelleLigne(commande, plat('D', 1000), 'l4', 'awa', midi, '14/12/2026');
    expect(estEnvoyee(nouvelle)).toBe(false);
    const second = envoyerEnCuisine([...envoyees, nouvelle], 4, '2026-12-14T11:50:00.000Z');
    expect(second.map((l) => l.id)).toEqual(['l4']);
    expect(second[0]).toMatchObject({ statut: 'En cuisine', nb_couverts: 0 });
  });

  it('keeps a line cancelled after it was sent in its list until the cook has seen it', () => {
    const lignes = commandeEnvoyee();
    const r = annulerLigne(lignes, 'l3', '2026-12-14T11:40:00.000Z');
    if (!r.ok) throw new Error(r.message);
    const annulee = r.valeur[0]!;
    const apres = lignes.map((l) => (l.id === 'l3' ? annulee : l));
    expect(fileCuisine(apres)[0]!.lignes.map((l) => [l.id, l.statut])).toContainEqual(['l3', 'Annulée']);
    const vue = marquerPrete(annulee, '2026-12-14T11:41:00.000Z');
    expect(vue.prete_le).toBeUndefined();
    const finale = apres.map((l) => (l.id === 'l3' ? vue : l));
    expect(fileCuisine(finale)[0]!.lignes.map((l) => l.id)).toEqual(['l1', 'l2']);
  });

  it('lists the order waiting longest first, and drops ready lines', () => {
    const a = commandeEnvoyee();
    const b = envoyerEnCuisine(
      [
        nouvelleLigne(
          { ...commande, commandeId: 'cmd-0', table: 'Table 2' },
          plat('A', 3500),
          'x',
          'awa',
          midi,
          '',
        ),
      ],
      2,
      '2026-12-14T11:00:00.000Z',
    );
    const file = fileCuisine([...a.map((l) => (l.id === 'l1' ? marquerPrete(l, 'x') : l)), ...b]);
    expect(file.map((g) => [g.table, g.lignes.length])).toEqual([
      ['Table 2', 1],
      ['Table 5', 2],
    ]);
  });
});

describe('a payment', () => {
  it('pays chosen lines in cash, gives the change and never stores more than the total', () => {
    const lignes = commandeEnvoyee();
    const r = encaisser(lignes, demande({ ids: ['l2'], recu: 5000 }));
    if (!r.ok) throw new Error(r.message);
    expect(r.valeur.du).toBe(3000);
    expect(r.valeur.monnaie).toBe(2000);
    expect(r.valeur.lignes).toHaveLength(1);
    expect(r.valeur.lignes[0]).toMatchObject({
      montant_verse: 3000,
      reste_a_payer: 0,
      statut: 'Servi & Encaissé',
      paiement_monnaie: 2000,
    });
    const apres = lignes.map((l) => r.valeur.lignes.find((m) => m.id === l.id) ?? l);
    expect(commandesOuvertes(apres)).toHaveLength(1);
    expect(resteCommande(apres)).toBe(11500);
  });

  it.each([
    [{ ids: [] }, 'au moins une ligne'],
    [{ ids: ['l1'], recu: 6999 }, 'insuffisant'],
    [{ ids: ['l1'], mode: 'Wave', reference: '  ' }, 'Référence'],
    [{ ids: ['l1'], mode: 'Chèque' }, 'inconnu'],
  ])('refuses %o', (d, message) => {
    const r = encaisser(commandeEnvoyee(), demande(d));
    expect(r.ok ? '' : r.message).toContain(message);
  });

  it('closes the table when the last lines are paid by mobile money, and refuses to pay them twice', () => {
    const lignes = commandeEnvoyee();
    const mode = MODES_PAIEMENT.find((m) => m !== 'Espèces')!;
    const r = encaisser(
      lignes,
      demande({ ids: ['l1', 'l2', 'l3'], mode, reference: 'TX-991', telephone: '06 123' }),
    );
    if (!r.ok) throw new Error(r.message);
    expect(r.valeur.lignes.every((l) => l.paiement_reference === 'TX-991' && l.mode_paiement === mode)).toBe(
      true,
    );
    expect(commandesOuvertes(r.valeur.lignes)).toEqual([]);
    expect(indicateur('Additions encaissées', r.valeur.lignes)).toBe(3);
    expect(encaisser(r.valeur.lignes, demande({ ids: ['l1'] })).ok).toBe(false);
  });

  it('puts lines on account: the table closes and the amount stays due', () => {
    const lignes = commandeEnvoyee();
    const r = encaisser(lignes, demande({ ids: ['l1', 'l2', 'l3'], noteEnCompte: true }));
    if (!r.ok) throw new Error(r.message);
    expect(commandesOuvertes(r.valeur.lignes)).toEqual([]);
    expect(indicateur('Reste à recouvrer', r.valeur.lignes)).toBe(14500);
    expect(annulerLigne(r.valeur.lignes, 'l1', 'x').ok).toBe(false);
  });
});

describe('the menu', () => {
  it('offers every dish but those out of season, grouped by category and found without accents', () => {
    const plats = platsDisponibles([
      {
        code_plat: 'P1',
        designation: 'Mafé bœuf',
        categorie: 'Plats en sauce',
        prix_unitaire: 3000,
        statut: 'À la carte',
      },
      {
        code_plat: 'P2',
        designation: 'Bissap',
        categorie: 'Jus locaux & Boissons',
        prix_unitaire: 500,
        statut: 'Plat du jour',
      },
      {
        code_plat: 'P3',
        designation: 'Kedjenou',
        categorie: 'Plats en sauce',
        prix_unitaire: 4000,
        statut: 'Hors saison',
      },
    ]);
    expect(plats.map((p) => p.code)).toEqual(['P2', 'P1']);
    expect(platsParCategorie(plats, 'mafe')).toEqual([{ categorie: 'Plats en sauce', plats: [plats[1]] }]);
  });
});
