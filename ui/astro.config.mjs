import { defineConfig } from 'astro/config';
import react from '@astrojs/react';
import tailwindcss from '@tailwindcss/vite';

// React's core gets a chunk of its own, shared by the page script and the renderer,
// and so does the small part of react-dom that both use (portals, flushSync);
// the JSX runtime stays with the page script, its only user.
function reactCore(id) {
  if (/[\\/]node_modules[\\/]react[\\/](index\.js|cjs[\\/]react\.production\.js)/.test(id)) return 'react';
  if (/[\\/]node_modules[\\/]react-dom[\\/](index\.js|cjs[\\/]react-dom\.production\.js)/.test(id)) return 'react';
}

export default defineConfig({
  integrations: [react()],
  build: {
    // The window's policy allows style sheets from the page's origin only.
    inlineStylesheets: 'never',
  },
  vite: {
    plugins: [tailwindcss()],
    build: {
      rollupOptions: {
        output: { manualChunks: reactCore },
      },
    },
  },
});
