// Browser checks of the sounds page as built, served with the shipped
// policy, against a fake native side that records every call and answers
// play_minimal from the address's "fake" parameter.
//
//   node tests/browser/sounds.mjs --server <asset_server> [--browser <chromium>]
import { WAIT, expect, expectQuiet, runBrowserChecks, watchedPage } from './harness.mjs';

function fakeNative() {
  const { fail } = JSON.parse(new URLSearchParams(location.search).get('fake') ?? '{}');
  const calls = [];
  window.__calls = calls;
  window.webkit = {
    messageHandlers: {
      tamboa: {
        postMessage(text) {
          const parsed = JSON.parse(text);
          for (const { id, cmd, args } of Array.isArray(parsed) ? parsed : [parsed]) {
            calls.push({ cmd, args });
            const ok = !(cmd === 'play_minimal' && fail);
            queueMicrotask(() => window.__tamboa.resolve(id, ok, ok ? null : fail));
          }
        }
      }
    }
  };
}

const PACKS = [
  ['Minimal', 'Soft pitched clicks with their own rhythm per state.', 'Default', 'rgb(48, 209, 88)', true],
  ['Glass', 'The Glass files are in the repo. Play on this page uses Minimal.', 'Ships as wav', 'rgb(175, 173, 168)', false],
  ['Wood', 'Not rendered in this build.', 'Later', 'rgb(143, 141, 137)', false],
  ['Paws', 'Not rendered in this build.', 'Later', 'rgb(255, 196, 107)', false]
];

const CUES = [
  ['needs-you', 'Needs you', 'Permission request', 'Two notes going up.', true],
  ['question', 'Has a question', 'Agent asks you something', 'Three light notes rising.', true],
  ['done', 'Done', 'Task finished', 'A short landing phrase.', true],
  ['allowed', 'Allowed', 'You approved', 'One tiny click.', true],
  ['denied', 'Denied', 'You said no', 'Two notes stepping down.', true],
  ['error', 'Something broke', 'Agent error', 'Two low taps.', true],
  ['started', 'Started', 'Agent picks up a task', 'Off by default when events are wired.', false],
  ['usage-limit', 'Usage limit near', '90% of a plan limit', 'Two even pulses.', true],
  ['offline', 'Agent went quiet', 'Hook or agent unreachable', 'A soft descending pair.', true]
];

const FOOTNOTE = 'Glass ships as wav and is not the play button. Wood and Paws are not rendered. Volume follows Windows.';

