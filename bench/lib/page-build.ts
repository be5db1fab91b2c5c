import { fileURLToPath } from 'node:url';
import { defineConfig, type UserConfig } from 'vite';

/**
 * Builds a bench's page (its `page/` folder, into its `dist/`) as the office
 * is built: same bundler, same target. `benchUrl` is the bench's own
 * `import.meta.url`; `extra` adds to the build options (more pages).
 */
export function benchPageConfig(benchUrl: string, extra: UserConfig['build'] = {}): UserConfig {
  const here = (p: string) => fileURLToPath(new URL(p, benchUrl));
  return defineConfig({
    root: here('./page'),
    base: '/',
    logLevel: 'warn',
    build: { outDir: here('./dist'), emptyOutDir: true, target: 'es2022', ...extra },
  });
}
