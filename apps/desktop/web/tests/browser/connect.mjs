// Browser checks of the connect page as built, served with the shipped
// policy, against a fake native side in the test process.
//
//   node tests/browser/connect.mjs --server <asset_server> [--browser <chromium>]
import { WAIT, expect, expectQuiet, runBrowserChecks } from './harness.mjs';
import { fakedPage, refusal } from './native-fake.mjs';

const row = (id, name, kind = 'user', note = '') => ({ id, name, support: 'dorvel', note, kind });
const preview = (diff, more = {}) => ({
  settingsPath: '/home/ann/x', backupPath: '/home/ann/x.bak', diff, diffHash: 'h1', warnings: [], blocked: false, ...more
});
const CHANGES = '--- /home/ann/.codex/hooks.json\n+++ /home/ann/.codex/hooks.json\n+{"hooks":{}}\n';
const NOT_READY_DE = { key: 'err.notReady', message: 'Tam Boa ist noch nicht bereit.' };

function catalogue() {
  return {
    bridge_notice: () => null,
    connect_catalog: () => [
      row('claude', 'Claude Code', 'claude'),
      row('codex', 'Codex', 'user', 'CLI and IDE.'),
      row('cursor', 'Cursor'),
      row('gemini', 'Gemini CLI')
    ],
    claude_preview: () => preview('No changes.\n'),
    user_hook_preview: ({ agent }) => {
      if (agent === 'codex') return preview('No changes.\n\n' + CHANGES, { diffHash: 'hx' });
      if (agent === 'cursor') return preview('', { blocked: true, blockedReason: 'not ours' });
      return preview(CHANGES, { warnings: ['left a foreign hook'] });
    },
    user_hook_apply: () => 'Connected.',
    claude_apply: () => 'Connected.',
    user_hook_restore: () => 'Disconnected.'
  };
}

