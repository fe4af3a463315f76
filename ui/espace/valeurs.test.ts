import { describe, expect, it } from 'vitest';
import { moduleParId, type DefinitionChamp } from '../core/catalogue';
import { formaterMontant } from '../core/montants';
import {
  afficherNombre,
  cleAffichage,
  couleurStatut,
  dateIsoVersFr,
  largeurTexteEm,
  lireSaisieNombre,
  masqueDate,
  presentationChamp,
  segmentDate,
  validerChamps,
  validerDate,
  validerDateEnSaisie,
} from './valeurs';
import { estChampMontant, estColonneMontant } from '../core/catalogue';

const NBSP = '\u00a0';
const NNBSP = '\u202f';

function champ(id: string, cle: string): DefinitionChamp {
  return moduleParId(id).champs.find((c) => c.cle === cle)!;
}

describe('dates', () => {
  it.each([
    ['29/02/2024', { valide: true, iso: '2024-02-29' }],
    [' 01/06/2026 ', { valide: true, iso: '2026-06-01' }],
    ['29/02/2026', { valide: false, erreur: "La date 29/02/2026 n'existe pas dans le calendrier." }],
    ['31/04/2026', { valide: false, erreur: "La date 31/04/2026 n'existe pas dans le calendrier." }],
    ['00/05/2026', { valide: false, erreur: "La date 00/05/2026 n'existe pas dans le calendrier." }],
    ['32/05/2026', { valide: false, erreur: "La date 32/05/2026 n'existe pas dans le calendrier." }],
    ['15/13/2026', { valide: false, erreur: 'Le mois doit être compris entre 01 et 12.' }],
    ['15/06/1899', { valide: false, erreur: "L'année doit être comprise entre 1900 et 2100." }],
    ['1/6/2026', { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    ['2026-06-01', { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
    ['２9/02/2024', { valide: false, erreur: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' }],
  ])('validerDate(%j)', (texte, attendu) => {
    expect(validerDate(texte)).toEqual(attendu);
  });

  it.each([
    ['32', false, 'Le jour doit être compris entre 01 et 31.'],
    ['12/13', false, 'Le mois doit être compris entre 01 et 12.'],
    ['12/11/20', false, undefined],
    ['', false, undefined],
    ['  ', true, 'La date est obligatoire (format JJ/MM/AAAA).'],
    ['31/02/2026', false, "La date 31/02/2026 n'existe pas dans le calendrier."],
  ])('validerDateEnSaisie(%j, obligatoire %s)', (texte, obligatoire, erreur) => {
    expect(validerDateEnSaisie(texte, obligatoire).erreur).toBe(erreur);
  });

  it('masks typed dates, pasted ISO dates and extra digits', () => {
    const frappes = ['2', '20', '201', '2011', '20112', '201120', '2011202', '20112026'];
    expect(frappes.map(masqueDate)).toEqual([
      '2',
      '20',
      '20/1',
      '20/11',
      '20/11/2',
      '20/11/20',
      '20/11/202',
      '20/11/2026',
    ]);
    expect(masqueDate('20/11/')).toBe('20/11');
    expect(masqueDate('2026-11-20T08:00')).toBe('20/11/2026');
    expect(masqueDate('201120261234')).toBe('20/11/2026');
    expect(dateIsoVersFr('1905-08-15')).toBe('15/08/1905');
    expect(dateIsoVersFr('hier')).toBe('hier');
    expect([0, 2, 3, 5, 6, 10].map(segmentDate)).toEqual([
      [0, 2],
      [0, 2],
      [3, 5],
      [3, 5],
      [6, 10],
      [6, 10],
    ]);
  });
});

describe('numbers and amounts', () => {
  // A keystroke or a paste that would lose characters or change the number's meaning is refused with
  // a reason, never read as another number ("2,5" kilos stored as 25).
  it.each([
    ['12 500', 'montant', 12500],
    [`12${NBSP}500`, 'entier', 12500],
    [`12${NNBSP}500`, 'montant', 12500],
    ['', 'entier', ''],
    ['12,5', 'decimal', 12.5],
    ['-1,5', 'decimal', -1.5],
    ['12,', 'decimal', 12],
    ['-', 'decimal', ''],
    [',5', 'decimal', 0.5],
    ['2,5', 'entier', 'Nombre entier uniquement'],
    ['12.5', 'montant', 'Nombre entier uniquement'],
    ['3500 FCFA', 'montant', 'Nombre entier uniquement'],
    ['abc', 'entier', 'Nombre entier uniquement'],
    ['-1500', 'montant', 'Nombre positif uniquement'],
    ['-', 'entier', 'Nombre positif uniquement'],
    ['1-2', 'entier', 'Nombre entier uniquement'],
    ['1,2,3', 'decimal', 'Nombre uniquement (ex. 10,5)'],
    ['--5', 'decimal', 'Nombre uniquement (ex. 10,5)'],
    ['99999999999999999999', 'entier', 'Nombre trop grand'],
  ] as const)('lireSaisieNombre(%j, %s) gives %j', (texte, type, attendu) => {
    const lu = lireSaisieNombre(texte, type);
    expect(lu.ok ? lu.valeur : lu.message).toBe(attendu);
  });

  it.each([
    [1234567, 'montant', false, `1${NNBSP}234${NNBSP}567`],
    [12.9, 'entier', false, '12'],
    [-1500, 'montant', false, `-1${NNBSP}500`],
    [1234567, 'montant', true, '1234567'],
    ['n/a', 'montant', false, 'n/a'],
    ['', 'montant', false, ''],
    [undefined, 'entier', false, ''],
    [1234.5, 'decimal', false, `1${NNBSP}234,5`],
  ] as const)('afficherNombre(%j, %s, focus %s)', (valeur, type, focus, attendu) => {
    expect(afficherNombre(valeur, type, focus)).toBe(attendu);
  });

  it('keeps the two grouping characters apart', () => {
    expect(formaterMontant(12500)).not.toContain(NNBSP);
    expect(afficherNombre(12500, 'montant')).not.toContain(NBSP);
  });

  it('classifies the computed fields of the catalogue as amounts by two different rules', () => {
    const cas = [
      ['marge_unitaire', false, false],
      ['montant_total', true, true],
      ['reste_a_payer', true, false],
      ['valeur_stock', true, false],
    ] as const;
    for (const [cle, champMontant, colonneMontant] of cas) {
      expect([cle, estChampMontant(cle, 'calcule'), estColonneMontant(cle, 'calcule')]).toEqual([
        cle,
        champMontant,
        colonneMontant,
      ]);
    }
    expect(estChampMontant('prix_unitaire', 'montant')).toBe(true);
    expect(estChampMontant('montant_x', 'entier')).toBe(false);
  });
});

describe('presentationChamp', () => {
  it.each([
    [
      'module1',
      'designation',
      'Plat traditionnel /',
      'Saisir plat traditionnel /',
      'Renseigner : plat traditionnel /',
    ],
    ['module1', 'observations', 'Recette &', 'Précisions ou notes (facultatif)', 'Notes facultatives'],
    ['module1', 'cout_revient', 'Coût revient (FCFA)', 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module1', 'marge_unitaire', 'Marge / plat', 'Saisir marge / plat', 'Calcul automatique en temps réel'],
    ['module2', 'reste_a_payer', 'Reste dû (FCFA)', 'Saisir reste dû', 'Calcul automatique en temps réel'],
    ['module3', 'valeur_stock', 'Valeur stock', 'Saisir valeur stock', 'Calcul automatique en temps réel'],
    ['module1', 'code_plat', 'Code plat', 'Saisir code plat', 'Renseigner : code plat'],
    ['module1', 'statut', 'Disponibilité', 'Saisir disponibilité', 'Choisir une option'],
    ['module4', 'telephone', 'Téléphone', 'Ex. +242 06 123 45 67', 'Renseigner : téléphone'],
  ])('%s.%s', (id, cle, label, placeholder, hint) => {
    const p = presentationChamp(champ(id, cle));
    expect({ label: p.label, placeholder: p.placeholder, hint: p.hint }).toEqual({
      label,
      placeholder,
      hint,
    });
    expect(p.tooltip).toBe(`${p.labelComplet} — ${hint}`);
  });

  it('decides which fields may share a row on a phone', () => {
    expect(presentationChamp(champ('module1', 'cout_revient')).largeurEmEstimee).toBeGreaterThan(8.6);
    expect(presentationChamp(champ('module1', 'cout_revient')).compatibleDemiColonne).toBe(false);
    expect(presentationChamp(champ('module1', 'code_plat')).compatibleDemiColonne).toBe(true);
    expect(presentationChamp(champ('module4', 'code_stock')).compatibleDemiColonne).toBe(false);
  });

  it('follows the currency label and reads parenthesised help', () => {
    expect(presentationChamp(champ('module1', 'cout_revient'), 'CDF').label).toBe('Coût revient (CDF)');
    const p = presentationChamp({
      cle: 'loyer',
      libelle: 'Loyer mensuel (hors charges) (XAF)',
      type: 'montant',
    });
    expect(p.label).toBe('Loyer mensuel (FCFA)');
    expect(p.hint).toBe('Hors charges');
    expect(presentationChamp({ cle: 'x', libelle: 'Numéro de la facture', type: 'texte' }).label).toBe(
      'N° facture',
    );
    expect(presentationChamp({ cle: 'x', libelle: '', type: 'texte' }).labelComplet).toBe('x');
    expect(largeurTexteEm('Mi 1')).toBe(1.88);
  });
});

describe('validerChamps', () => {
  const m1 = moduleParId('module1');
  const plat = {
    code_plat: 'CAR-2026-0001',
    designation: 'Mafé',
    categorie: 'Plats en sauce',
    creneau_carte: 'Midi & Soir',
    cout_revient: 0,
    prix_unitaire: 3000,
    portions_jour: 10,
    statut: 'À la carte',
  };

  it('accepts 0 in a required amount and reports empty, blank and negative values', () => {
    expect(validerChamps(m1, plat)).toEqual({});
    expect(
      validerChamps(m1, { ...plat, cout_revient: '', designation: '   ', categorie: '', portions_jour: -1 }),
    ).toEqual({
      cout_revient: 'Le champ « Coût revient » est obligatoire.',
      designation: 'Le champ « Plat traditionnel / Boisson » est obligatoire.',
      categorie: 'Le champ « Catégorie » est obligatoire.',
      portions_jour: 'Le champ « Portions / jour » ne peut pas être négatif.',
    });
    expect(validerChamps(m1, { ...plat, prix_unitaire: -1 }).prix_unitaire).toBe(
      'Le champ « Prix carte » ne peut pas être négatif.',
    );
  });

  it('reports a choice outside the list and a number that is not one', () => {
    expect(validerChamps(m1, { ...plat, categorie: 'Desserts', portions_jour: 'abc' })).toEqual({
      categorie: "« Desserts » n'est pas un choix du champ « Catégorie ».",
      portions_jour: 'Le champ « Portions / jour » attend un nombre.',
    });
  });

  it('keeps a stored choice outside the list, such as a cancelled line, but no other', () => {
    const stockee = { ...plat, statut: 'Annulée' };
    expect(validerChamps(m1, stockee, stockee)).toEqual({});
    expect(validerChamps(m1, { ...plat, statut: 'Offert' }, stockee)).toEqual({
      statut: "« Offert » n'est pas un choix du champ « Disponibilité ».",
    });
  });

  it('reports a date by its own message only', () => {
    const m3 = moduleParId('module3');
    const r = validerChamps(m3, { date_maj: '31/11/2026' });
    expect(r.date_maj).toBe("La date 31/11/2026 n'existe pas dans le calendrier.");
  });
});

describe('status colours and display keys', () => {
  it.each([
    ['Stock bas', 'orange'],
    ['Payé comptant', 'vert'],
    ['Validé', 'vert'],
    ['En attente', 'orange'],
    ['Annulée', 'rouge'],
    ['Archivé', 'gris'],
    ['Servi & Encaissé', ''],
    ['Justificatif manquant', ''],
    ['Acompte versé', ''],
    ['À la carte', ''],
    ['', ''],
  ])('couleurStatut(%j) = %j', (valeur, couleur) => {
    expect(couleurStatut(valeur)).toBe(couleur);
  });

  it('names a record by its designation, else by its id', () => {
    expect(cleAffichage({ id: 'a1', designation: '  Mafé  ' })).toBe('Mafé');
    expect(cleAffichage({ id: 'a1', designation: '' })).toBe('a1');
    expect(cleAffichage({ id: 'b2', numero_addition: 'COM-2026-0001' })).toBe('b2');
  });
});
