import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The interface is built into dist/ at the repository root; the host embeds that folder.
export default defineConfig({
  root: 'ui',
  base: './',
  plugins: [preact()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
});
