// What the browser test scripts share: their options, test-only modules
// bundled from the web sources, the loopback server over the embedded
// table, Debian's Chromium, pages that record console errors and policy
// violations, and named checks.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

export const WAIT = 15000;

/** The web folder, whose sources the test-only modules are bundled from. */
export const WEB = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const args = process.argv.slice(2);

/** `--name value` from the command line, else the fallback. */
export function option(name, fallback) {
  const at = args.indexOf(name);
  if (at >= 0 && at + 1 < args.length) return args[at + 1];
  if (fallback !== undefined) return fallback;
  throw new Error(`missing ${name}`);
}

/** One module of the web sources bundled on its own into `outDir`, for a
 *  test page to load; answers the bundle's file. */
export async function bundle(entry, outDir, fileName, plugins = []) {
  await build({
    root: WEB,
    configFile: false,
    logLevel: 'error',
    plugins,
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: { entry, formats: ['es'], fileName: () => fileName }
    }
  });
  return join(outDir, fileName);
}

/** The asset server with test-only files at the given paths. */
function startServer(program, overrides) {
  const child = spawn(program, overrides.flatMap(([path, file]) => ['--override', `${path}=${file}`]), {
    stdio: ['pipe', 'pipe', 'inherit']
  });
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`asset_server ended with ${code}`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      const port = Number(/^port (\d+)$/.exec(line)?.[1]);
      if (!port) reject(new Error(`asset_server said: ${line}`));
      else resolve({ origin: `http://127.0.0.1:${port}`, stop: () => child.stdin.end() });
    });
  });
}

function launchBrowser(executablePath) {
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage']
  });
}

/** A page that records what it logs and which policy violations it raises. */
export async function watchedPage(context) {
  const page = await context.newPage();
  const log = { errors: [], violations: [] };
  page.on('console', (m) => m.type() === 'error' && log.errors.push(m.text()));
  page.on('pageerror', (e) => log.errors.push(String(e)));
  await page.exposeBinding('__reportViolation', (_source, v) => log.violations.push(v));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__reportViolation({ directive: e.effectiveDirective, blocked: e.blockedURI, sample: e.sample })
    );
  });
  return { page, log };
}

export function expect(condition, message) {
  if (!condition) throw new Error(message);
}

/** The page raised no policy violation and logged no error. */
export function expectQuiet(log) {
  expect(log.violations.length === 0, `violations: ${JSON.stringify(log.violations)}`);
  expect(log.errors.length === 0, `errors: ${log.errors.join(' | ')}`);
}

/** Named checks that run one after another; `finish` exits with the verdict. */
function checks() {
  const results = [];
  return {
    async check(name, body) {
      try {
        await body();
        results.push([name, null]);
        console.log(`ok      ${name}`);
      } catch (error) {
        results.push([name, error]);
        console.log(`FAILED  ${name}\n        ${String(error?.stack ?? error).split('\n').join('\n        ')}`);
      }
    },
    finish() {
      const failed = results.filter(([, e]) => e).length;
      console.log(`${results.length - failed} passed, ${failed} failed`);
      process.exit(failed ? 1 : 0);
    }
  };
}

/** A browser test script: `serve(work)` answers the test-only files the
 *  asset server adds, as [path, file] pairs made in the scratch folder
 *  `work`; `body` runs the checks against the server's origin in Chromium.
 *  Server, browser and scratch folder go away before the verdict. */
export async function runBrowserChecks(prefix, serve, body) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  const { check, finish } = checks();
  let server;
  let browser;
  try {
    server = await startServer(option('--server'), await serve(work));
    browser = await launchBrowser(option('--browser', '/usr/bin/chromium'));
    await body({ origin: server.origin, browser, check });
  } finally {
    await browser?.close();
    server?.stop();
    rmSync(work, { recursive: true, force: true });
  }
  finish();
}
