// Browser tests of the built pages: Debian's Chromium (through
// playwright-core, which never downloads a browser) against the loopback
// server that answers every request from the embedded table with the
// shipped policy.
//
//   node tests/browser/run.mjs --server <asset_server> --site <built site>
//                              [--browser <chromium>]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { WAIT, WEB, bundle, expect, expectQuiet, option, runBrowserChecks, watchedPage } from './harness.mjs';
import { callsIn } from './native-fake.mjs';

const site = option('--site');

// A test-only copy of the settings shell whose inline script differs by one
// byte: a blank inside the script becomes a tab, which changes nothing the
// script does, only its hash.
function tamperedSettings(work) {
  const html = readFileSync(join(site, 'settings.html'), 'utf8');
  const open = html.indexOf('<script>') + '<script>'.length;
  const blank = html.indexOf(' ', html.indexOf('const element', open));
  if (open < 8 || blank < 0) throw new Error('settings.html has no bootstrap script');
  const file = join(work, 'settings-tampered.html');
  writeFileSync(file, html.slice(0, blank) + '\t' + html.slice(blank + 1));
  return file;
}

// The Dorvel, settings, sounds, connect, onboarding and card pages are no
// placeholders: the Dorvel surface carries the product name, the settings
// page its navigation label, the others their headings.
const routes = [
  ['/', 'dorvel', 'Tam Boa', (main) => main.locator('.dorvel-surface').getAttribute('aria-label')],
  ['/connect', 'connect', 'Connect', (main) => main.locator('h1').textContent()],
  ['/connect/', 'connect', 'Connect', (main) => main.locator('h1').textContent()],
  ['/settings', 'settings', 'Settings', (main) => main.locator('.nav-label').textContent()],
  ['/onboard', 'onboard', 'Pick your dorvel buddy', (main) => main.locator('h1').textContent()],
  ['/sounds', 'sounds', 'How the pets sound', (main) => main.locator('h1').textContent()],
  ['/card', 'card', 'Pet card', (main) => main.locator('h1').textContent()]
];

const serve = async (work) => [
  ['/settings-tampered', tamperedSettings(work)],
  // The text runtime on its own, so a test can call setLanguage inside a
  // page whose own bundle does not export it.
  ['/test/i18n.js', await bundle(join(WEB, 'src/lib/i18n/i18n.ts'), join(work, 'i18n'), 'i18n.js')]
];

await runBrowserChecks('tamboa-browser-', serve, async ({ origin, browser, check }) => {
  const context = await browser.newContext();

  // One page goes through every route, as a window reloads its page.
  const { page: routePage, log: routeLog } = await watchedPage(context);
  for (const [path, id, words, read = (main) => main.textContent()] of routes) {
    await check(`${path} shows its placeholder under the served policy`, async () => {
      routeLog.errors.length = 0;
      routeLog.violations.length = 0;
      const response = await routePage.goto(origin + path);
      const policy = response.headers()['content-security-policy'] ?? '';
      expect(/script-src 'self'( 'sha256-[A-Za-z0-9+/=]{44}')+(;|$)/.test(policy), `policy: ${policy}`);
      const main = routePage.locator(`main[data-page="${id}"]`);
      await main.waitFor({ timeout: WAIT });
      expect((await read(main)) === words, `text: ${await read(main)}`);
      expectQuiet(routeLog);
    });
  }
  await routePage.close();

  await check('a shell whose bootstrap changed by one byte is refused', async () => {
    const { page, log } = await watchedPage(context);
    const response = await page.goto(origin + '/settings-tampered');
    expect(response.headers()['content-security-policy'], 'served without a policy');
    await page.waitForFunction(() => true);
    const deadline = Date.now() + WAIT;
    while (log.violations.length === 0 && Date.now() < deadline) await page.waitForTimeout(50);
    expect(
      log.violations.some((v) => v.directive === 'script-src-elem' && v.blocked === 'inline'),
      `violations: ${JSON.stringify(log.violations)}`
    );
    // The runtime never started, so nothing was rendered.
    expect((await page.locator('main').count()) === 0, 'the page rendered');
    expect((await page.locator('body > div').innerHTML()).trim().startsWith('<script>'), 'the shell changed');
    await page.close();
  });

  await check('an unknown route shows the error page', async () => {
    const { page, log } = await watchedPage(context);
    await page.goto(origin + '/no/such/page');
    await page.locator('h1').waitFor({ timeout: WAIT });
    expect((await page.locator('h1').textContent()) === '404', 'heading');
    expect((await page.locator('p').textContent()) === 'Not Found', 'message');
    expect(log.violations.length === 0, `violations: ${JSON.stringify(log.violations)}`);
    // The error hook writes the error itself to the console, and only that.
    expect(log.errors.length > 0 && log.errors.every((e) => e.includes('Not found: /no/such/page')),
      `errors: ${log.errors.join(' | ')}`);
    await page.close();
  });

  await check("setLanguage('ar') in one page sets dir=rtl in another page of the origin", async () => {
    const { page: settings } = await watchedPage(context);
    const { page: card } = await watchedPage(context);
    await card.goto(origin + '/card');
    await settings.goto(origin + '/settings');
    await card.locator('main[data-page="card"]').waitFor({ timeout: WAIT });
    await settings.locator('main[data-page="settings"]').waitFor({ timeout: WAIT });
    expect((await card.getAttribute('html', 'dir')) === 'ltr', 'card starts left to right');
    await settings.evaluate(async () => (await import('/test/i18n.js')).setLanguage('ar'));
    expect((await settings.getAttribute('html', 'dir')) === 'rtl', 'the page that chose');
    await card.waitForFunction(() => document.documentElement.dir === 'rtl', null, { timeout: WAIT });
    expect((await card.getAttribute('html', 'lang')) === 'ar', 'lang of the other page');
    await settings.evaluate(async () => (await import('/test/i18n.js')).setLanguage('de'));
    await card.waitForFunction(() => document.documentElement.dir === 'ltr', null, { timeout: WAIT });
    await settings.evaluate(() => localStorage.removeItem('tamboa.lang'));
    await settings.close();
    await card.close();
  });

  await check('the language choice reaches a window that gets no storage event through the native relay', async () => {
    // Two contexts share no storage, as WebKitGTK windows raise no storage
    // events for each other; the fake native side relays the event.
    const contexts = [await browser.newContext(), await browser.newContext()];
    const pages = [];
    for (const c of contexts) {
      const { page } = await watchedPage(c);
      pages.push(page);
    }
    const [chooser, other] = pages;
    await chooser.exposeBinding('__nativePost', async (_source, text) => {
      for (const { id, cmd, args } of callsIn(text)) {
        if (cmd === 'shell:event.emit') {
          await other.evaluate(([name, payload]) => window.__tamboa.emit(name, payload), [args.event, args.payload]);
        }
        await chooser.evaluate((reply) => window.__tamboa.resolve(reply, true, null), id);
      }
    });
    await chooser.addInitScript(() => {
      window.webkit = { messageHandlers: { tamboa: { postMessage: (text) => window.__nativePost(text) } } };
    });
    await other.goto(origin + '/');
    await chooser.goto(origin + '/settings');
    await other.locator('main[data-page="dorvel"]').waitFor({ timeout: WAIT });
    await chooser.locator('main[data-page="settings"]').waitFor({ timeout: WAIT });
    await chooser.evaluate(async () => (await import('/test/i18n.js')).setLanguage('ar'));
    await other.waitForFunction(() => document.documentElement.dir === 'rtl', null, { timeout: WAIT });
    for (const c of contexts) await c.close();
  });
});
