/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The benchmark build swaps the preview data for a large synthetic table.
// It writes to its own folder so the shipped dist never carries the switch.
const bench = process.env.HALVERN_BENCH === '1';

export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  // Development builds of the shell load the page from this exact address.
  server: { port: 1420, strictPort: true },
  define: {
    __BENCH__: JSON.stringify(bench),
  },
  build: {
    outDir: bench ? 'dist-bench' : 'dist',
    emptyOutDir: true,
    // WebKitGTK and chromium preload modules themselves; the polyfill would only weigh on the entry.
    modulePreload: { polyfill: false },
    target: 'es2022',
    // Terser packs the page's scripts tighter than esbuild does, for less to load and parse.
    minify: 'terser',
    terserOptions: { compress: { passes: 2 }, format: { ascii_only: true } },
  },
  // One character above U+00FF makes WebKit keep the whole script as 16-bit text: escaped,
  // the bundle stays ASCII, half the size in the web process's memory and quicker to parse.
  // (The minifier's `ascii_only` keeps it so.)
  esbuild: {
    charset: 'ascii',
  },
  test: {
    environment: 'node',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}'],
    // A loaded machine (CI builds beside the suite) can take several seconds over a test that
    // waits on a few timers; the limit is for a test that hangs, not a measure of speed.
    testTimeout: 20_000,
  },
});
