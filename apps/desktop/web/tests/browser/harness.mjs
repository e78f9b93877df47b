// What the browser test scripts share: their options, the loopback server
// over the embedded table, Debian's Chromium, pages that record console
// errors and policy violations, and named checks.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const WAIT = 15000;

/** `--name value` from the command line, else the fallback. */
export function option(args, name, fallback) {
  const at = args.indexOf(name);
  if (at >= 0 && at + 1 < args.length) return args[at + 1];
  if (fallback !== undefined) return fallback;
  throw new Error(`missing ${name}`);
}

/** The asset server with test-only files at the given paths. */
export function startServer(program, overrides) {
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

export function launchBrowser(executablePath) {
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

/** Named checks that run one after another; `finish` exits with the verdict. */
export function checks() {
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
