// Browser checks of the card page as built, served with the shipped
// policy, against a fake native side that records every call: the pet of
// pet_screen, which changes reload the figures, the saved story PNG's
// size, the embed format's note, the PNG that reaches the clipboard and a
// refusing one. A screenshot of the page is kept with --out, and the
// painted story beside it.
//
//   node tests/browser/card.mjs --server <asset_server> [--browser <chromium>] [--out <png>]
import { writeFileSync } from 'node:fs';
import { WAIT, expect, expectQuiet, option, runBrowserChecks, watchedPage } from './harness.mjs';

function fakeNative() {
  const calls = [];
  window.__calls = calls;
  // A clipboard of our own: headless Chromium's refuses a page that lost
  // focus, which a loaded machine makes happen at random.
  window.__copied = [];
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: {
      async write(items) {
        for (const item of items) {
          for (const type of item.types) {
            const bytes = new Uint8Array(await (await item.getType(type)).arrayBuffer());
            window.__copied.push({ type, signature: String.fromCharCode(...bytes.subarray(1, 4)) });
          }
        }
      }
    }
  });
  const figures = {
    badge: 'night-prowler', line1: 'Noir prowled through 6 hours of agent work.',
    line2: '12 requests crossed her path. All of them got lucky.', look: 'night',
    numbers: { agentHours: 6.5, agentShare: [{ agent: 'codex', percent: 60 }, { agent: 'claude-code', percent: 40 }],
      novels: 20, requests: 12, streakDays: 3, tokens: 2500000 },
    period: 'week', pet: 'noir', publish: false
  };
  window.webkit = {
    messageHandlers: {
      tamboa: {
        postMessage(text) {
          const parsed = JSON.parse(text);
          for (const { id, cmd, args } of Array.isArray(parsed) ? parsed : [parsed]) {
            calls.push({ cmd, args });
            let value = null;
            if (cmd === 'pet_screen') value = { species: 'noir' };
            if (cmd === 'card_numbers') value = { ...figures, look: args.look, period: args.period };
            if (cmd === 'save_card_png') value = `/home/me/.config/TamBoa/cards/tam-boa-${args.format}.png`;
            queueMicrotask(() => window.__tamboa.resolve(id, true, value));
          }
        }
      }
    }
  };
}

// Width and height from the PNG's header in a data URL.
function pngSize(dataUrl) {
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  if (bytes.subarray(1, 4).toString() !== 'PNG') return 'not a PNG';
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

const out = option('--out', '');

await runBrowserChecks('tamboa-card-', async () => [], async ({ origin, browser, check }) => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const made = await watchedPage(context);
  await made.page.addInitScript(fakeNative);
  const calls = () => made.page.evaluate(() => window.__calls.map((c) => ({ ...c })));

  async function card() {
    const { page, log } = made;
    log.errors.length = 0;
    log.violations.length = 0;
    await page.goto(`${origin}/card`);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'card_numbers'), null, { timeout: WAIT });
    await page.locator('.face .line1').filter({ hasText: 'Noir' }).waitFor({ timeout: WAIT });
    return { page, log };
  }

  await check('the pet of pet_screen is chosen and sent with the first figures', async () => {
    const { page, log } = await card();
    const got = await calls();
    expect(JSON.stringify(got.map((c) => c.cmd)) === '["pet_screen","card_numbers"]', `calls: ${JSON.stringify(got)}`);
    const args = got[1].args;
    expect(args.pet === 'noir' && args.period === 'week' && args.look === 'night' && args.lang === 'en' &&
      Number.isInteger(args.offsetSecs), `args: ${JSON.stringify(args)}`);
    const stats = await page.locator('.face .stat .value').allTextContents();
    expect(JSON.stringify(stats) === '["2.5M","6h 30m","12","3 days"]', `stats: ${JSON.stringify(stats)}`);
    expect((await page.locator('.face .badge').textContent()) === 'NIGHT PROWLER', 'badge');
    expect((await page.locator('.face .agents li').count()) === 2, 'agents');
    expect((await page.locator('h1').textContent()) === 'Pet card', 'heading');
    if (out) await page.screenshot({ path: out });
    expectQuiet(log);
  });

  await check('the format repaints without a call; the look and the period reload', async () => {
    const { page, log } = await card();
    await page.locator('[data-format="x"]').click();
    await page.locator('.face.fmt-x').waitFor({ timeout: WAIT });
    expect((await page.locator('.primary').textContent()).trim() === 'Download PNG', 'x button');
    expect((await calls()).length === 2, 'no call for the format');
    await page.locator('[data-look="amber"]').click();
    await page.locator('[data-period="all"]').click();
    await page.waitForFunction(() => window.__calls.length >= 4, null, { timeout: WAIT });
    const got = (await calls()).slice(2).map((c) => `${c.cmd} ${c.args.period} ${c.args.look}`);
    expect(JSON.stringify(got) === '["card_numbers week amber","card_numbers all amber"]', `calls: ${JSON.stringify(got)}`);
    expectQuiet(log);
  });

  await check('saving the story format sends a 2160 x 3840 PNG and notes the path', async () => {
    const { page, log } = await card();
    await page.locator('.primary').click();
    await page.locator('.note').filter({ hasText: 'tam-boa-story.png' }).waitFor({ timeout: WAIT });
    const save = (await calls()).find((c) => c.cmd === 'save_card_png');
    expect(save && save.args.format === 'story', `save: ${JSON.stringify(save?.args.format)}`);
    expect(pngSize(save.args.pngBase64) === '2160x3840', `size: ${pngSize(save.args.pngBase64)}`);
    if (out) writeFileSync(out.replace(/\.png$/, '-story.png'), Buffer.from(save.args.pngBase64.split(',')[1], 'base64'));
    expect((await page.locator('.note').textContent()) ===
      'Saved to the cards folder. /home/me/.config/TamBoa/cards/tam-boa-story.png', 'note');
    expectQuiet(log);
  });

  await check('the embed format only says there is no embed code', async () => {
    const { page, log } = await card();
    await page.locator('[data-format="embed"]').click();
    await page.locator('.primary').click();
    await page.locator('.note').waitFor({ timeout: WAIT });
    expect((await page.locator('.note').textContent()) === 'The card is not published, so there is no embed code.', 'note');
    expect(!(await calls()).some((c) => c.cmd === 'save_card_png'), 'no save');
    expectQuiet(log);
  });

  await check('the image is copied, a clipboard that refuses says why; Post on X sends the post address', async () => {
    const { page, log } = await card();
    await page.locator('.copy').click();
    await page.locator('.note').waitFor({ timeout: WAIT });
    expect((await page.locator('.note').textContent()) === 'Copied the image.', 'copied');
    const copied = await page.evaluate(() => window.__copied);
    expect(JSON.stringify(copied) === '[{"type":"image/png","signature":"PNG"}]', `copied: ${JSON.stringify(copied)}`);
    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', {
        configurable: true,
        value: { write: () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')) }
      });
    });
    await page.locator('.copy').click();
    await page.locator('.note').filter({ hasText: 'denied' }).waitFor({ timeout: WAIT });
    expect((await page.locator('.note').textContent()) === 'Write permission denied.', 'refused');
    await page.locator('.post').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'open_card_post'), null, { timeout: WAIT });
    const post = (await calls()).find((c) => c.cmd === 'open_card_post');
    expect(post.args.url === 'https://x.com/intent/tweet?text=' +
      encodeURIComponent('Noir prowled through 6 hours of agent work.\n12 requests crossed her path. All of them got lucky.\nhttps://tamboa.app'),
      `url: ${post.args.url}`);
    expectQuiet(log);
  });
});
