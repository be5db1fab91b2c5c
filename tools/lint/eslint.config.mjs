// The office view's layers, enforced: app → panel, world (and hub) → core → protocol.
// Run from the repository root through `npm run lint`.
import importX, { createNodeResolver } from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';

const office = (folder) => `./office/${folder}`;
const OUTER = ['app', 'world', 'panel', 'hub'];

/** One zone per layer: the folders its files may not import from, and why. */
const LAYER_ZONES = [
  {
    target: office('core'),
    from: OUTER.map(office),
    message: 'core is the domain: it imports no other part of the office (use a port in core that app fills).',
  },
  {
    target: office('world'),
    from: ['app', 'panel', 'hub'].map(office),
    message: 'world draws the office with Babylon: it imports only core.',
  },
  {
    target: office('panel'),
    from: ['app', 'world', 'hub'].map(office),
    message: 'panel imports only core; what it needs of the world comes through a port that app fills.',
  },
  {
    target: office('hub'),
    from: ['app', 'world', 'panel'].map(office),
    message: 'hub imports only core; what it needs of the world comes through a port that app fills.',
  },
];

/**
 * The wire contract sits below every layer of the office: any of them may
 * import it, and it imports nothing of the programs on either end of the wire.
 */
const PROTOCOL_ZONE = {
  target: './protocol',
  from: ['./office', './companion'],
  message: 'protocol is the wire contract both programs share: it imports neither of them.',
};

/** Product code never leans on test fixtures. */
const NO_TEST_SUPPORT = {
  target: './office',
  from: office('test-support'),
  message: 'test-support is for tests only.',
};

const BABYLON = { group: ['@babylonjs/*'], message: 'Only world (and app, which wires it) may use Babylon.' };

const NO_DOM = 'core has no DOM: take what you need through a port that app fills.';

/** Page facilities the domain may not reach for; app hands core what it needs through ports. */
const BROWSER_GLOBALS = [
  'window',
  'document',
  'navigator',
  'location',
  'history',
  'localStorage',
  'sessionStorage',
  'indexedDB',
  'EventSource',
  'WebSocket',
  'requestAnimationFrame',
  'cancelAnimationFrame',
  'getComputedStyle',
  'matchMedia',
  'FileReader',
  'MediaRecorder',
  'ResizeObserver',
  'MutationObserver',
  'Element',
  'HTMLElement',
  'HTMLCanvasElement',
  'Document',
  'Window',
].map((name) => ({ name, message: NO_DOM }));

/** Page types, which name the DOM even where only a type is written. */
const BROWSER_TYPES = Object.fromEntries(
  [
    'Window',
    'Document',
    'Node',
    'Element',
    'HTMLElement',
    'HTMLCanvasElement',
    'HTMLInputElement',
    'HTMLFormElement',
    'Storage',
    'EventSource',
    'MessageEvent',
    'MouseEvent',
    'PointerEvent',
    'KeyboardEvent',
  ].map((name) => [name, NO_DOM]),
);

export default [
  // The built view is not ours to lint.
  { ignores: ['office/dist/**'] },
  {
    files: ['office/**/*.ts'],
    languageOptions: { parser: tseslint.parser, sourceType: 'module' },
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.js', '.mjs', '.json', '.css'] })],
    },
    rules: {
      // An import the resolver cannot follow would slip past the layer zones: refuse it instead.
      'import-x/no-unresolved': 'error',
      'import-x/no-restricted-paths': ['error', { zones: [...LAYER_ZONES, NO_TEST_SUPPORT] }],
    },
  },
  {
    files: ['protocol/**/*.ts'],
    languageOptions: { parser: tseslint.parser, sourceType: 'module' },
    plugins: { 'import-x': importX },
    settings: {
      // The contract's own imports name their modules as they are once compiled (`./type.js`).
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.js'], extensionAlias: { '.js': ['.ts', '.js'] } })],
    },
    rules: {
      'import-x/no-unresolved': 'error',
      'import-x/no-restricted-paths': ['error', { zones: [PROTOCOL_ZONE] }],
    },
  },
  {
    // Tests sit beside their modules and keep their layer's rules, but may use the fixtures.
    files: ['office/**/*.test.ts', 'office/test-support/**/*.ts'],
    rules: {
      'import-x/no-restricted-paths': ['error', { zones: LAYER_ZONES }],
    },
  },
  {
    files: ['office/core/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            BABYLON,
            { group: ['lit-html', 'lit-html/*'], message: 'core renders nothing: markup belongs to panel.' },
          ],
        },
      ],
    },
  },
  {
    // Tests of core may run in a page environment (to watch what lands in storage); the domain may not.
    files: ['office/core/**/*.ts'],
    ignores: ['office/**/*.test.ts'],
    plugins: { '@typescript-eslint': tseslint.plugin },
    rules: {
      'no-restricted-globals': ['error', ...BROWSER_GLOBALS],
      '@typescript-eslint/no-restricted-types': ['error', { types: BROWSER_TYPES }],
    },
  },
  {
    files: ['office/panel/**/*.ts', 'office/hub/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [BABYLON] }],
    },
  },
];
