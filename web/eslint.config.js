import js from '@eslint/js';
import { defineConfig, globalIgnores } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig([
  globalIgnores(['dist/', 'node_modules/']),
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  js.configs.recommended,
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [tseslint.configs.recommendedTypeChecked],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      // Destructuring a member away is how a record is copied without it.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // Unions name the values expected beside the wider type stored data may hold (`SyncStatus | string`).
      '@typescript-eslint/no-redundant-type-constituents': 'off',
      // `async` on a Promise-returning store or stub keeps its failures rejections rather than throws.
      '@typescript-eslint/require-await': 'off',
    },
  },
  {
    files: ['src/**/*.{ts,tsx}', 'test/**/*.{ts,tsx}'],
    extends: [reactHooks.configs.flat.recommended],
  },
  {
    // Tests take the service's answers and stored texts as parsed JSON and check their shape with expect.
    files: ['test/**', 'e2e/**'],
    rules: {
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
    },
  },
  {
    // The workbook reader reads a workbook into a table and is handed what it needs of the import; its XML reading
    // knows no workbook.
    files: ['src/import/workbook/*.ts', 'src/import/workbook/xml/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ group: ['../*'], message: 'Pass it in from the import.' }] }],
    },
  },
  {
    // The model asks for what it needs of the host through its ports (`model/ports.ts`) and imports nothing else.
    files: ['src/model/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ group: ['../*'], message: 'Declare a port in the model.' }] }],
    },
  },
  {
    files: ['src/import/**'],
    rules: {
      // The readers look for the control characters that XML forbids.
      'no-control-regex': 'off',
      // A sheet's rows are sparse arrays by column: deleting a cell leaves the hole that stands for an empty one.
      '@typescript-eslint/no-array-delete': 'off',
    },
  },
]);
