import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The pure core (catalogue, formats, journal chaining, merge rules) imports no screen library and no
// database wrapper: only the record-store module talks to Dexie.
const noyauPur = {
  files: [
    'ui/core/catalogue.ts',
    'ui/core/empreinte.ts',
    'ui/core/temps.ts',
    'ui/core/tombstones.ts',
    'ui/core/copieListe.ts',
    'ui/espace/valeurs.ts',
    'ui/espace/liste.ts',
    'ui/espace/csv.ts',
    'ui/espace/agencement.ts',
    'ui/espace/indicateurs.ts',
    'ui/cadre/navigation/barres.ts',
    'ui/acces/roles.ts',
    'ui/acces/regles.ts',
    'ui/acces/secret.ts',
    'ui/acces/session.ts',
    'ui/cadre/structure.ts',
    'ui/cadre/ecrans.ts',
    'ui/cadre/routage.ts',
    'ui/cadre/apparence.ts',
    'ui/collaboration/*.ts',
    'ui/documents/modele.ts',
    'ui/documents/construction.ts',
    'ui/documents/definitionPdf.ts',
    'ui/documents/pageImpression.ts',
  ],
  // Hooks are the screens' side of a subsystem.
  ignores: ['ui/**/use*.ts'],
  rules: {
    'no-restricted-imports': [
      'error',
      { patterns: ['preact', 'preact/*', '@preact/*', 'dexie', 'pdfmake', 'pdfmake/*'] },
    ],
  },
};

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
  {
    files: ['ui/**/*.ts', 'ui/**/*.tsx'],
    ignores: [
      'ui/core/base.ts',
      'ui/core/fiches.ts',
      'ui/core/journal.ts',
      'ui/core/lectureListe.ts',
      'ui/core/suiviEcritures.ts',
    ],
    rules: { 'no-restricted-imports': ['error', { patterns: ['dexie'] }] },
  },
  // Last, so that its stricter list wins over the general one for the pure modules.
  noyauPur,
);
