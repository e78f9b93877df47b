import adapter from '@sveltejs/adapter-static';
import { readFileSync } from 'node:fs';

// The CMake build passes its own output folder, so that several build
// trees can share this source folder; a plain `npm run build` writes to
// apps/desktop/build.
const out = process.env.TAMBOA_WEB_OUT ?? '../build';
// A fixed version name keeps two builds of the same sources byte-identical,
// so the script hashes change only when a script does.
const version =
  process.env.TAMBOA_VERSION ?? JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')).version;

/** @type {import('@sveltejs/kit').Config} */
const config = {
  kit: {
    adapter: adapter({ pages: out, assets: out, fallback: 'index.html', strict: true }),
    // Absolute module addresses in every shell: with relative ones a page
    // loaded as "/connect/" would look for its modules under "/connect/_app/"
    // and its router would take "/connect" for the base path.
    paths: { relative: false },
    version: { name: version, pollInterval: 0 },
    prerender: { handleHttpError: 'fail', handleMissingId: 'fail' }
  }
};

export default config;
