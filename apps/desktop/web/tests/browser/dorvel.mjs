// Browser checks of the Dorvel page as built, served with the shipped
// policy, against a fake native side: an init script stands where the
// webview's message handler is, records every call, answers it from a
// table, and sends events the way the native side does.
//
//   node tests/browser/dorvel.mjs --server <asset_server> [--browser <chromium>]
import { WAIT, expect, expectQuiet, runBrowserChecks, watchedPage } from './harness.mjs';

/** Runs in the page before its scripts, with the table of answers and the
 *  mirror flag from the address's "fake" parameter: `answers` maps a
 *  command to {value} or {fail: n, value} (the first n calls fail). */
function fakeNative() {
  const { answers, mirror } = JSON.parse(new URLSearchParams(location.search).get('fake') ?? '{"answers":{}}');
  const calls = [];
  const failed = {};
  window.__calls = calls;
  if (mirror) window.__tamBoaMirror = true;
  window.webkit = {
    messageHandlers: {
      tamboa: {
        postMessage(text) {
          const { id, cmd, args } = JSON.parse(text);
          calls.push({ cmd, args });
          const answer = answers[cmd] ?? { value: null };
          failed[cmd] = (failed[cmd] ?? 0) + 1;
          const ok = !(answer.fail && failed[cmd] <= answer.fail);
          // A microtask, so a faked clock does not hold the replies back.
          queueMicrotask(() => window.__tamboa.resolve(id, ok, ok ? answer.value ?? null : 'Tam Boa isn\u2019t ready yet.'));
        }
      }
    }
  };
}

const BASE_ANSWERS = {
  settings_view: { value: { style: 'attached', dorvel: { petLook: 'pet', attachedWidth: 'compact' }, alerts: { muteShare: false } } },
  pet_screen: { value: { chosen: true, species: 'clay', name: 'Mo' } },
  current_sessions: { value: [] },
  current_cards: { value: [] },
  preview_mode: { value: '' },
  preview_roster: { value: 0 },
  preview_style: { value: '' },
  update_take_announce: { value: false },
  usage_snapshot: { value: [] },
  screen_shared: { value: false },
  'shell:app.getVersion': { value: '0.1.0' }
};

const NOW = () => Math.floor(Date.now() / 1000);

const permission = (id, fields = {}) => ({
  id, agentLabel: 'Codex', title: 'Bash npm test?', detail: 'npm test', index: 1, total: 1, kind: 'permission',
  prompt: '', options: [], safety: false, practice: false, canAnswer: false, ...fields
});

const STATE_CHANGING = [
  'page_ready', 'dorvel_ready', 'dorvel_heartbeat', 'dorvel_page_stopped', 'dorvel_log', 'set_dorvel_bounds',
  'set_hit_rects', 'set_dorvel_typing', 'set_dorvel_open', 'reveal_dorvel', 'decide', 'answer_question',
  'mark_card_painted', 'update_take_announce', 'play_minimal', 'bond_notice', 'open_settings', 'set_dorvel_style',
  'jump_to_session', 'hide_dorvel_for_hour', 'show_dorvel_again', 'quit_app', 'desk_drag'
];