await runBrowserChecks('tamboa-sounds-', async () => [], async ({ origin, browser, check }) => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  const made = await watchedPage(context);
  await made.page.addInitScript(fakeNative);

  async function sounds(fake = {}) {
    const { page, log } = made;
    log.errors.length = 0;
    log.violations.length = 0;
    await page.goto(`${origin}/sounds?fake=${encodeURIComponent(JSON.stringify(fake))}`);
    await page.locator('main[data-page="sounds"] .cue').nth(8).waitFor({ timeout: WAIT });
    const calls = () => page.evaluate(() => window.__calls.map((c) => ({ ...c })));
    const status = () => page.locator('.status').textContent();
    return { page, log, calls, status };
  }

  await check('the packs, the cues and their switches as the page lists them', async () => {
    const { page, log, status } = await sounds();
    expect((await page.locator('h1').textContent()) === 'How the pets sound', 'title');
    const packs = await page.locator('[role="group"][aria-label="Sound pack"] .pack').evaluateAll((cards) =>
      cards.map((c) => [
        c.querySelector('strong').textContent, c.querySelector('.note').textContent, c.querySelector('.tag').textContent,
        getComputedStyle(c.querySelector('.tag')).color, c.classList.contains('selected')
      ]));
    expect(JSON.stringify(packs) === JSON.stringify(PACKS), `packs: ${JSON.stringify(packs)}`);
    const cues = await page.locator('.cue').evaluateAll((cards) =>
      cards.map((c) => {
        const play = c.querySelector('button.play');
        const toggle = c.querySelector('button.switch');
        return {
          file: c.querySelector('.file').textContent,
          play: play.getAttribute('aria-label'),
          title: c.querySelector('.cue-name').textContent,
          when: c.querySelector('.cue-title .note').textContent,
          about: c.querySelector(':scope > p').textContent,
          toggle: toggle.getAttribute('aria-label'),
          on: toggle.getAttribute('aria-pressed'),
          opacity: getComputedStyle(c).opacity,
          bars: c.querySelectorAll('.bars span').length
        };
      }));
    const expected = CUES.map(([file, name, when, about, on]) => ({
      file: `${file}.wav`, play: `Play ${name}`, title: name, when, about, toggle: `${name} sound`, on: String(on),
      opacity: on ? '1' : '0.55', bars: 5
    }));
    expect(JSON.stringify(cues) === JSON.stringify(expected), `cues: ${JSON.stringify(cues, null, 1)}`);
    expect((await status()) === `Press play. Nothing plays by itself. ${FOOTNOTE}`, `status: ${await status()}`);
    // Nothing is read on load: no settings command, no sound.
    expect((await made.page.evaluate(() => window.__calls.length)) === 0, 'a call on load');
    expectQuiet(log);
  });

  await check('a click on a cue calls play_minimal with the minimal pack and no volume', async () => {
    const { page, log, calls, status } = await sounds();
    await page.getByRole('button', { name: 'Play Done', exact: true }).click();
    await page.waitForFunction(() => window.__calls.length >= 1, null, { timeout: WAIT });
    const got = await calls();
    expect(JSON.stringify(got) === JSON.stringify([{ cmd: 'play_minimal', args: { name: 'done', pack: 'minimal' } }]),
      `calls: ${JSON.stringify(got)}`);
    expect((await status()) === `Playing the Minimal file. ${FOOTNOTE}`, `status: ${await status()}`);
    expectQuiet(log);
  });

  await check('a switched-off cue calls nothing until its switch is on', async () => {
    const { page, log, calls, status } = await sounds();
    await page.getByRole('button', { name: 'Play Started', exact: true }).click();
    await page.getByRole('button', { name: 'Play Allowed', exact: true }).click();
    await page.waitForFunction(() => window.__calls.length >= 1, null, { timeout: WAIT });
    let got = await calls();
    expect(JSON.stringify(got.map((c) => c.args.name)) === '["allowed"]', `calls: ${JSON.stringify(got)}`);
    await page.getByRole('button', { name: 'Allowed sound', exact: true }).click();
    await page.getByRole('button', { name: 'Play Allowed', exact: true }).click();
    expect((await status()) === `That sound is off on this page. Turn it on to hear the file. ${FOOTNOTE}`,
      `status: ${await status()}`);
    await page.getByRole('button', { name: 'Started sound', exact: true }).click();
    expect((await page.locator('[data-cue="started"] .switch').getAttribute('aria-pressed')) === 'true', 'switch on');
    await page.getByRole('button', { name: 'Play Started', exact: true }).click();
    await page.waitForFunction(() => window.__calls.length >= 2, null, { timeout: WAIT });
    got = await calls();
    expect(JSON.stringify(got.map((c) => c.args.name)) === '["allowed","started"]', `calls: ${JSON.stringify(got)}`);
    // A reload starts every switch afresh.
    await sounds();
    const states = await page.locator('.switch').evaluateAll((s) => s.map((b) => b.getAttribute('aria-pressed')));
    expect(states.join() === 'true,true,true,true,true,true,false,true,true', `after reload: ${states}`);
    expectQuiet(log);
  });

  await check('a failing command shows its text before the footnote', async () => {
    const { page, log, status } = await sounds({ fail: "That sound isn't available." });
    await page.getByRole('button', { name: 'Play Agent went quiet', exact: true }).click();
    await page.waitForFunction(() => document.querySelector('.status').textContent.startsWith('That'), null, { timeout: WAIT });
    expect((await status()) === `That sound isn't available. ${FOOTNOTE}`, `status: ${await status()}`);
    expectQuiet(log);
  });
});
