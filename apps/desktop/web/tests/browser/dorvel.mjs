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
  const shownNow = () => {
    const surface = document.querySelector('.dorvel-surface');
    const face = document.querySelector('.face');
    return {
      painted: document.querySelector('main')?.dataset.painted ?? '',
      growing: surface ? surface.getAnimations().some((a) => a.playState === 'running') : null,
      fading: face ? face.getAnimations().some((a) => a.playState === 'running') : null,
      faceOpacity: face ? getComputedStyle(face).opacity : ''
    };
  };
  window.__calls = calls;
  if (mirror) window.__tamBoaMirror = true;
  window.webkit = {
    messageHandlers: {
      tamboa: {
        postMessage(text) {
          // The calls of one turn come as one list, as to the native side.
          const parsed = JSON.parse(text);
          for (const { id, cmd, args } of Array.isArray(parsed) ? parsed : [parsed]) {
            // What a person could see when the card was reported painted.
            const seen = cmd === 'mark_card_painted' ? shownNow() : undefined;
            calls.push(seen ? { cmd, args, seen } : { cmd, args });
            const answer = answers[cmd] ?? { value: null };
            failed[cmd] = (failed[cmd] ?? 0) + 1;
            const ok = !(answer.fail && failed[cmd] <= answer.fail);
            // A microtask, so a faked clock does not hold the replies back.
            queueMicrotask(() => window.__tamboa.resolve(id, ok, ok ? answer.value ?? null : 'Tam Boa isn\u2019t ready yet.'));
          }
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
    // A card counts as painted once its face has shown, not before.
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_s'), null, { timeout: WAIT });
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

  await check('the jump sends the row with its session id and shows the answer; a failure reads "No window to jump to"', async () => {
    const { page, calls, fire } = await dorvel({ answers: { jump_to_session: { fail: 1, value: 'Jumped to tmux' } } });
    await fire('sessions', [{ id: 's1', agent: 'codex', project: 'atlas', title: 'Paging', prompt: '', state: 'done', detail: '', model: null, updatedAt: NOW(), updatedAtMs: Date.now() }]);
    const button = page.locator('button.jump');
    await button.waitFor({ timeout: WAIT });
    await button.click();
    await page.locator('.tooltip', { hasText: 'No window to jump to' }).waitFor({ timeout: WAIT });
    await button.click();
    await page.locator('.tooltip', { hasText: 'Jumped to tmux' }).waitFor({ timeout: WAIT });
    const jumps = (await calls()).filter((c) => c.cmd === 'jump_to_session').map((c) => JSON.stringify(c.args));
    const want = '{"agent":"Codex","title":"Paging","project":"atlas","sessionId":"s1"}';
    expect(jumps.length === 2 && jumps.every((j) => j === want), `jumps ${jumps.join(' ')}`);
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

  const sessionRow = (id, fields = {}) => ({
    id, agent: 'codex', project: 'atlas', title: id, prompt: '', state: 'running', detail: '', model: null,
    updatedAt: NOW(), updatedAtMs: Date.now(), ...fields
  });

  await check('bidi controls and invisible characters show as marked code points, isolated left to right, under the safety banner', async () => {
    const { page, calls, fire } = await dorvel();
    const command = 'echo \u202E; ~ fr- mr\u202C ok\u200B\uFEFF';
    await fire('sessions', [sessionRow('s1', { title: 'fix \u2067logs\u2069' })]);
    await fire('permissions', [permission('req_b', { title: `Bash ${command}?`, detail: 'Bash', command })]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    const ask = page.locator('.alert .ask');
    const askText = await ask.textContent();
    expect(!/[\u200B-\u200F\u202A-\u202E\u2066-\u2069\uFEFF]/.test(askText), `a hidden character reached the ask line: ${JSON.stringify(askText)}`);
    const marks = await ask.locator('.format-mark').evaluateAll((els) => els.map((e) => e.textContent));
    expect(JSON.stringify(marks) === '["U+202E","U+202C","U+200B","U+FEFF"]', `ask marks ${JSON.stringify(marks)}`);
    const iso = await ask.locator('bdi').first().evaluate((e) => [e.getAttribute('dir'), getComputedStyle(e).unicodeBidi, getComputedStyle(e).direction]);
    expect(JSON.stringify(iso) === '["ltr","isolate","ltr"]', `ask run ${JSON.stringify(iso)}`);
    const codeMarks = await page.locator('.alert .code .format-mark').evaluateAll((els) => els.map((e) => e.textContent));
    expect(JSON.stringify(codeMarks) === '["U+202E","U+202C","U+200B","U+FEFF"]', `code marks ${JSON.stringify(codeMarks)}`);
    expect((await page.locator('.alert .banner').textContent()) === 'On your safety list', 'no safety banner');
    expect((await page.locator('.alert button[data-choice="allow_session"]').count()) === 0, 'always allow offered');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_b'), null, { timeout: WAIT });
    const painted = (await calls()).filter((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_b').map((c) => JSON.stringify(c.args));
    expect(painted.includes('{"id":"req_b","choices":["allow","deny"]}'), `painted ${painted}`);
    // A session row.
    await fire('permissions', []);
    await fire('dorvel-summon');
    await page.locator('main[data-painted="expanded"]').waitFor({ timeout: WAIT });
    const row = page.locator('.row[data-session="s1"]');
    const rowMarks = await row.locator('.format-mark').evaluateAll((els) => els.map((e) => e.textContent));
    expect(JSON.stringify(rowMarks) === '["U+2067","U+2069"]', `row marks ${JSON.stringify(rowMarks)}`);
    expect(!/[\u2066-\u2069]/.test(await row.textContent()), 'a hidden character reached the row');
  });

  await check('a long command shows whole in a code box that scrolls', async () => {
    const { page, fire } = await dorvel();
    const command = `find /srv/logs ${'-name x '.repeat(35)}-mtime +30 -delete`;
    expect(command.length > 300, 'fixture too short');
    await fire('permissions', [permission('req_l', { title: `Bash ${command.slice(0, 80)}…?`, detail: 'Bash', command })]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    const shown = await page.locator('.alert .code .command').textContent();
    expect(shown === command, `code box: ${JSON.stringify(shown)}`);
    const cut = `${'x'.repeat(4096)}\n\u2026 904 more characters`;
    await fire('permissions', [permission('req_k', { title: 'Bash xxx?', detail: 'Bash', command: cut })]);
    await page.locator('.alert[data-card="req_k"]').waitFor({ timeout: WAIT });
    const box = page.locator('.alert .code');
    await page.waitForTimeout(700);
    const sizes = await box.evaluate((e) => ({ sh: e.scrollHeight, ch: e.clientHeight, oy: getComputedStyle(e).overflowY }));
    expect(sizes.sh > sizes.ch && sizes.oy === 'auto', `code box does not scroll: ${JSON.stringify(sizes)}`);
    await box.evaluate((e) => (e.scrollTop = e.scrollHeight));
    const mark = await page.locator('.alert .code .command').textContent();
    expect(mark.endsWith('\n\u2026 904 more characters'), 'mark missing');
    const actions = await page.locator('.alert .actions').boundingBox();
    const surface = await page.locator('.dorvel-surface').boundingBox();
    expect(actions.y + actions.height <= surface.y + surface.height + 0.5, `actions below the surface ${JSON.stringify([actions, surface])}`);
  });

  await check('the expanded list of 17 sessions scrolls inside its surface', async () => {
    const { page, fire } = await dorvel();
    const rows = Array.from({ length: 17 }, (_, i) => sessionRow(`r${i + 1}`, { state: i === 16 ? 'error' : 'running', detail: 'npm test' }));
    await fire('sessions', rows);
    await fire('dorvel-summon');
    await page.locator('main[data-painted="expanded"]').waitFor({ timeout: WAIT });
    await page.waitForTimeout(800);
    const surface = await page.locator('.dorvel-surface').boundingBox();
    expect(Math.round(surface.height) === 560, `surface ${JSON.stringify(surface)}`);
    const last = page.locator('.row[data-session="r17"]');
    const before = await last.boundingBox();
    expect(before.y > surface.y + surface.height, 'the last row already showed');
    await page.mouse.move(surface.x + surface.width / 2, surface.y + 200);
    await page.mouse.wheel(0, 3000);
    await page.waitForFunction(() => (document.querySelector('.expanded')?.scrollTop ?? 0) > 0, null, { timeout: WAIT });
    await page.waitForTimeout(200);
    const after = await last.boundingBox();
    expect(after.y >= surface.y && after.y + after.height <= surface.y + surface.height + 0.5, `last row ${JSON.stringify(after)} outside ${JSON.stringify(surface)}`);
    await last.click();
  });

  await check('several questions without options: each has its field, no range hint, Next and Send work', async () => {
    const { page, calls, called, fire } = await dorvel();
    const questions = [{ prompt: 'Which branch?', options: [] }, { prompt: 'Why?', options: [] }];
    await fire('permissions', [permission('req_t', { agentLabel: 'Copilot', kind: 'question', title: 'Which branch?', questions, canAnswer: true })]);
    await page.locator('main[data-painted="question"]').waitFor({ timeout: WAIT });
    const hint = await page.locator('.question').textContent();
    expect(!/Pick (any|one)/.test(hint), `range hint with no options: ${hint}`);
    const field = page.locator('.question input');
    expect((await field.count()) === 1, `fields ${await field.count()}`);
    await field.fill('main');
    await page.getByRole('button', { name: 'Next' }).click();
    await page.locator('.question .prompt', { hasText: 'Why?' }).waitFor({ timeout: WAIT });
    expect((await field.inputValue()) === '', 'the field kept the first answer');
    await field.fill('  it is stable ');
    await page.getByRole('button', { name: 'Send' }).click();
    await called('answer_question');
    const answers = (await calls()).filter((c) => c.cmd === 'answer_question');
    expect(JSON.stringify(answers.map((c) => c.args)) === '[{"id":"req_t","text":"main\\nit is stable","answers":["main","it is stable"]}]', JSON.stringify(answers));
    const actions = await page.locator('.question .foot').boundingBox();
    const surface = await page.locator('.dorvel-surface').boundingBox();
    expect(actions.y + actions.height <= surface.y + surface.height + 0.5, `foot below the surface ${JSON.stringify([actions, surface])}`);
  });

  await check('plan feedback keeps Cancel and Send inside the 420 px card', async () => {
    const { page, fire } = await dorvel();
    const plan = ['# Plan', ...Array.from({ length: 40 }, (_, i) => `- step ${i + 1}`)].join('\n');
    await fire('permissions', [permission('req_f', { title: 'ExitPlanMode', detail: 'ExitPlanMode', plan })]);
    await page.locator('main[data-painted="alert"]').waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Give feedback' }).click();
    await page.locator('.alert textarea').waitFor({ timeout: WAIT });
    await page.waitForTimeout(800);
    const surface = await page.locator('.dorvel-surface').boundingBox();
    expect(surface.height <= 420.5, `surface ${surface.height}`);
    for (const name of ['Cancel', 'Send']) {
      const box = await page.getByRole('button', { name, exact: true }).boundingBox();
      expect(box.y >= surface.y && box.y + box.height <= surface.y + surface.height + 0.5, `${name} ${JSON.stringify(box)} outside ${JSON.stringify(surface)}`);
    }
  });

  await check('one expand asks for the estimate and then the settled height, with no bounces between', async () => {
    const { page, calls, fire } = await dorvel();
    await fire('sessions', ['a', 'b', 'c', 'd'].map((id) => sessionRow(id, { prompt: `look at the ${id} logs and tell me what failed in the last run`, detail: 'npm test -- --watch=false' })));
    await page.waitForTimeout(300);
    const before = (await calls()).length;
    await fire('dorvel-summon');
    await page.locator('main[data-painted="expanded"]').waitFor({ timeout: WAIT });
    await page.waitForTimeout(1500);
    const heights = (await calls()).slice(before).filter((c) => c.cmd === 'set_dorvel_bounds').map((c) => c.args.height);
    const changes = heights.filter((h, i) => i === 0 || h !== heights[i - 1]);
    expect(changes.length <= 2, `heights ${JSON.stringify(heights)}`);
  });

  await check('a card is reported painted only once its face shows, after the grow', async () => {
    const { page, calls, fire } = await dorvel();
    await fire('permissions', [permission('req_v')]);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_v'), null, { timeout: WAIT });
    const mark = (await calls()).find((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_v');
    expect(JSON.stringify(mark.seen) === '{"painted":"alert","growing":false,"fading":false,"faceOpacity":"1"}', `seen at the mark ${JSON.stringify(mark.seen)}`);
    const question = { label: 'Yes', description: '' };
    await fire('permissions', [permission('req_w', { kind: 'question', title: 'Go?', prompt: 'Go?', options: [question], canAnswer: true })]);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_w'), null, { timeout: WAIT });
    const asked = (await calls()).find((c) => c.cmd === 'mark_card_painted' && c.args.id === 'req_w');
    expect(JSON.stringify(asked.seen) === '{"painted":"question","growing":false,"fading":false,"faceOpacity":"1"}', `seen at the mark ${JSON.stringify(asked.seen)}`);
  });

  const played = async (calls) => (await calls()).filter((c) => c.cmd === 'play_minimal').map((c) => JSON.stringify(c.args));
  const hhmm = (d) => `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;

  await check('a card list plays one cue, a question beats needs-you, and none plays in quiet time', async () => {
    const { page, calls, fire } = await dorvel();
    await fire('permissions', [permission('req_c1'), permission('req_c2', { kind: 'question', title: 'Pick', prompt: 'Pick?', canAnswer: true })]);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'play_minimal'), null, { timeout: WAIT });
    await page.waitForTimeout(300);
    expect(JSON.stringify(await played(calls)) === '["{\\"name\\":\\"question\\",\\"volume\\":60,\\"pack\\":\\"soft\\"}"]', `cues ${await played(calls)}`);
    // A list that only drops a card plays nothing.
    await fire('permissions', [permission('req_c1')]);
    await page.waitForTimeout(300);
    expect((await played(calls)).length === 1, `cues ${await played(calls)}`);

    const now = new Date();
    const quiet = { alerts: { muteShare: false, quietOn: true, quietStart: hhmm(new Date(now - 3600_000)), quietEnd: hhmm(new Date(+now + 3600_000)) } };
    const muted = await dorvel({ answers: { settings_view: { value: { style: 'attached', ...quiet } } } });
    await muted.fire('permissions', [permission('req_c3')]);
    await muted.fire('dorvel-decision', 'allowed');
    await muted.page.waitForTimeout(500);
    expect((await played(muted.calls)).length === 0, `cues in quiet time ${await played(muted.calls)}`);
  });

  await check('a card waiting at mount plays its cue once and notifies a hidden page that asks for it', async () => {
    const { page, calls } = await dorvel({
      answers: {
        current_cards: { value: [permission('req_m')] },
        settings_view: { value: { style: 'attached', alerts: { muteShare: false, needsNotify: true, soundPack: 'minimal', volume: 35 } } }
      }
    });
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'play_minimal'), null, { timeout: WAIT });
    await page.waitForTimeout(300);
    expect(JSON.stringify(await played(calls)) === '["{\\"name\\":\\"needs-you\\",\\"volume\\":35,\\"pack\\":\\"minimal\\"}"]', `cues ${await played(calls)}`);
    // The test page is visible, so no notice went out.
    expect(!(await calls()).some((c) => c.cmd === 'bond_notice'), 'notified a visible page');
  });

  await check('a session finishing plays done; decisions play their cue', async () => {
    const { page, calls, fire } = await dorvel();
    await fire('sessions', [sessionRow('s1', { state: 'running' })]);
    await fire('sessions', [sessionRow('s1', { state: 'done' })]);
    await fire('dorvel-decision', 'denied');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'play_minimal').length >= 2, null, { timeout: WAIT });
    const names = (await calls()).filter((c) => c.cmd === 'play_minimal').map((c) => c.args.name);
    expect(JSON.stringify(names) === '["done","denied"]', `cues ${names}`);
  });

  await check('a usage-warn shows in the compact view with its cue; the usage chips show in the list', async () => {
    const { page, calls, fire } = await dorvel();
    const resetsAt = Math.floor(Date.now() / 1000) + 3600;
    await fire('usage-update', { agent: 'codex', windows: [{ kind: '5h', pct: 81.6, resetsAt }, { kind: 'week', pct: 40, resetsAt: resetsAt + 86400 * 3 }] });
    await fire('usage-warn', { agent: 'codex', kind: '5h', pct: 80, at: 80, resetsAt });
    const warn = page.locator('[data-usage-warning]');
    await warn.waitFor({ timeout: WAIT });
    expect(/^80% limit used · \d\d:\d\d( [AP]M)?$/.test(await warn.textContent()), `warning ${await warn.textContent()}`);
    expect((await page.locator('.compact .agent').textContent()) === 'Codex', 'warning agent');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'play_minimal'), null, { timeout: WAIT });
    expect(JSON.stringify(await played(calls)) === '["{\\"name\\":\\"usage-limit\\",\\"volume\\":60,\\"pack\\":\\"soft\\"}"]', `cues ${await played(calls)}`);
    await fire('dorvel-summon');
    const chip = page.locator('[data-usage-chip="codex"]');
    await chip.waitFor({ timeout: WAIT });
    expect((await chip.locator('.pct').textContent()) === '82%', `chip ${await chip.textContent()}`);
    expect((await chip.locator('.win').textContent()) === '5h', 'chip window');
    expect((await chip.locator('.pct').evaluate((e) => getComputedStyle(e).color)) === 'rgb(255, 159, 10)', 'chip colour');
    expect(/^Codex has used 82% of its 5-hour limit\. It resets at \d\d:\d\d( [AP]M)?\.$/.test(await chip.getAttribute('title')), `tip ${await chip.getAttribute('title')}`);
  });

  await check('a usage warning waits 4000 ms behind the one on show', async () => {
    const { page, fire } = await dorvel({ clock: true });
    await page.clock.runFor(500);
    const resetsAt = Math.floor(Date.now() / 1000) + 3600;
    await fire('usage-warn', { agent: 'codex', kind: '5h', pct: 95, resetsAt });
    await page.clock.runFor(1000);
    await fire('usage-warn', { agent: 'codex', kind: 'week', pct: 80, resetsAt });
    const shown = () => page.locator('[data-usage-warning]').textContent();
    await page.clock.runFor(2000);
    expect((await shown()).startsWith('95% limit used'), `shown ${await shown()}`);
    await page.clock.runFor(1100);
    expect((await shown()).startsWith('80% weekly used'), `shown ${await shown()}`);
    await page.context().close();
  });

  await check("the menu's six items: each calls its command; mute and quit leave it open", async () => {
    const { page, calls, fire } = await dorvel();
    const openMenu = async () => {
      await fire('dorvel-pointer', 'secondary');
      await page.locator('.menu').waitFor({ timeout: WAIT });
    };
    await openMenu();
    const labels = await page.locator('.menu button').evaluateAll((els) => els.map((e) => e.textContent.trim()));
    expect(JSON.stringify(labels) === '["Open sessions","Hide for 1 hour","Mute sounds","Switch to desk pet","Settings","Quit Tam Boa"]', `items ${labels}`);
    await page.locator('[data-menu="mute"]').click();
    expect((await page.locator('[data-menu="mute"]').getAttribute('aria-checked')) === 'true', 'mute not checked');
    await page.locator('[data-menu="quit"]').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'quit_app'), null, { timeout: WAIT });
    expect((await page.locator('.menu').count()) === 1, 'quit closed the menu');
    await page.locator('[data-menu="style"]').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_dorvel_style'), null, { timeout: WAIT });
    expect((await page.locator('.menu').count()) === 0, 'style left the menu open');
    await openMenu();
    await page.locator('[data-menu="settings"]').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'open_settings'), null, { timeout: WAIT });
    await openMenu();
    await page.locator('[data-menu="open-sessions"]').click();
    await page.locator('main[data-view="expanded"]').waitFor({ timeout: WAIT });
    expect((await page.locator('.menu').count()) === 0, 'open sessions left the menu open');
    await openMenu();
    await page.locator('[data-menu="hide-hour"]').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'hide_dorvel_for_hour'), null, { timeout: WAIT });
    const sent = (await calls()).filter((c) => ['quit_app', 'set_dorvel_style', 'open_settings', 'hide_dorvel_for_hour'].includes(c.cmd));
    expect(JSON.stringify(sent.map((c) => [c.cmd, c.args])) === '[["quit_app",{}],["set_dorvel_style",{"style":"desk"}],["open_settings",{}],["hide_dorvel_for_hour",{}]]', JSON.stringify(sent));
    // A muted page plays nothing.
    await fire('permissions', [permission('req_mute')]);
    await page.waitForTimeout(300);
    expect((await played(calls)).length === 0, `a muted page played ${await played(calls)}`);
    await fire('dorvel-pointer', 'esc');
  });

  await check('hiding for an hour stops the heartbeat and shows the window again after 3 600 000 ms; a refusal keeps it beating', async () => {
    const { page, calls, fire } = await dorvel({ clock: true });
    await page.clock.runFor(1000);
    const count = async (cmd) => (await calls()).filter((c) => c.cmd === cmd).length;
    await fire('dorvel-pointer', 'secondary');
    await page.locator('[data-menu="hide-hour"]').click();
    await page.clock.runFor(10);
    const beats = await count('dorvel_heartbeat');
    await page.clock.runFor(10_000);
    expect((await count('dorvel_heartbeat')) === beats, 'heartbeats while hidden');
    await page.clock.runFor(3_600_000 - 10_050);
    expect((await count('show_dorvel_again')) === 0, 'shown early');
    await page.clock.runFor(100);
    expect((await count('show_dorvel_again')) === 1, 'not shown after an hour');
    await page.clock.runFor(3000);
    expect((await count('dorvel_heartbeat')) > beats, 'no heartbeats after the hour');
    await page.context().close();

    const refused = await dorvel({ clock: true, answers: { hide_dorvel_for_hour: { fail: 1 } } });
    await refused.page.clock.runFor(1000);
    await refused.fire('dorvel-pointer', 'secondary');
    await refused.page.locator('[data-menu="hide-hour"]').click();
    await refused.page.clock.runFor(10);
    const before = (await refused.calls()).filter((c) => c.cmd === 'dorvel_heartbeat').length;
    await refused.page.clock.runFor(3000);
    const after = (await refused.calls()).filter((c) => c.cmd === 'dorvel_heartbeat').length;
    expect(after - before === 3, `heartbeats after a refusal ${after - before}`);
    await refused.page.context().close();
  });

  const deskAnswers = (dorvelPrefs = {}) => ({ settings_view: { value: { style: 'desk', dorvel: { deskSize: 'medium', ...dorvelPrefs }, alerts: { muteShare: false } } } });

  await check('a drag on the desk pet past the arming distance calls desk_drag once; a short move does not', async () => {
    const { page, calls } = await dorvel({ answers: deskAnswers() });
    const pet = page.locator('.desk-pet');
    await pet.waitFor({ timeout: WAIT });
    const box = await pet.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const drags = async () => (await calls()).filter((c) => c.cmd === 'desk_drag').length;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y);
    await page.waitForTimeout(50);
    expect((await drags()) === 0, 'a 3 px move dragged');
    await page.mouse.move(x + 6, y, { steps: 2 });
    await page.mouse.move(x + 14, y, { steps: 2 });
    await page.mouse.move(x + 30, y, { steps: 2 });
    await page.mouse.up();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'desk_drag'), null, { timeout: WAIT });
    await page.waitForTimeout(100);
    expect((await drags()) === 1, `drags ${await drags()}`);
    expect(JSON.stringify((await calls()).find((c) => c.cmd === 'desk_drag').args) === '{}', 'desk_drag args');
    // The click that ended the drag did not open the page.
    expect((await page.locator('main').getAttribute('data-view')) === 'compact', 'the drag opened the page');
  });

  await check('the desk pet shows its badge, lights and bubble; a click opens the page; the attached style does not drag', async () => {
    const { page, calls, fire } = await dorvel({ answers: deskAnswers() });
    await fire('sessions', [sessionRow('s1', { state: 'error', detail: 'tests failed' }), sessionRow('s2', { state: 'running', agent: 'claude' })]);
    await page.locator('.desk-bubble').waitFor({ timeout: WAIT });
    expect((await page.locator('.desk-bubble').innerText()).replace(/\s+/g, ' ').trim() === 'Codex tests failed', `bubble ${await page.locator('.desk-bubble').textContent()}`);
    const lights = await page.locator('.desk-light').evaluateAll((els) => els.map((e) => e.dataset.light).sort());
    expect(JSON.stringify(lights) === '["error","working"]', `lights ${lights}`);
    // Bubble, lights and pet each take the pointer.
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_hit_rects' && c.args.rects.length === 3), null, { timeout: WAIT });
    await page.locator('.desk-pet-button').click();
    await page.locator('main[data-view="expanded"]').waitFor({ timeout: WAIT });
    await fire('sessions', [sessionRow('s1', { state: 'waiting' })]);
    await page.locator('.desk-pet .badge', { hasText: '1' }).waitFor({ timeout: WAIT });

    const attached = await dorvel();
    await attached.page.locator('main.settled').waitFor({ timeout: WAIT });
    const surface = await attached.page.locator('.dorvel-surface').boundingBox();
    await attached.page.mouse.move(surface.x + 20, surface.y + 20);
    await attached.page.mouse.down();
    await attached.page.mouse.move(surface.x + 80, surface.y + 20, { steps: 4 });
    await attached.page.mouse.up();
    await attached.page.waitForTimeout(100);
    expect(!(await attached.calls()).some((c) => c.cmd === 'desk_drag'), 'the attached style dragged');
  });

  await check('a finish shows in the desk bubble for 4 s, also while lists without a finish keep coming', async () => {
    const { page, fire } = await dorvel({ clock: true, answers: deskAnswers() });
    await page.locator('.desk-pet').waitFor({ timeout: WAIT });
    await fire('sessions', [sessionRow('s1')]);
    await page.clock.runFor(500);
    await fire('sessions', [sessionRow('s1', { state: 'done', detail: 'tests pass' })]);
    const bubble = () => page.locator('.desk-bubble');
    await bubble().waitFor({ timeout: WAIT });
    expect((await bubble().innerText()).replace(/\s+/g, ' ').trim() === 'Codex Done · tests pass', `bubble ${await bubble().textContent()}`);
    await page.clock.runFor(2000);
    await fire('sessions', [sessionRow('s1', { state: 'done', detail: 'tests pass' }), sessionRow('s2')]);
    await page.clock.runFor(1500);
    expect((await bubble().count()) === 1, 'the bubble went before its 4 s');
    await page.clock.runFor(800);
    await bubble().waitFor({ state: 'detached', timeout: WAIT });
    await page.context().close();
  });

  await check('the pet step asks bond_plan every second; a sparkle sends its notice; the wave day is stored', async () => {
    const plan = { moment: 'sparkle', notice: 'Mo learned Stretch', noticeAt: 1234 };
    const { page, calls } = await dorvel({ clock: true, answers: { bond_plan: { value: plan } } });
    await page.clock.runFor(3500);
    const asks = (await calls()).filter((c) => c.cmd === 'bond_plan').map((c) => c.args.ask);
    expect(asks.length >= 3, `asks ${asks.length}`);
    expect(JSON.stringify(Object.keys(asks[0])) === '["queueEmpty","name","enabled","pendingUnlocks","pendingItems","lastNoticeAt","now","firstOpenToday","idleSecs","justFinished","finishOk","finishSecs","answeredSecs","hour","hoverMs","muted"]', `ask keys ${Object.keys(asks[0])}`);
    expect(asks[0].firstOpenToday === true && asks[1].firstOpenToday === false, 'first open today');
    expect(asks[1].lastNoticeAt === 1234, `lastNoticeAt ${asks[1].lastNoticeAt}`);
    const notices = (await calls()).filter((c) => c.cmd === 'bond_notice').map((c) => c.args.text);
    expect(notices.length >= 1 && notices.every((n) => n === 'Mo learned Stretch'), `notices ${notices}`);
    const d = new Date(await page.evaluate(() => Date.now()));
    expect((await page.evaluate(() => localStorage.getItem('tamboa-wave-day'))) === `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`, 'wave day');
    expect((await page.locator('main').getAttribute('data-moment')) === 'sparkle', 'moment');
    await page.evaluate(() => localStorage.removeItem('tamboa-wave-day'));
    await page.context().close();
  });

  await check('an update ready shows in the compact text, then its row; Later and Restart now set the status', async () => {
    const { page, calls, fire } = await dorvel({ answers: { update_install_now: { fail: 1 } } });
    await page.evaluate(() => localStorage.removeItem('tamboa.update'));
    await fire('update_ready', { version: '0.2.0', notes: ['Faster cards', 'A new pet', 'Fixes', 'Hidden fourth'] });
    await page.locator('[data-status]', { hasText: 'Update 0.2.0 ready' }).waitFor({ timeout: WAIT });
    await fire('dorvel-summon');
    const row = page.locator('.update[data-update="0.2.0"]');
    await row.waitFor({ timeout: WAIT });
    expect((await row.locator('strong').textContent()) === 'Tam Boa 0.2.0 is ready', 'title');
    expect((await row.locator('.note').count()) === 3, 'notes');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('tamboa.update') ?? '{}').seenOnDorvel === true, null, { timeout: WAIT });
    await row.getByRole('button', { name: 'Restart now' }).click();
    await row.locator('.status', { hasText: 'Finish the open card first, then restart.' }).waitFor({ timeout: WAIT });
    await row.getByRole('button', { name: 'Later' }).click();
    await row.locator('.status', { hasText: 'OK. It waits until you restart Tam Boa.' }).waitFor({ timeout: WAIT });
    const sent = (await calls()).filter((c) => c.cmd.startsWith('update_') && c.cmd !== 'update_take_announce').map((c) => c.cmd);
    expect(JSON.stringify(sent) === '["update_install_now","update_later"]', `sent ${sent}`);
    await page.evaluate(() => localStorage.removeItem('tamboa.update'));
  });

  await check('the retro look draws the sprite; with petLook off the compact view has no pet', async () => {
    const retro = await dorvel({ answers: { settings_view: { value: { style: 'attached', dorvel: { petLook: 'retro' }, alerts: { muteShare: false } } } } });
    await retro.page.locator('.compact svg[data-retro] rect').first().waitFor({ timeout: WAIT });
    expect((await retro.page.locator('.compact svg[data-retro] rect').count()) > 100, 'sprite cells');
    const off = await dorvel({ answers: { settings_view: { value: { style: 'attached', dorvel: { petLook: 'off' }, alerts: { muteShare: false } } } } });
    await off.page.locator('main.settled').waitFor({ timeout: WAIT });
    expect((await off.page.locator('.compact [data-pet]').count()) === 0, 'a pet with petLook off');
  });
});