await runBrowserChecks('tamboa-connect-', async () => [], async ({ origin, browser, check }) => {
  const viewport = { viewport: { width: 560, height: 780 } };

  async function connectPage(handlers, { clock = false } = {}) {
    const context = await browser.newContext(viewport);
    const fake = await fakedPage(context, handlers);
    if (clock) {
      const start = Date.now();
      await fake.page.clock.install({ time: start });
      await fake.page.clock.pauseAt(start + 1000);
    }
    await fake.page.goto(`${origin}/connect`);
    await fake.page.locator('main[data-page="connect"]').waitFor({ timeout: WAIT });
    fake.entry = (id) => fake.page.locator(`section.entry[data-agent="${id}"]`);
    fake.close = () => context.close();
    return fake;
  }

  /** What a person reads of each entry: heading, lines, buttons. */
  async function shown(page) {
    return page.locator('section.entry').evaluateAll((sections) =>
      sections.map((s) => ({
        heading: s.querySelector('h2').textContent,
        lines: [...s.querySelectorAll('p')].map((p) => `${p.className.split(' ').find((c) => c === 'warning' || c === 'success') ?? 'plain'}: ${p.textContent}`),
        buttons: [...s.querySelectorAll('button')].map((b) => `${b.getAttribute('aria-label')}${b.disabled ? ' (off)' : ''}`)
      })));
  }

  await check('each entry shows its state: connected, connectable, blocked, left alone; with the notice', async () => {
    const fake = await connectPage({ ...catalogue(), bridge_notice: () => 'Tam Boa moved to a new port.' });
    await fake.called('user_hook_preview', 3);
    await fake.page.locator('section.entry[data-agent="gemini"] .left-alone').waitFor({ timeout: WAIT });
    const got = await shown(fake.page);
    const want = [
      { heading: 'Claude Codedorvel', lines: [], buttons: ['Disconnect Claude Code', 'Connected Claude Code (off)'] },
      // "No changes." for one file and a "+++ " section for another: there is still something to write.
      { heading: 'Codexdorvel', lines: ['plain: CLI and IDE.'], buttons: ['Disconnect Codex', 'Connect Codex'] },
      { heading: 'Cursordorvel', lines: ["warning: This one can't be connected from here."], buttons: ['Disconnect Cursor', 'Connect Cursor (off)'] },
      { heading: 'Gemini CLIdorvel', lines: ['warning: The rest of this setup was left alone.'], buttons: ['Disconnect Gemini CLI', 'Connect Gemini CLI'] }
    ];
    expect(JSON.stringify(got) === JSON.stringify(want), `entries: ${JSON.stringify(got, null, 1)}`);
    const page = fake.page;
    expect((await page.locator('h1').textContent()) === 'Connect', 'heading');
    expect((await page.locator('main > p').first().textContent()) ===
      "Nothing is written until you confirm. A backup is taken first. Only this app's own entries are added. Disconnect takes Tam Boa's hooks out.", 'lead');
    expect((await page.locator('.notice').textContent()) === 'Tam Boa moved to a new port.', 'notice');
    const style = await page.evaluate(() => {
      const css = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
      return [css('.notice', 'color'), css('.chip', 'backgroundColor'), css('button.primary', 'backgroundColor'),
        css('button.primary:disabled', 'opacity'), css('main', 'backgroundColor'), css('h1', 'fontSize')];
    });
    expect(JSON.stringify(style) === JSON.stringify(['rgb(255, 159, 10)', 'rgb(42, 42, 42)', 'rgb(48, 209, 88)', '0.45', 'rgb(11, 11, 11)', '22px']),
      `styles ${JSON.stringify(style)}`);
    expect(JSON.stringify(fake.named('page_ready').map((c) => c.args)) === '[{"page":"connect"}]', 'page_ready');
    expectQuiet(fake.log);
    await fake.close();
  });

  await check('a preview that is not ready is asked 20 times 500 ms apart, in any language, then shows', async () => {
    let claudeTries = 0;
    const fake = await connectPage({
      ...catalogue(),
      connect_catalog: () => [row('claude', 'Claude Code', 'claude'), row('codex', 'Codex')],
      claude_preview: () => {
        if (++claudeTries < 20) throw refusal(NOT_READY_DE);
        return preview(CHANGES, { diffHash: 'hc' });
      },
      user_hook_preview: () => {
        throw refusal(NOT_READY_DE);
      }
    }, { clock: true });
    await fake.called('claude_preview', 1);
    await fake.page.locator('section.entry[data-agent="claude"] .entry-error').waitFor({ timeout: WAIT });
    expect((await fake.entry('claude').locator('.entry-error').textContent()) === 'Tam Boa ist noch nicht bereit.', 'the refusal shows meanwhile');
    for (let n = 2; n <= 20; n += 1) {
      await fake.page.clock.runFor(500);
      await fake.called('claude_preview', n);
      await fake.called('user_hook_preview', n);
    }
    await fake.page.clock.runFor(5000);
    const at = (cmd) => fake.named(cmd).map((c) => c.at);
    const gaps = (list) => list.slice(1).map((t, i) => t - list[i]);
    expect(at('claude_preview').length === 20 && gaps(at('claude_preview')).every((g) => g === 500), `claude ${gaps(at('claude_preview'))}`);
    expect(at('user_hook_preview').length === 20 && gaps(at('user_hook_preview')).every((g) => g === 500), `codex ${gaps(at('user_hook_preview'))}`);
    await fake.entry('claude').getByRole('button', { name: 'Connect Claude Code', exact: true }).waitFor({ timeout: WAIT });
    expect(await fake.entry('claude').getByRole('button', { name: 'Connect Claude Code', exact: true }).isEnabled(), 'claude connectable');
    expect((await fake.entry('claude').locator('.entry-error').count()) === 0, 'the refusal is gone');
    expect((await fake.entry('codex').locator('.entry-error').textContent()) === 'Tam Boa ist noch nicht bereit.', 'codex gave up');
    expect(await fake.entry('codex').getByRole('button', { name: 'Connect Codex', exact: true }).isDisabled(), 'codex not connectable');
    await fake.close();
  });

  await check('an error naming an agent file shows the general text; a failed catalogue leaves no entries', async () => {
    const fake = await connectPage({
      ...catalogue(),
      connect_catalog: () => [row('codex', 'Codex')],
      user_hook_preview: () => {
        throw refusal('cannot read C:\\Users\\ann\\.codex\\hooks.json');
      }
    });
    await fake.entry('codex').locator('.entry-error').waitFor({ timeout: WAIT });
    expect((await fake.entry('codex').locator('.entry-error').textContent()) === 'Something went wrong. Nothing else was changed.', 'filtered');
    fake.handlers.connect_catalog = () => {
      throw refusal('The background task stopped.');
    };
    await fake.fire('refresh-preview');
    await fake.page.locator('.page-error').waitFor({ timeout: WAIT });
    expect((await fake.page.locator('.page-error').textContent()) === 'The background task stopped.', 'page error');
    expect((await fake.page.locator('section.entry').count()) === 0, 'entries left');
    await fake.close();
  });

  await check('Connect applies the preview it showed and stays off; a stale digest previews again', async () => {
    let codexPreviews = 0;
    const fake = await connectPage({
      ...catalogue(),
      user_hook_preview: ({ agent }) => {
        if (agent === 'codex') return preview(CHANGES, { diffHash: `hx${++codexPreviews}` });
        return catalogue().user_hook_preview({ agent });
      },
      user_hook_apply: ({ diffHash }) => {
        if (diffHash === 'hx1') throw refusal({ key: 'err.previewChanged', message: 'That could not be saved. Try again.' });
        return 'Connected.';
      }
    });
    const codex = fake.entry('codex').getByRole('button', { name: 'Connect Codex', exact: true });
    await codex.waitFor({ timeout: WAIT });
    await fake.page.waitForFunction(() => !document.querySelector('section.entry[data-agent="codex"] button.primary').disabled, null, { timeout: WAIT });
    await codex.click();
    await fake.called('user_hook_preview', 4);
    await fake.page.waitForFunction(() => !document.querySelector('section.entry[data-agent="codex"] button.primary').disabled, null, { timeout: WAIT });
    expect((await fake.entry('codex').locator('p.warning').count()) === 0, 'no save failure shown');
    await codex.click();
    await fake.entry('codex').locator('.result').waitFor({ timeout: WAIT });
    const applies = fake.named('user_hook_apply').map((c) => JSON.stringify(c.args));
    expect(JSON.stringify(applies) === JSON.stringify(['{"agent":"codex","diffHash":"hx1"}', '{"agent":"codex","diffHash":"hx2"}']), `applies ${applies}`);
    expect((await fake.entry('codex').locator('.result').textContent()) === 'Connected', 'result');
    expect((await fake.page.evaluate(() => getComputedStyle(document.querySelector('.result')).color)) === 'rgb(48, 209, 88)', 'success style');
    expect(await codex.isDisabled(), 'still off after connecting');
    expect((await codex.textContent()) === 'Connect', 'label stays Connect');
    expectQuiet(fake.log);
    await fake.close();
  });

  await check('Disconnect restores Claude Code through user_hook_restore and shows the fresh preview', async () => {
    const fake = await connectPage(catalogue());
    await fake.entry('claude').getByRole('button', { name: 'Connected Claude Code', exact: true }).waitFor({ timeout: WAIT });
    fake.handlers.claude_preview = () => preview(CHANGES, { diffHash: 'hc2' });
    await fake.entry('claude').getByRole('button', { name: 'Disconnect Claude Code', exact: true }).click();
    await fake.entry('claude').locator('.result').waitFor({ timeout: WAIT });
    expect(JSON.stringify(fake.named('user_hook_restore').map((c) => c.args)) === '[{"agent":"claude"}]', 'restore args');
    expect(fake.named('claude_preview').length === 2, 'previewed again');
    expect((await fake.entry('claude').locator('.result').textContent()) === 'Disconnected', 'result');
    await fake.entry('claude').getByRole('button', { name: 'Connect Claude Code', exact: true }).click();
    await fake.called('claude_apply');
    expect(JSON.stringify(fake.named('claude_apply').map((c) => c.args)) === '[{"diffHash":"hc2"}]', 'apply args');
    await fake.close();
  });

  await check('Cancel dismisses at once, even while previews load; refresh-preview loads everything again', async () => {
    const fake = await connectPage({ ...catalogue(), user_hook_preview: () => new Promise(() => {}) });
    await fake.page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await fake.called('dismiss_connect');
    fake.handlers.user_hook_preview = catalogue().user_hook_preview;
    await fake.fire('refresh-preview');
    await fake.called('connect_catalog', 2);
    await fake.page.locator('section.entry[data-agent="gemini"] .left-alone').waitFor({ timeout: WAIT });
    await fake.close();
  });
});
