import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Folders and what they may import. The core (catalogue, record store, journal, operations, amounts) is
// the bottom layer; `commun` holds the screen pieces every screen uses (icons) and builds on the core
// only; the access, workspace, document and sharing screens build on those two; the frame builds on them
// all, so a screen that joins two of them (the team screen: accounts and Wi-Fi sharing) lives there.
// Outside the core nothing reaches the database directly: screens read through `core/lectures.ts` and
// the list readers, and change data only through the operations (`core/operations.ts`).
// Types of the record store (a record's shape) may be named anywhere; its functions may not.
const BASE_DIRECTE = { group: ['**/core/base', '**/core/fiches'], allowTypeImports: true };
const DEXIE = { group: ['dexie'] };
const dossiers = (...noms) => ({ group: noms.flatMap((n) => [`**/${n}/*`, `**/${n}/**`]) });
const INTERDITS = {
  core: [
    dossiers(
      'commun',
      'acces',
      'cadre',
      'espace',
      'documents',
      'collaboration',
      'formation',
      'aide',
      'service',
      'impression',
    ),
  ],
  commun: [
    BASE_DIRECTE,
    DEXIE,
    dossiers(
      'acces',
      'cadre',
      'espace',
      'documents',
      'collaboration',
      'formation',
      'aide',
      'service',
      'impression',
    ),
  ],
  acces: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'espace', 'documents', 'collaboration', 'service')],
  espace: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration')],
  // The workspace saves its files through the documents' file output; the documents take nothing back.
  documents: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'espace')],
  collaboration: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'espace')],
  formation: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration')],
  // The service screens sit beside the workspace: the core, the documents and the value formatting.
  service: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration')],
  // The day's close and the charts: the core, the documents and the service's receipt layout.
  cloture: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration', 'espace')],
  pilotage: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration', 'espace', 'documents')],
  aide: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration', 'documents')],
  // The stock screens (recipe block, count) build on the core and the documents; the workspace shows
  // the recipe block in a dish's form.
  stock: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'collaboration', 'espace')],
  // The receipt printers build tickets from the service's models and print through the host.
  impression: [BASE_DIRECTE, DEXIE, dossiers('cadre', 'acces', 'espace', 'collaboration', 'documents')],
  cadre: [BASE_DIRECTE, DEXIE],
};

// Pure modules (catalogue, formats, journal chaining, merge rules, checks) import no screen library and
// no database wrapper either.
const PURS = [
  'ui/core/catalogue.ts',
  'ui/core/empreinte.ts',
  'ui/core/temps.ts',
  'ui/core/montants.ts',
  'ui/core/tombstones.ts',
  'ui/core/resultat.ts',
  'ui/core/retour.ts',
  'ui/core/operationsDistantes.ts',
  'ui/core/mutationsRecues.ts',
  'ui/core/controleFiche.ts',
  'ui/core/fusionVersions.ts',
  'ui/core/dates.ts',
  'ui/core/listes/copieListe.ts',
  'ui/espace/valeurs.ts',
  'ui/core/listes/liste.ts',
  'ui/espace/csv.ts',
  'ui/espace/agencement.ts',
  'ui/espace/indicateurs.ts',
  'ui/espace/affichage.ts',
  'ui/cadre/navigation/barres.ts',
  'ui/core/roles.ts',
  'ui/acces/regles.ts',
  'ui/acces/secret.ts',
  'ui/acces/session.ts',
  'ui/core/structure.ts',
  'ui/cadre/ecrans.ts',
  'ui/cadre/routage.ts',
  'ui/cadre/apparence.ts',
  'ui/collaboration/*.ts',
  'ui/documents/modele.ts',
  'ui/documents/construction.ts',
  'ui/documents/definitionPdf.ts',
  'ui/documents/pageImpression.ts',
  'ui/core/editeur.ts',
  'ui/formation/quiz.ts',
  'ui/formation/titres.ts',
  'ui/formation/titrePdf.ts',
  'ui/aide/guide.ts',
  'ui/service/regles.ts',
  'ui/service/recu.ts',
  'ui/service/ticket.ts',
  'ui/core/stocks/regles.ts',
  'ui/stock/documentInventaire.ts',
  'ui/core/cloture.ts',
  'ui/cloture/documentsZ.ts',
  'ui/pilotage/series.ts',
  'ui/impression/pagesCode.ts',
  'ui/impression/imprimantes.ts',
  'ui/impression/escpos.ts',
  'ui/impression/bons.ts',
  'ui/impression/registre.ts',
];
const BIBLIOTHEQUES_ECRAN = { group: ['preact', 'preact/*', '@preact/*', 'dexie', 'pdfmake', 'pdfmake/*'] };

const interdire = (patterns) => ({
  'no-restricted-imports': 'off',
  '@typescript-eslint/no-restricted-imports': ['error', { patterns }],
});

// Tests reach the database directly to set up and check what they need.
const TESTS = ['ui/**/*.test.ts', 'ui/**/*.test.tsx'];

const couches = Object.entries(INTERDITS).flatMap(([dossier, interdits]) => {
  const purs = PURS.filter((p) => p.startsWith(`ui/${dossier}/`));
  return [
    {
      files: [`ui/${dossier}/**/*.ts`, `ui/${dossier}/**/*.tsx`],
      ignores: TESTS,
      rules: interdire(interdits),
    },
    ...(purs.length > 0
      ? [
          {
            files: purs,
            // Hooks are the screens' side of a subsystem; tests set up what they need.
            ignores: ['ui/**/use*.ts', ...TESTS],
            rules: interdire([...interdits, BIBLIOTHEQUES_ECRAN]),
          },
        ]
      : []),
  ];
});

export default tseslint.config(
  {
    ignores: [
      'node_modules',
      'dist',
      'build',
      'build-windows',
      'build-fuzz',
      'bench/resultats',
      'test-results',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Indexed access is checked by the compiler (noUncheckedIndexedAccess); "!" marks the places
      // where the index is known to exist.
      '@typescript-eslint/no-non-null-assertion': 'off',
    },
  },
  // Last, so that the folder rules win over the general ones.
  ...couches,
);
