// The business vocabulary of the application: the descriptor and the five module definitions.
// Everything else (store, workspace, documents, training) is generic over these records.
// The version has one home, package.json: the host reads it there too.
import { version } from '../../package.json';
import { dateDuJour, numeroAutomatique } from './temps';

export type TypeChamp =
  | 'texte'
  | 'textarea'
  | 'select'
  | 'statut'
  | 'montant'
  | 'entier'
  | 'decimal'
  | 'date'
  | 'calcule'
  | 'reference'
  | 'booleen';

/** Business values of a record, each under its field key. */
export type ValeursFiche = Record<string, unknown>;

export interface DefinitionChamp {
  readonly cle: string;
  readonly libelle: string;
  readonly type: TypeChamp;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  readonly auto?: () => string;
  readonly options?: readonly string[];
  readonly reference?: string;
  readonly calcule?: (valeurs: ValeursFiche) => number;
  readonly afficheSi?: (valeurs: ValeursFiche) => boolean;
}

export interface DefinitionIndicateur {
  readonly libelle: string;
  readonly estMontant?: boolean;
  readonly unite?: string;
  readonly formule: (fiches: readonly ValeursFiche[]) => number;
}

export interface DefinitionDocument {
  readonly id: string;
  readonly nom: string;
  readonly format: 'A4';
  readonly signable: boolean;
}

export interface DefinitionModule {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt: string;
  readonly icone: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly DefinitionChamp[];
  readonly colonnes: readonly string[];
  readonly triDefaut: { readonly colonne: string; readonly sens: 'asc' | 'desc' };
  readonly indicateurs: readonly DefinitionIndicateur[];
  readonly documents: readonly DefinitionDocument[];
  readonly parametres: readonly unknown[];
  readonly exemples: readonly ValeursFiche[];
}

export interface DescripteurApplication {
  readonly nom: string;
  readonly finalite: string;
  readonly identifiantPaquet: string;
  readonly prefixeHwid: string;
  readonly version: string;
}

export const descripteurApplication: DescripteurApplication = Object.freeze({
  nom: 'KALUMO Sobalo',
  finalite:
    'Pilotez hors ligne votre restaurant de cuisine locale (20 à 50 couverts) : carte des plats traditionnels (thieboudienne, yassa poulet, mafé, attiéké poisson), service en salle midi et soir, stocks vivres frais et boissons, achats marché et caisse journalière.',
  identifiantPaquet: 'com.kalumo.sobalo',
  prefixeHwid: 'SBL',
  version,
});

