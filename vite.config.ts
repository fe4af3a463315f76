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
    // The interface's main chunk (about 500 kB, 160 kB gzip) is read from the disk or the local
    // network, never from the internet; the document engine and its fonts load only when needed.
    chunkSizeWarningLimit: 600,
  },
});