await runBrowserChecks('tamboa-dorvel-', async () => [], async ({ origin, browser, check }) => {
  const windowSize = { viewport: { width: 680, height: 600 } };
  const context = await browser.newContext(windowSize);

  // Pages are slow to make on a busy machine, so the checks share one and
  // load the page afresh in it; a faked clock holds for a whole context,
  // so a check with one gets a context of its own.
  let shared;
  async function freshPage(clock) {
    if (!clock && shared) return shared;
    const made = await watchedPage(clock ? await browser.newContext(windowSize) : context);
    await made.page.addInitScript(fakeNative);
    if (!clock) shared = made;
    return made;
  }

  /** The Dorvel page over the fake native side; waits for the end of the
   *  mount sequence (the card list is its last read). */
  async function dorvel({ answers = {}, mirror = false, clock = false } = {}) {
    const { page, log } = await freshPage(clock);
    log.errors.length = 0;
    log.violations.length = 0;
    if (clock) {
      const start = Date.now();
      await page.clock.install({ time: start });
      await page.clock.pauseAt(start + 1000);
    }
    const fake = JSON.stringify({ answers: { ...BASE_ANSWERS, ...answers }, mirror });
    await page.goto(`${origin}/?fake=${encodeURIComponent(fake)}`);
    const calls = () => page.evaluate(() => window.__calls.map((c) => ({ ...c })));
    const called = (cmd, n = 1) =>
      page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n], { timeout: WAIT });
    const fire = (name, payload) => page.evaluate(([n, p]) => window.__tamboa.emit(n, p), [name, payload]);
    await called(clock ? 'dorvel_ready' : 'current_cards');
    return { page, log, calls, called, fire };
  }

  await check('mounts in order: ready, heartbeat, reveal, previews, sessions, settings, pet, cards', async () => {
    const { page, log, calls } = await dorvel();
    const order = (await calls()).map((c) => c.cmd);
    const first = (cmd) => order.indexOf(cmd);
    const expected = [
      'page_ready', 'dorvel_ready', 'dorvel_heartbeat', 'set_dorvel_bounds', 'reveal_dorvel', 'preview_mode',
      'preview_roster', 'current_sessions', 'preview_style', 'settings_view', 'pet_screen', 'update_take_announce',
      'usage_snapshot', 'current_cards'
    ];
    for (const cmd of expected) expect(first(cmd) >= 0, `${cmd} never sent: ${order.join(' ')}`);
    const seen = expected.map(first);
    expect(seen.every((v, i) => i === 0 || v > seen[i - 1]), `order: ${order.join(' ')}`);
    const all = await calls();
    expect(JSON.stringify(all[first('page_ready')].args) === '{"page":"dorvel"}', 'page_ready args');
    expect(JSON.stringify(all[first('set_dorvel_bounds')].args) === '{"width":680,"height":40,"floating":false}',
      `reveal bounds ${JSON.stringify(all[first('set_dorvel_bounds')].args)}`);
    const openFlag = all.findIndex((c) => c.cmd === 'set_dorvel_open');
    expect(openFlag >= 0 && openFlag < first('reveal_dorvel') && all[openFlag].args.open === false, 'open flag before the reveal');
    await page.locator('main.settled').waitFor({ timeout: WAIT });
    expect((await page.locator('[data-status]').textContent()) === 'All quiet', 'compact text');
    expectQuiet(log);
  });

  await check('sends a heartbeat every second, and keeps asking dorvel_ready until the bridge is up', async () => {
    const { page, calls } = await dorvel({ clock: true, answers: { dorvel_ready: { fail: 60 } } });
    const count = async (cmd) => (await calls()).filter((c) => c.cmd === cmd).length;
    // Fifty quick tries 100 ms apart, then the mount goes on.
    await page.clock.runFor(4950);
    expect((await count('dorvel_ready')) === 50, `ready tries ${await count('dorvel_ready')}`);
    await page.clock.runFor(100);
    expect((await count('reveal_dorvel')) === 1, 'not revealed after fifty failures');
    const beats = await count('dorvel_heartbeat');
    await page.clock.runFor(5000);
    expect((await count('dorvel_heartbeat')) - beats === 5, `heartbeats in 5 s: ${(await count('dorvel_heartbeat')) - beats}`);
    // The pause grows, up to 5 s, until the eleventh retry succeeds.
    await page.clock.runFor(60_000);
    expect((await count('dorvel_ready')) === 61, `ready tries ${await count('dorvel_ready')}`);
    await page.clock.runFor(30_000);
    expect((await count('dorvel_ready')) === 61, 'asked again after success');
    await page.context().close();
  });

  await check('closing the list shrinks the window 600 ms after the close starts, never before', async () => {
    const { page, calls, called, fire } = await dorvel({ clock: true });
    await called('current_cards');
    await fire('sessions', ['a', 'b', 'c'].map((id) => ({ id, agent: 'codex', project: 'p', title: id, prompt: '', state: 'running', detail: '', model: null, updatedAt: NOW(), updatedAtMs: Date.now() })));
    await fire('dorvel-summon');
    await page.clock.runFor(1000);
    await page.locator('main[data-painted="expanded"]').waitFor({ timeout: WAIT });
    const tall = (await calls()).filter((c) => c.cmd === 'set_dorvel_bounds').pop().args;
    expect(tall.width === 680 && tall.height > 200, `expanded bounds ${JSON.stringify(tall)}`);
    const before = (await calls()).length;
    const shrunk = async () => (await calls()).slice(before).some((c) => c.cmd === 'set_dorvel_bounds' && c.args.height === 40);
    await fire('dorvel-pointer', 'outside');
    await page.clock.runFor(599);
    expect(!(await shrunk()), 'the window shrank before the surface did');
    expect((await page.locator('main').getAttribute('data-painted')) === 'compact', 'compact not painted at 280 ms');
    await page.clock.runFor(2);
    expect(await shrunk(), 'the window did not shrink at 600 ms');
    await page.context().close();
  });

  await check('leaving the open list and coming back within 2 s keeps it; staying away 2 s collapses it', async () => {
    const { page, called, fire } = await dorvel({ clock: true });
    await called('current_cards');
    await fire('dorvel-summon');
    await page.clock.runFor(500);
    await page.locator('main[data-view="expanded"]').waitFor({ timeout: WAIT });
    const inside = async () => page.mouse.move(340, 20);
    const outside = async () => page.mouse.move(340, 590);
    await inside();
    await outside();
    await page.clock.runFor(1500);
    await inside();
    await page.clock.runFor(3000);
    expect((await page.locator('main').getAttribute('data-view')) === 'expanded', 'collapsed while the pointer was back');
    await outside();
    await page.clock.runFor(1999);
    expect((await page.locator('main').getAttribute('data-view')) === 'expanded', 'collapsed early');
    await page.clock.runFor(2);
    expect((await page.locator('main').getAttribute('data-view')) === 'compact', 'did not collapse after 2 s');
    await page.context().close();
  });

  await check('a card list opens the page with the card, reports it painted and asks for its size', async () => {
    const { page, log, calls, called, fire } = await dorvel();
    await fire('sessions', [{ id: 's1', agent: 'codex', project: 'atlas', title: 'Paging', prompt: '', state: 'waiting', detail: '', model: 'gpt-5', updatedAt: NOW(), updatedAtMs: Date.now() }]);
    await fire('permissions', [permission('req_1')]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    expect((await page.locator('.alert .ask').textContent()) === 'Run npm test?', 'ask line');
    expect((await page.locator('.alert .who').textContent()) === 'Codex · Paging', `head ${await page.locator('.alert .who').textContent()}`);
    await called('mark_card_painted');
    const all = await calls();
    const painted = all.filter((c) => c.cmd === 'mark_card_painted').map((c) => JSON.stringify(c.args));
    expect(painted.every((p) => p === '{"id":"req_1","choices":["allow","allow_session","deny"]}'), `painted ${painted}`);
    expect(all.some((c) => c.cmd === 'set_dorvel_open' && c.args.open === true), 'open flag');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_dorvel_bounds' && c.args.height > 170 + 32), null, { timeout: WAIT });
    expect(all.some((c) => c.cmd === 'set_dorvel_typing') === false, 'typing flag for an alert');
    expectQuiet(log);
  });

  await check('Allow decides the front card by its id; agent text shows as text; presses and errors are logged', async () => {
    const { page, log, calls, called, fire } = await dorvel();
    await fire('permissions', [permission('req_7', { title: 'Bash <img src=x onerror="window.__ran=1">?' }), permission('req_8')]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    expect((await page.locator('.alert .ask').textContent()) === 'Run <img src=x onerror="window.__ran=1">?', 'ask line as text');
    expect((await page.locator('.alert img').count()) === 0, 'markup was parsed');
    await page.locator('.alert button[data-choice="allow"]').click();
    await called('decide');
    const decide = (await calls()).filter((c) => c.cmd === 'decide');
    expect(decide.length === 1 && JSON.stringify(decide[0].args) === '{"id":"req_7","choice":"allow"}', JSON.stringify(decide));
    expect(await page.evaluate(() => window.__ran === undefined), 'agent text ran');
    const lines = (await calls()).filter((c) => c.cmd === 'dorvel_log').map((c) => c.args.line);
    expect(lines.some((l) => /^pointerdown x=\d+ y=\d+ view=alert target=button\.primary$/.test(l)), `press line: ${lines.join(' | ')}`);
    expect(lines.includes('click view=alert target=button.primary'), 'click line');
    await page.evaluate(() => setTimeout(() => { throw new TypeError('bad: value'); }));
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'dorvel_log' && c.args.line.startsWith('page-error error TypeError bad· value line ')), null, { timeout: WAIT });
    log.errors.length = 0;
  });

  await check('a safety card offers Allow once and no Always allow; a status-only agent only Deny', async () => {
    const { page, calls, fire } = await dorvel();
    await fire('permissions', [permission('req_s', { title: 'Bash rm -rf build?', safety: true, diff: [{ n: 1, op: '+', text: 'x' }] })]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    expect((await page.locator('.alert button[data-choice="allow_session"]').count()) === 0, 'always allow offered');
    expect((await page.locator('.alert button[data-choice="allow"]').textContent()).trim() === 'Allow once', 'allow once');
    expect((await page.locator('.alert .banner').textContent()) === 'On your safety list · deletes files', 'banner');
    expect((await page.locator('.alert .code').count()) === 0, 'diff shown');
    await fire('permissions', [permission('req_g', { agentLabel: 'Gemini CLI' })]);
    await page.locator('.alert[data-card="req_g"]').waitFor({ timeout: WAIT });
    const choices = await page.locator('.alert [data-choice]').evaluateAll((els) => els.map((e) => e.dataset.choice));
    expect(JSON.stringify(choices) === '["deny"]', `choices ${choices}`);
    // The native side hears the same buttons: its shortcuts decide nothing else.
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_g'), null, { timeout: WAIT });
    const painted = (await calls()).filter((c) => c.cmd === 'mark_card_painted').map((c) => JSON.stringify(c.args));
    expect(painted.includes('{"id":"req_s","choices":["allow","deny"]}'), `painted ${painted}`);
    expect(painted.includes('{"id":"req_g","choices":["deny"]}'), `painted ${painted}`);
  });

  await check('Deny with a reason sends the trimmed message', async () => {
    const { page, calls, called, fire } = await dorvel();
    await fire('permissions', [permission('req_p', { title: 'ExitPlanMode', detail: 'ExitPlanMode', plan: '# Plan\n- one **step**\n```\nunclosed' })]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    expect((await page.locator('.alert .plan-box strong').textContent()) === 'step', 'bold run');
    expect((await page.locator('.alert .plan-box pre').textContent()) === 'unclosed', 'code block');
    await page.getByRole('button', { name: 'Give feedback' }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_dorvel_typing' && c.args.typing === true), null, { timeout: WAIT });
    const send = page.getByRole('button', { name: 'Send' });
    expect(await send.isDisabled(), 'Send enabled while empty');
    await page.locator('.alert textarea').fill('   needs a test first  ');
    await send.click();
    await called('decide');
    const decide = (await calls()).filter((c) => c.cmd === 'decide');
    expect(JSON.stringify(decide.map((c) => c.args)) === '[{"id":"req_p","choice":"deny","message":"needs a test first"}]', JSON.stringify(decide));
    expect((await page.locator('.alert textarea').count()) === 0, 'the box stayed open');
  });

  await check('a question card: a digit answers with that option, typing and Enter with the text', async () => {
    const { page, calls, called, fire } = await dorvel();
    const options = [{ label: 'Twenty', description: '' }, { label: 'Fifty (recommended)', description: '' }, { label: 'All', description: '' }];
    await fire('permissions', [permission('req_q', { kind: 'question', title: 'Page size', prompt: 'Which page size?', options, canAnswer: true })]);
    await page.locator('main[data-painted="question"]').waitFor({ timeout: WAIT });
    expect((await page.locator('.question .prompt').textContent()) === 'Which page size?', 'prompt');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_dorvel_typing' && c.args.typing === true), null, { timeout: WAIT });
    await page.keyboard.press('4');
    await page.keyboard.press('2');
    await called('answer_question');
    let answers = (await calls()).filter((c) => c.cmd === 'answer_question');
    expect(JSON.stringify(answers.map((c) => c.args)) === '[{"id":"req_q","text":"Fifty (recommended)"}]', JSON.stringify(answers));
    // In the field a digit is typed, and Enter sends the trimmed text.
    await page.locator('.question input').click();
    await page.keyboard.type(' 2 more ');
    await page.keyboard.press('Enter');
    await called('answer_question', 2);
    answers = (await calls()).filter((c) => c.cmd === 'answer_question');
    expect(JSON.stringify(answers[1].args) === '{"id":"req_q","text":"2 more"}', JSON.stringify(answers[1].args));
  });

  await check('two questions send one answer with both lines', async () => {
    const { page, calls, called, fire } = await dorvel();
    const questions = [
      { prompt: 'Which size?', options: [{ label: 'Small (Recommended)', description: '' }, { label: 'Large', description: '' }] },
      { prompt: 'Which colour?', options: [{ label: 'Red', description: '' }, { label: 'Blue', description: '' }] }
    ];
    await fire('permissions', [permission('req_m', { kind: 'question', title: 'Two', questions, canAnswer: true })]);
    await page.locator('main[data-painted="question"]').waitFor({ timeout: WAIT });
    await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.locator('.question .prompt', { hasText: 'Which colour?' }).waitFor({ timeout: WAIT });
    await page.keyboard.press('2');
    await page.keyboard.press('Enter');
    await called('answer_question');
    const answers = (await calls()).filter((c) => c.cmd === 'answer_question');
    expect(JSON.stringify(answers.map((c) => c.args)) === '[{"id":"req_m","text":"Small\\nBlue","answers":["Small","Blue"]}]', JSON.stringify(answers));
  });

  await check('a mirror shows the same sessions and cards and sends nothing that changes state', async () => {
    const { page, log, calls, fire } = await dorvel({ mirror: true });
    await fire('sessions', [
      { id: 'a', agent: 'claude', project: 'p', title: 't', prompt: '', state: 'running', detail: 'npm test', model: null, updatedAt: NOW(), updatedAtMs: Date.now() },
      { id: 'b', agent: 'codex', project: 'p', title: 't', prompt: '', state: 'running', detail: '', model: null, updatedAt: NOW(), updatedAtMs: Date.now() }
    ]);
    await page.locator('[data-status]', { hasText: '2 agents working' }).waitFor({ timeout: WAIT });
    await fire('permissions', [permission('req_m1')]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    await page.locator('.alert button[data-choice="allow"]').click();
    await page.locator('.alert button[data-choice="deny"]').click();
    await page.evaluate(() => window.dispatchEvent(new ErrorEvent('error', { message: 'x', error: new Error('x') })));
    await page.waitForTimeout(300);
    const sent = (await calls()).map((c) => c.cmd).filter((cmd) => STATE_CHANGING.includes(cmd));
    expect(sent.length === 0, `a mirror sent ${[...new Set(sent)].join(', ')}`);
    expectQuiet(log);
  });

  await check('a card collapsed while it is still opening ends on the compact face', async () => {
    const { page, fire, calls } = await dorvel();
    await fire('permissions', [permission('req_q1')]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    await fire('dorvel-pointer', 'esc');
    await page.locator('main[data-painted="compact"]').waitFor({ timeout: WAIT });
    // The next card starts to open; the collapse lands before it is painted.
    await page.evaluate(async (card) => {
      window.__tamboa.emit('permissions', [card]);
      await new Promise((r) => setTimeout(r, 0));
      window.__tamboa.emit('dorvel-pointer', 'esc');
    }, permission('req_q2'));
    await page.locator('main[data-view="compact"]').waitFor({ timeout: WAIT });
    await page.waitForTimeout(700);
    const painted = await page.locator('main').getAttribute('data-painted');
    expect(painted === 'compact', `painted ${painted} under the compact view ${JSON.stringify((await calls()).filter((c) => c.cmd === 'dorvel_log').map((c) => c.args.line))}`);
  });

  await check('collapsing sets the card aside; a new card shows at once; the menu makes the whole window take the pointer', async () => {
    const { page, calls, fire } = await dorvel();
    await fire('permissions', [permission('req_a')]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    await fire('dorvel-pointer', 'esc');
    await page.locator('main[data-view="compact"]').waitFor({ timeout: WAIT });
    expect((await calls()).some((c) => c.cmd === 'dorvel_log' && c.args.line === 'collapse from=alert'), 'collapse line');
    await fire('permissions', [permission('req_b')]);
    await page.locator('main[data-view="alert"]').waitFor({ timeout: WAIT });
    await fire('dorvel-pointer', 'esc');
    await page.locator('main[data-painted="compact"]').waitFor({ timeout: WAIT });
    await page.waitForTimeout(700);
    const before = (await calls()).length;
    await fire('dorvel-pointer', 'secondary');
    await page.waitForFunction((n) => window.__calls.slice(n).some((c) => c.cmd === 'set_hit_rects' && c.args.rects.length === 0), before, { timeout: WAIT });
    const bounds = (await calls()).slice(before).filter((c) => c.cmd === 'set_dorvel_bounds').map((c) => c.args);
    expect(bounds.some((b) => b.width === 680 && b.height === 260 + 32), `menu bounds ${JSON.stringify(bounds)}`);
  });
});