/** A numeric value as the formulas read it: missing, empty or non-numeric counts as 0. */
export function valeurNumerique(valeur: unknown): number {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : 0;
  if (typeof valeur === 'string' && valeur.trim() !== '') {
    const n = Number(valeur.trim());
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

const ANNULEE = 'Annulée';

function somme(fiches: readonly ValeursFiche[], terme: (f: ValeursFiche) => number): number {
  return fiches.reduce((total, f) => total + terme(f), 0);
}

function sommeHorsAnnulees(fiches: readonly ValeursFiche[], cle: string): number {
  return somme(
    fiches.filter((f) => f.statut !== ANNULEE),
    (f) => valeurNumerique(f[cle]),
  );
}

function compterStatuts(fiches: readonly ValeursFiche[], ...statuts: string[]): number {
  return fiches.filter((f) => statuts.includes(f.statut as string)).length;
}

/** max(0, quantite × prix_unitaire): the line total of a bill or a purchase. */
function totalLigne(v: ValeursFiche, cleQuantite = 'quantite'): number {
  return Math.max(0, valeurNumerique(v[cleQuantite]) * valeurNumerique(v.prix_unitaire));
}

function resteDu(v: ValeursFiche): number {
  return Math.max(0, totalLigne(v) - valeurNumerique(v.montant_verse));
}

function margePlat(v: ValeursFiche): number {
  return Math.max(0, valeurNumerique(v.prix_unitaire) - valeurNumerique(v.cout_revient));
}

const MODES_PAIEMENT = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave'] as const;

/** Pairs field keys with the values of a sample row given in that order. */
function exemples(cles: readonly string[], lignes: readonly (readonly unknown[])[]): ValeursFiche[] {
  return lignes.map((ligne) => Object.fromEntries(cles.map((cle, i) => [cle, ligne[i]])));
}

const module1: DefinitionModule = {
  id: 'module1',
  nom: 'Carte des plats traditionnels et boissons',
  nomCourt: 'Carte & Plats',
  icone: 'inventaire',
  table: 'carte_plats',
  objetCentral: 'Plat ou boisson',
  champs: [
    {
      cle: 'code_plat',
      libelle: 'Code plat',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => numeroAutomatique('CAR'),
    },
    { cle: 'designation', libelle: 'Plat traditionnel / Boisson', type: 'texte', obligatoire: true },
    {
      cle: 'categorie',
      libelle: 'Catégorie',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Plats en sauce',
        'Grillades & Poissons',
        'Accompagnements',
        'Jus locaux & Boissons',
        'Formules Midi / Soir',
      ],
    },
    {
      cle: 'creneau_carte',
      libelle: 'Service prévu',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Midi & Soir', 'Service Midi', 'Service Soir', 'Spécial Week-end'],
    },
    { cle: 'cout_revient', libelle: 'Coût revient', type: 'montant', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Prix carte', type: 'montant', obligatoire: true, court: true },
    { cle: 'marge_unitaire', libelle: 'Marge / plat', type: 'calcule', court: true, calcule: margePlat },
    { cle: 'portions_jour', libelle: 'Portions / jour', type: 'entier', obligatoire: true, court: true },
    {
      cle: 'statut',
      libelle: 'Disponibilité',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['À la carte', 'Plat du jour', "Épuisé aujourd'hui", 'Hors saison'],
    },
    { cle: 'observations', libelle: 'Recette & accompagnements', type: 'textarea' },
  ],
  colonnes: ['code_plat', 'designation', 'categorie', 'cout_revient', 'prix_unitaire', 'marge_unitaire'],
  triDefaut: { colonne: 'code_plat', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Marge moyenne / plat',
      estMontant: true,
      formule: (fiches) => {
        const retenues = fiches.filter((f) => f.statut !== 'Hors saison');
        if (retenues.length === 0) return 0;
        return Math.round(somme(retenues, margePlat) / retenues.length);
      },
    },
    {
      libelle: 'Plats disponibles',
      formule: (fiches) => compterStatuts(fiches, 'À la carte', 'Plat du jour'),
    },
    { libelle: 'Total carte & plats', formule: (fiches) => fiches.length },
  ],
  documents: [
    {
      id: 'carte-gastronomie-a4',
      nom: 'Carte officielle des plats traditionnels, tarifs et marges A4',
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: exemples(
    [
      'code_plat',
      'designation',
      'categorie',
      'creneau_carte',
      'cout_revient',
      'prix_unitaire',
      'portions_jour',
      'statut',
      'observations',
    ],
    [
      [
        'PLT-SBL-001',
        'Thieboudienne Rouge Poisson Thiof & Légumes',
        'Plats en sauce',
        'Service Midi',
        1650,
        3500,
        30,
        'Plat du jour',
        'Riz cassé parfumé, poisson thiof farci, manioc, chou, carotte, aubergine et sauce tamarin.',
      ],
      [
        'PLT-SBL-002',
        'Yassa Poulet Braisé aux Oignons & Citron',
        'Plats en sauce',
        'Midi & Soir',
        1500,
        3500,
        25,
        'À la carte',
        "Demi-poulet mariné au citron vert et moutarde, compotée d'oignons caramélisés et riz blanc.",
      ],
      [
        'PLT-SBL-003',
        'Mafé Bœuf Sauce Arachide & Riz Blanc',
        'Plats en sauce',
        'Midi & Soir',
        1400,
        3000,
        25,
        'À la carte',
        "Mijoté de bœuf tendre, pâte d'arachide grillée maison, patate douce et piment servi à part.",
      ],
      [
        'PLT-SBL-004',
        'Attiéké Poisson Capitaine Braisé + Alloco',
        'Grillades & Poissons',
        'Service Soir',
        2100,
        4500,
        20,
        'À la carte',
        'Capitaine entier grillé au charbon de bois, attiéké vapeur, banane plantain frite et tomates-oignons.',
      ],
    ],
  ),
};

const module2: DefinitionModule = {
  id: 'module2',
  nom: 'Service en salle, tables et commandes midi/soir',
  nomCourt: 'Salle & Tables',
  icone: 'paiement',
  table: 'commandes_salle',
  objetCentral: 'Addition / Table',
  champs: [
    {
      cle: 'numero_addition',
      libelle: 'N° addition',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => numeroAutomatique('COM'),
    },
    {
      cle: 'date_service',
      libelle: 'Date service',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    {
      cle: 'creneau_service',
      libelle: 'Service',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Service Midi', 'Service Soir', 'Réservation groupe', 'À emporter'],
    },
    { cle: 'numero_table', libelle: 'Table / Client', type: 'texte', obligatoire: true },
    {
      cle: 'code_plat',
      libelle: 'Plat / Boisson',
      type: 'reference',
      obligatoire: true,
      court: true,
      reference: 'carte_plats',
    },
    { cle: 'nb_couverts', libelle: 'Couverts', type: 'entier', obligatoire: true, court: true },
    { cle: 'quantite', libelle: 'Quantité', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Prix unitaire', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'montant_total',
      libelle: 'Total addition',
      type: 'calcule',
      court: true,
      calcule: (v) => totalLigne(v),
    },
    { cle: 'montant_verse', libelle: 'Encaissé', type: 'montant', obligatoire: true, court: true },
    { cle: 'reste_a_payer', libelle: 'Reste dû', type: 'calcule', court: true, calcule: resteDu },
    {
      cle: 'mode_paiement',
      libelle: 'Paiement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: MODES_PAIEMENT,
    },
    {
      cle: 'statut',
      libelle: 'État table',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Servi & Encaissé', 'En cuisine', 'Table occupée', 'Note en compte'],
    },
    { cle: 'observations', libelle: 'Précisions service', type: 'textarea' },
  ],
  colonnes: ['numero_addition', 'date_service', 'creneau_service', 'numero_table', 'code_plat', 'quantite'],
  triDefaut: { colonne: 'date_service', sens: 'desc' },
  indicateurs: [
    {
      libelle: "Chiffre d'affaires salle",
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'montant_total'),
    },
    { libelle: 'Reste à recouvrer', estMontant: true, formule: (f) => sommeHorsAnnulees(f, 'reste_a_payer') },
    { libelle: 'Couverts servis', formule: (f) => somme(f, (x) => valeurNumerique(x.nb_couverts)) },
    { libelle: 'Additions encaissées', formule: (f) => compterStatuts(f, 'Servi & Encaissé') },
  ],
  documents: [
    {
      id: 'addition-salle-a4',
      nom: 'Addition officielle de table et relevé de service A4',
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: exemples(
    [
      'numero_addition',
      'date_service',
      'creneau_service',
      'numero_table',
      'code_plat',
      'nb_couverts',
      'quantite',
      'prix_unitaire',
      'montant_verse',
      'mode_paiement',
      'statut',
      'observations',
    ],
    [
      [
        'ADD-SBL-101',
        '29/11/2026',
        'Service Midi',
        'Table 04 — Déjeuner cadres (4 pers.)',
        'PLT-SBL-001',
        4,
        4,
        3500,
        14000,
        'MTN Mobile Money',
        'Servi & Encaissé',
        '4 thieboudienne + carafe de jus de bissap glacé offerte.',
      ],
      [
        'ADD-SBL-102',
        '29/11/2026',
        'Service Soir',
        'Table 08 — Famille Diallo (5 pers.)',
        'PLT-SBL-004',
        5,
        3,
        4500,
        13500,
        'Espèces',
        'Servi & Encaissé',
        'Poissons bien grillés, sauce piment vert servie séparément.',
      ],
      [
        'ADD-SBL-103',
        '29/11/2026',
        'Réservation groupe',
        'Table 11 — Entreprise BTP Horizon (6 pers.)',
        'PLT-SBL-002',
        6,
        6,
        3500,
        15000,
        'Orange Money',
        'Note en compte',
        'Solde de 6 000 FCFA réglé en fin de semaine sur facture mensuelle.',
      ],
    ],
  ),
};

const module3: DefinitionModule = {
  id: 'module3',
  nom: 'Stocks vivres frais, épices et boissons',
  nomCourt: 'Stocks Vivres',
  icone: 'document',
  table: 'stocks_vivres',
  objetCentral: 'Denrée ou boisson',
  champs: [
    {
      cle: 'code_stock',
      libelle: 'Code stock',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => numeroAutomatique('STO'),
    },
    { cle: 'designation', libelle: 'Denrée / Vivre / Boisson', type: 'texte', obligatoire: true },
    {
      cle: 'famille',
      libelle: 'Famille',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Poissons & Viandes',
        'Riz, Attiéké & Céréales',
        'Légumes, Arachide & Épices',
        'Jus locaux & Boissons',
        'Huile, Charbon & Gaz',
      ],
    },
    {
      cle: 'unite',
      libelle: 'Unité',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Kg', 'Sacs', 'Casiers / Packs', 'Bouteilles / Litres', 'Pièces / Volailles'],
    },
    { cle: 'quantite_stock', libelle: 'Stock actuel', type: 'entier', obligatoire: true, court: true },
    { cle: 'seuil_alerte', libelle: 'Seuil mini', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Coût unitaire', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'valeur_stock',
      libelle: 'Valeur stock',
      type: 'calcule',
      court: true,
      calcule: (v) => totalLigne(v, 'quantite_stock'),
    },
    {
      cle: 'date_maj',
      libelle: 'Date contrôle',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    {
      cle: 'statut',
      libelle: 'État stock',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Disponible', 'Stock bas', 'À acheter au marché', 'Rupture'],
    },
    { cle: 'observations', libelle: 'Conservation & fraîcheur', type: 'textarea' },
  ],
  colonnes: ['code_stock', 'designation', 'famille', 'quantite_stock', 'seuil_alerte', 'prix_unitaire'],
  triDefaut: { colonne: 'quantite_stock', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Valeur totale du stock',
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'valeur_stock'),
    },
    {
      libelle: 'Articles en alerte stock',
      formule: (fiches) =>
        fiches.filter(
          (f) =>
            f.statut === 'Stock bas' || valeurNumerique(f.quantite_stock) <= valeurNumerique(f.seuil_alerte),
        ).length,
    },
    { libelle: 'Stocks Vivres (Disponible)', formule: (f) => compterStatuts(f, 'Disponible') },
    { libelle: 'Total stocks vivres', formule: (f) => f.length },
  ],
  documents: [
    {
      id: 'inventaire-vivres-a4',
      nom: 'Inventaire valorisé cuisine, vivres frais et cave A4',
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: exemples(
    [
      'code_stock',
      'designation',
      'famille',
      'unite',
      'quantite_stock',
      'seuil_alerte',
      'prix_unitaire',
      'date_maj',
      'statut',
      'observations',
    ],
    [
      [
        'STK-SBL-001',
        'Poissons Capitaine & Thiof frais vidés',
        'Poissons & Viandes',
        'Kg',
        18,
        8,
        3500,
        '29/11/2026',
        'Disponible',
        'Chambre froide positive sur lit de glace pilée pour service midi et soir.',
      ],
      [
        'STK-SBL-002',
        'Riz parfumé cassé (Sac 50 kg)',
        'Riz, Attiéké & Céréales',
        'Sacs',
        3,
        2,
        24000,
        '29/11/2026',
        'Disponible',
        "Réserve sèche sur palettes bois à l'abri de l'humidité.",
      ],
      [
        'STK-SBL-003',
        "Pâte d'arachide grillée pure (Mafé)",
        'Légumes, Arachide & Épices',
        'Kg',
        4,
        6,
        2200,
        '29/11/2026',
        'Stock bas',
        'Prévoir 10 kg au marché central demain matin à 06h30.',
      ],
    ],
  ),
};

const module4: DefinitionModule = {
  id: 'module4',
  nom: 'Achats marché, mareyeurs et fournisseurs',
  nomCourt: 'Marché & Achats',
  icone: 'document',
  table: 'achats_marche',
  objetCentral: 'Achat marché / fournisseur',
  champs: [
    {
      cle: 'numero_achat',
      libelle: 'N° bon marché',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => numeroAutomatique('ACH'),
    },
    {
      cle: 'date_achat',
      libelle: 'Date achat',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    { cle: 'fournisseur', libelle: 'Mareyeur / Marché / Grossiste', type: 'texte', obligatoire: true },
    { cle: 'telephone', libelle: 'Téléphone', type: 'texte', court: true },
    {
      cle: 'code_stock',
      libelle: 'Denrée achetée',
      type: 'reference',
      obligatoire: true,
      court: true,
      reference: 'stocks_vivres',
    },
    { cle: 'quantite', libelle: 'Quantité', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Prix unitaire', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'montant_total',
      libelle: 'Total achat',
      type: 'calcule',
      court: true,
      calcule: (v) => totalLigne(v),
    },
    { cle: 'montant_verse', libelle: 'Payé comptant', type: 'montant', obligatoire: true, court: true },
    { cle: 'reste_a_payer', libelle: 'Reste dû', type: 'calcule', court: true, calcule: resteDu },
    {
      cle: 'statut',
      libelle: 'Règlement',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Payé comptant', 'Acompte versé', 'Crédit fournisseur'],
    },
    { cle: 'observations', libelle: 'Qualité & réception', type: 'textarea' },
  ],
  colonnes: ['numero_achat', 'date_achat', 'fournisseur', 'code_stock', 'quantite', 'montant_total'],
  triDefaut: { colonne: 'date_achat', sens: 'desc' },
  indicateurs: [
    {
      libelle: 'Total achats marché',
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'montant_total'),
    },
    {
      libelle: 'Reste dû fournisseurs',
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'reste_a_payer'),
    },
    { libelle: 'Achats payés comptant', formule: (f) => compterStatuts(f, 'Payé comptant') },
    { libelle: 'Total bons marché', formule: (f) => f.length },
  ],
  documents: [
    {
      id: 'bon-marche-fournisseurs-a4',
      nom: "Bon d'achats marché et suivi mareyeurs/fournisseurs A4",
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: exemples(
    [
      'numero_achat',
      'date_achat',
      'fournisseur',
      'telephone',
      'code_stock',
      'quantite',
      'prix_unitaire',
      'montant_verse',
      'statut',
      'observations',
    ],
    [
      [
        'ACH-SBL-201',
        '29/11/2026',
        'Mareyeuse Maman Awa (Port de pêche)',
        '+242 06 512 34 78',
        'STK-SBL-001',
        15,
        3500,
        52500,
        'Payé comptant',
        'Arrivage frais du matin à 06h45, capitaines et thiofs calibrés.',
      ],
      [
        'ACH-SBL-202',
        '28/11/2026',
        'Grossiste Vivres & Riz du Centre',
        '+242 05 347 21 09',
        'STK-SBL-002',
        4,
        24000,
        70000,
        'Acompte versé',
        'Reliquat de 26 000 FCFA à solder vendredi après le service midi.',
      ],
      [
        'ACH-SBL-203',
        '29/11/2026',
        'Coopérative Arachide & Épices',
        '+242 06 781 55 20',
        'STK-SBL-003',
        10,
        2200,
        22000,
        'Payé comptant',
        "Pâte d'arachide moulue sur place, zéro mélange, arôme intense.",
      ],
    ],
  ),
};

const module5: DefinitionModule = {
  id: 'module5',
  nom: 'Caisse midi/soir, charges et résultat',
  nomCourt: 'Caisse & Résultat',
  icone: 'banque',
  table: 'caisse_restaurant',
  objetCentral: 'Opération caisse',
  champs: [
    {
      cle: 'numero_piece',
      libelle: 'N° pièce',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => numeroAutomatique('CAI'),
    },
    {
      cle: 'date_operation',
      libelle: 'Date opération',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    {
      cle: 'type_operation',
      libelle: 'Type opération',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Recette Service Midi',
        'Recette Service Soir',
        'Achats marché / Charbon / Gaz',
        'Salaires cuisine & salle',
        'Loyer / Eau / Électricité',
        'Épargne / Retrait gérant',
      ],
    },
    { cle: 'libelle_operation', libelle: 'Motif opération', type: 'texte', obligatoire: true },
    {
      cle: 'mode_paiement',
      libelle: 'Mode paiement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: MODES_PAIEMENT,
    },
    { cle: 'montant_entree', libelle: 'Entrée caisse', type: 'montant', obligatoire: true, court: true },
    { cle: 'montant_sortie', libelle: 'Sortie caisse', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'statut',
      libelle: 'Validation',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Validé', 'En attente', 'Justificatif manquant'],
    },
    { cle: 'observations', libelle: 'Notes de clôture', type: 'textarea' },
  ],
  colonnes: [
    'numero_piece',
    'date_operation',
    'type_operation',
    'libelle_operation',
    'mode_paiement',
    'montant_entree',
  ],
  triDefaut: { colonne: 'date_operation', sens: 'desc' },
  indicateurs: [
    {
      libelle: 'Recettes midi & soir',
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'montant_entree'),
    },
    {
      libelle: 'Charges & sorties',
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'montant_sortie'),
    },
    {
      libelle: 'Solde net caisse',
      estMontant: true,
      formule: (f) => sommeHorsAnnulees(f, 'montant_entree') - sommeHorsAnnulees(f, 'montant_sortie'),
    },
    { libelle: 'Opérations validées', formule: (f) => compterStatuts(f, 'Validé') },
  ],
  documents: [
    {
      id: 'cloture-caisse-restaurant-a4',
      nom: 'Journal de caisse midi/soir et clôture journalière A4',
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: exemples(
    [
      'numero_piece',
      'date_operation',
      'type_operation',
      'libelle_operation',
      'mode_paiement',
      'montant_entree',
      'montant_sortie',
      'statut',
      'observations',
    ],
    [
      [
        'CAI-SBL-301',
        '29/11/2026',
        'Recette Service Midi',
        'Clôture Service Midi (34 couverts — Thieboudienne, Yassa, Mafé)',
        'Espèces',
        124500,
        0,
        'Validé',
        'Billetage contrôlé à 15h45 avec la caissière avant préparation du soir.',
      ],
      [
        'CAI-SBL-302',
        '29/11/2026',
        'Achats marché / Charbon / Gaz',
        '2 sacs charbon de bois + légumes frais + citrons & oignons',
        'Espèces',
        0,
        28500,
        'Validé',
        'Ticket marché agrafé au registre de cuisine.',
      ],
      [
        'CAI-SBL-303',
        '29/11/2026',
        'Recette Service Soir',
        'Encaissements Service Soir Mobile Money (Attiéké poisson & boissons)',
        'MTN Mobile Money',
        86000,
        0,
        'Validé',
        'Concordance exacte avec les confirmations SMS du soir.',
      ],
    ],
  ),
};

function figer<T>(valeur: T): T {
  if (valeur && typeof valeur === 'object' && !Object.isFrozen(valeur)) {
    Object.freeze(valeur);
    for (const v of Object.values(valeur)) figer(v);
  }
  return valeur;
}

/** The five module definitions, in the order menus, navigation and training list them. */
export const catalogueModules: readonly DefinitionModule[] = figer([
  module1,
  module2,
  module3,
  module4,
  module5,
]);

/** Lookup by id; an unknown id falls back to the first module. */
export function moduleParId(id: string | null | undefined): DefinitionModule {
  return catalogueModules.find((m) => m.id === id) ?? catalogueModules[0]!;
}

/** Lookup by store name; undefined when no module owns that store. */
export function moduleParTable(table: string): DefinitionModule | undefined {
  return catalogueModules.find((m) => m.table === table);
}

/** True for the five module stores, the only stores that hold business records. */
export function estTableModule(table: string): boolean {
  return moduleParTable(table) !== undefined;
}

/** The envelope fields every record carries, then the first four list columns: the store's indexes. */
export function dispositionStore(module: DefinitionModule): string {
  const noms = ['id', 'cree_le', 'est_exemple', 'est_formation', ...module.colonnes.slice(0, 4)];
  return noms.filter((nom, i) => nom !== '' && noms.indexOf(nom) === i).join(', ');
}

/** Evaluates every computed field, in field order, over the record's other values. */
export function evaluerCalcules(module: DefinitionModule, valeurs: ValeursFiche): ValeursFiche {
  const resultat: ValeursFiche = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
  }
  return resultat;
}

/** Values of a new record: automatic values, first option of each list, true for yes/no fields. */
export function valeursInitiales(module: DefinitionModule): ValeursFiche {
  const valeurs: ValeursFiche = {};
  for (const champ of module.champs) {
    if (champ.auto) valeurs[champ.cle] = champ.auto();
    else if ((champ.type === 'select' || champ.type === 'statut') && champ.options?.length)
      valeurs[champ.cle] = champ.options[0];
    else if (champ.type === 'booleen') valeurs[champ.cle] = true;
  }
  return evaluerCalcules(module, valeurs);
}

/** Evaluates every indicator of the module over the given records, in definition order. */
export function evaluerIndicateurs(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
): { libelle: string; valeur: number; estMontant: boolean }[] {
  return module.indicateurs.map((i) => ({
    libelle: i.libelle,
    valeur: i.formule(fiches),
    estMontant: i.estMontant === true,
  }));
}

/** Whether a field is shown as an amount in the full list, the sheet, the documents and their totals. */
export function estChampMontant(cle: string, type: TypeChamp | string | undefined): boolean {
  if (type === 'montant') return true;
  return type === 'calcule' && /total|reste|valeur|montant|cout|recette/.test(cle);
}

/** Whether a column is treated as an amount in the compact list. */
export function estColonneMontant(cle: string, type: TypeChamp | string | undefined): boolean {
  if (type === 'montant') return true;
  return (
    type === 'calcule' &&
    /montant|solde|total|verse|attendu|arriere|avance|cout|prix|part_/i.test(cle) &&
    !/moyenne|pct/i.test(cle)
  );
}
