// Browser checks of the settings page as built, served with the shipped
// policy, against a fake native side in the test process: saves, the
// update line, the two-click confirm, the agents list and connect sheet,
// the pet, the feed link and feedback; every section in every language
// without an unreplaced text key; and a screenshot of every section in
// English and in Arabic.
//
//   node tests/browser/settings.mjs --server <asset_server> [--part behaviour|languages]
//                                   [--out <folder>] [--browser <chromium>]
//
// The behaviour checks and the walk through the languages (with the
// screenshots) run as two parts, so each stays well inside its time limit.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { WAIT, WEB, expect, expectQuiet, option, runBrowserChecks } from './harness.mjs';
import { fakedPage, refusal } from './native-fake.mjs';

const out = option('--out', '');
const part = option('--part', 'behaviour');

// What settings_view answered for a ui.json with a few choices made.
const VIEW = {
  whenClosed: 'allow', autoRun: ['codex'], style: 'desk', mode: 'ask',
  safety: [true, false, true, false, true],
  agentModes: ['Smart', 'Use default', 'Use default', 'Use default', 'Full auto'],
  agentModeMap: { claude: 'Use default', grok: 'Ask every time' },
  finish: [true, false, true, true], marks: 'logos', displayMode: 'mouse', displayId: 'HDMI-1', sampleModesMigrated: true,
  dorvel: { floatGap: 'far', floatDrag: false, floatX: 0.4, attachedWidth: 'wide', attachedHover: true, deskSize: 'large', deskHome: 'left', deskSide: 'left',
    deskBubbles: true, deskLights: false, hideFullscreen: true, agentLights: true, petLook: 'retro', deskSpots: {} },
  alerts: { soundPack: 'minimal', needsSound: 'soft-knock', needsNotify: true, volume: 35, quietOn: true, quietStart: '22:00', quietEnd: '07:30', muteShare: false,
    usageWarn: { on: true, at: [95, 60, 75, 75] }, startSound: false },
  general: { startWithWindows: false, openAfterUpdate: true, language: 'en', crashReports: true, checkUpdates: true }
};

// The save that follows turning "Start Tam Boa when Windows starts" on.
const SAVED_AFTER_START_SWITCH = {
  whenClosed: 'prompt', autoRun: ['codex'], style: 'desk', mode: 'ask',
  safety: [true, false, true, false, true],
  agentModes: ['Smart', 'Use default', 'Use default', 'Use default', 'Full auto'],
  agentModeMap: { claude: 'Smart', codex: 'Use default', cursor: 'Use default', gemini: 'Use default', copilot: 'Full auto', grok: 'Ask every time',
    windsurf: 'Use default', antigravity: 'Use default', cline: 'Use default', kilo: 'Use default', opencode: 'Use default' },
  finish: [true, false, true, true], marks: 'logos', displayMode: 'mouse', displayId: 'HDMI-1',
  dorvel: { floatGap: 'far', floatDrag: false, floatX: 0.4, attachedWidth: 'wide', attachedHover: true, deskSize: 'large', deskHome: 'left', deskSide: 'left',
    deskBubbles: true, deskLights: false, hideFullscreen: true, agentLights: true, petLook: 'retro', deskSpots: {} },
  alerts: { soundPack: 'minimal', needsSound: 'soft-knock', needsNotify: true, volume: 35, quietOn: true, quietStart: '22:00', quietEnd: '07:30', muteShare: false,
    usageWarn: { on: true, at: [75, 95] }, startSound: false },
  general: { startWithWindows: true, openAfterUpdate: true, language: 'en', crashReports: true, checkUpdates: true }
};

// agents_overview as the native side answered it: Claude Code connected,
// Codex connected with auto-run, Cursor and Gemini installed, Cline
// connected with its hooks off, Windsurf to reconnect.
const OVERVIEW = [
  ['claude', true, true, { surfaces: ['cli', 'editor'], testedWith: '2.1.3' }],
  ['codex', true, true, { autoRunOn: true, surfaces: ['cli', 'app'] }],
  ['cursor', true, false, {}],
  ['gemini', true, false, {}],
  ['cline', true, true, { needsEnable: true, needsTrust: true }],
  ['windsurf', true, true, { stale: true }]
].map(([id, present, connected, more]) => ({
  id, name: id, present, connected, autoRunOn: false, testedWith: null, stale: false, needsTrust: false, needsRestart: false, needsEnable: false,
  surfaces: [], trusted: false, ...more
}));

const PET = {
  chosen: true, species: 'noir', name: 'Miso', pending: false, note: '', seenAt: 1700000000,
  account: {
    sources: { days: 12, foodKg: 3.5, answers: 140 },
    bond: { level: 3, stars: 25 },
    progress: { daysToNext: 1, nextLevel: 4, fraction: 0.7 },
    pet: { chosenAt: 1700000000 },
    unlocks: { 'hello-wave': { at: 1690000000, enabled: true }, 'sleepy-nap': { at: 1710000000, enabled: false } },
    wardrobe: { owned: { 'knit-beanie': 1, 'bow-tie': 2 }, equipped: { head: 'knit-beanie' } },
    quests: { items: [{ id: 'answer-10', target: 10, progress: 4 }, { id: 'share-link', target: 0, progress: 0 }] },
    community: { kg: 212, goal: 500 }
  }
};

const CAPABILITIES = [
  { agent: 'claude', surface: 'cli', rows: {
    commands: { tier: 'dorvel', note: '', verified: { kind: 'live', date: '2026-11-02' } },
    edits: { tier: 'dorvel', note: '', verified: { kind: 'doc', date: '' } },
    questions: { tier: 'dorvel', note: '' },
    background: { tier: 'notyet', note: 'cap.note.backgroundFlagOnly' } }, closed: { policy: 'handback' } },
  { agent: 'claude', surface: 'cloud', rows: { commands: { tier: 'nudge', note: 'cap.reason.cloudStatusOnly' } }, closed: { policy: 'nocard' } }
];

function native(more = {}) {
  return {
    'shell:app.getVersion': () => '1.2.0',
    settings_view: () => VIEW,
    settings_section: () => 'Approvals',
    agent_capabilities: () => CAPABILITIES,
    agents_overview: () => OVERVIEW,
    detected_agents: () => [],
    selftest_agents: () => [],
    always_allowed_list: () => [
      { id: 'r1', agent: 'claude', pattern: '*', project: '/home/ada/shop', addedAt: 'Nov 2', addedAtUnix: 1762041600 },
      { id: 'r2', agent: 'claude', pattern: 'npm test', project: '', addedAt: 'Nov 3', addedAtUnix: null }
    ],
    pet_screen: () => PET,
    pet_opened: () => PET,
    feed_link: () => ({ url: 'https://tam.example/f/miso', sales: 4, foodKg: 2, ready: 1 }),
    update_previous_info: () => ({ version: '1.1.0' }),
    update_status: () => ({}),
    relay_status: () => ({ enabled: true, connected: true, lastEventAt: null, host: 'relay.tam.example' }),
    save_settings: () => null,
    ...more
  };
}

// Every text key of the English table, to look for in the page's text.
const KEYS = new Set([...readFileSync(join(WEB, 'src/lib/i18n/en.ts'), 'utf8').matchAll(/^\s*"([^"]+)":/gm)].map((m) => m[1]));
const LANGUAGES = [...readFileSync(join(WEB, 'src/lib/i18n/i18n.ts'), 'utf8').matchAll(/\{ code: '([^']+)', name:/g)].map((m) => m[1]);
const SECTIONS = ['General', 'Your pet', 'Wardrobe', 'Agents', 'Approvals', 'Dorvel', 'Sounds & alerts', 'Feed link', 'Feedback'];

await runBrowserChecks('tamboa-settings-', async () => [], async ({ origin, browser, check }) => {
  async function settingsPage(handlers, { clock = false, lang = 'en', size = { width: 1000, height: 720 } } = {}) {
    const context = await browser.newContext({ viewport: size });
    const fake = await fakedPage(context, handlers);
    await fake.page.addInitScript((code) => localStorage.setItem('tamboa.lang', code), lang);
    if (clock) {
      const start = Date.now();
      await fake.page.clock.install({ time: start });
      await fake.page.clock.pauseAt(start + 1000);
    }
    await fake.page.goto(`${origin}/settings`);
    await fake.page.locator('main[data-page="settings"]').waitFor({ timeout: WAIT });
    fake.close = () => context.close();
    fake.nav = async (section) => {
      await fake.page.locator(`[data-nav="${section}"]`).click();
      await fake.page.locator(`section[data-section="${section}"]`).waitFor({ timeout: WAIT });
    };
    return fake;
  }
  const until = async (what, limit = WAIT) => {
    const deadline = Date.now() + limit;
    for (;;) {
      const got = await what();
      if (got) return got;
      if (Date.now() > deadline) throw new Error(`not within ${limit} ms: ${what}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  };

  if (part === 'behaviour') {
    await check('no save goes out before settings_view has answered, nor after it failed', async () => {
      let answer;
      const fake = await settingsPage(native({ settings_view: () => new Promise((resolve) => (answer = () => resolve(VIEW))) }));
      await fake.called('settings_view');
      await fake.page.locator('[data-mode="full"]').click();
      await fake.page.locator('[data-mode="smart"]').click();
      await fake.page.waitForTimeout(200);
      expect(fake.named('save_settings').length === 0, 'saved before the view answered');
      answer();
      await fake.page.locator('[data-mode="ask"][aria-pressed="true"]').waitFor({ timeout: WAIT });
      await fake.page.locator('[data-mode="full"]').click();
      await fake.called('save_settings');
      expect(fake.named('save_settings')[0].args.mode === 'full', JSON.stringify(fake.named('save_settings')));
      expectQuiet(fake.log);
      await fake.close();

      const failed = await settingsPage(native({ settings_view: () => { throw refusal('ui.json: permission denied'); } }));
      await failed.page.locator('.read-fail').waitFor({ timeout: WAIT });
      expect((await failed.page.locator('.read-fail').textContent()) === 'Could not read your settings', 'read-fail text');
      await failed.page.locator('[data-mode="full"]').click();
      await failed.nav('General');
      await failed.page.getByRole('switch', { name: 'Start Tam Boa when Windows starts' }).click();
      await failed.page.waitForTimeout(300);
      expect(failed.named('save_settings').length === 0, `saved the start values: ${JSON.stringify(failed.named('save_settings'))}`);
      await failed.close();
    });

    await check('the page opens on Approvals with the view applied, and one change saves the whole copy once', async () => {
      const fake = await settingsPage(native());
      const page = fake.page;
      await page.locator('[data-mode="ask"][aria-pressed="true"]').waitFor({ timeout: WAIT });
      expect((await page.locator('[data-nav][aria-current="page"]').getAttribute('data-nav')) === 'Approvals', 'current section');
      const modes = await page.locator('.agent-row select').evaluateAll((s) => s.map((e) => e.value));
      expect(JSON.stringify(modes) === JSON.stringify(['Smart', 'Use default', 'Use default', 'Use default', 'Full auto', 'Ask every time',
        'Use default', 'Use default', 'Use default', 'Use default', 'Use default']), `modes: ${modes}`);
      await fake.nav('General');
      await page.getByRole('switch', { name: 'Start Tam Boa when Windows starts' }).click();
      await fake.called('save_settings');
      await page.waitForTimeout(300);
      const saves = fake.named('save_settings');
      expect(saves.length === 1, `saves: ${saves.length}`);
      expect(JSON.stringify(saves[0].args) === JSON.stringify(SAVED_AFTER_START_SWITCH), `saved: ${JSON.stringify(saves[0].args)}`);

      // The desk start position, the full-screen switch and the volume slider.
      await fake.nav('Dorvel');
      await page.locator('[role="group"][aria-label="Start position"] [data-value="stay"]').click();
      await fake.called('save_settings', 2);
      const stay = fake.named('save_settings')[1].args.dorvel;
      expect(stay.deskHome === 'stay' && stay.deskSide === 'left', JSON.stringify(stay));
      await page.getByRole('switch', { name: 'Full' }).click();
      await fake.called('save_settings', 3);
      expect(fake.named('save_settings')[2].args.dorvel.hideFullscreen === false, 'full-screen switch');
      await fake.nav('Sounds & alerts');
      const pressed = await page.locator('.level[aria-pressed="true"]').evaluateAll((b) => b.map((e) => e.dataset.level));
      expect(JSON.stringify(pressed) === '["75","95"]', `levels: ${pressed}`);
      const slider = page.locator('input.volume');
      await slider.scrollIntoViewIfNeeded();
      const box = await slider.boundingBox();
      await page.mouse.move(box.x + box.width * 0.35, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 6 });
      await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2, { steps: 6 });
      await page.waitForTimeout(200);
      expect(fake.named('save_settings').length === 3, 'saved while dragging');
      const during = await slider.inputValue();
      await page.mouse.up();
      await fake.called('save_settings', 4).catch(async (e) => { throw new Error(`${e.message}; value while dragging ${during}, after ${await slider.inputValue()}`); });
      await page.waitForTimeout(200);
      expect(fake.named('save_settings').length === 4, `saves after the drag: ${fake.named('save_settings').length}`);
      expect(fake.named('save_settings')[3].args.alerts.volume > 60, JSON.stringify(fake.named('save_settings')[3].args.alerts));
      expectQuiet(fake.log);
      await fake.close();
    });

    await check('the update line: checking, downloading with its percentage, up to date, idle; a ready update offers Restart now', async () => {
      let answer;
      const fake = await settingsPage(native({ settings_section: () => 'General', update_check: () => new Promise((r) => (answer = r)) }), { clock: true });
      const page = fake.page;
      await page.locator('section[data-section="General"]').waitFor({ timeout: WAIT });
      const lineText = () => page.locator('.update .line-text').textContent();
      await until(async () => (await lineText()) === 'Updates install when you restart.');
      await page.locator('button.check').click();
      await fake.called('update_check');
      expect((await lineText()) === 'Checking for updates…', await lineText());
      expect((await page.locator('button.check').textContent()) === 'Checking…', 'busy button');
      await page.clock.runFor(1500);
      await until(async () => (await lineText()) === 'Downloading…');
      await fake.fire('update_progress', { phase: 'downloading', percent: 42.4 });
      await until(async () => (await lineText()) === 'Downloading… 42%');
      expect((await page.locator('.update .bar span').getAttribute('style')).includes('width: 42%'), 'bar width');
      answer({ upToDate: true, version: '1.2.0' });
      await until(async () => (await lineText()) === 'Version 1.2.0');
      expect((await page.locator('.update .line').getAttribute('data-kind')) === 'current', 'check mark');
      await page.clock.runFor(4000);
      await until(async () => (await page.locator('.update .line').getAttribute('data-kind')) === 'text');
      await fake.fire('update_ready', { version: '1.3.0', notes: ['Faster cards'] });
      await until(async () => (await lineText()) === 'Tam Boa 1.3.0 is ready');
      expect((await page.locator('button.restart').count()) === 1 && (await page.locator('button.check').count()) === 0, 'restart button');
      expect(JSON.parse(await page.evaluate(() => localStorage.getItem('tamboa.update'))).version === '1.3.0', 'stored notice');
      expectQuiet(fake.log);
      await fake.close();
    });

    await check('choosing a language fetches that one table, then shows the page and the update line in it', async () => {
      const fake = await settingsPage(native({ settings_section: () => 'General' }));
      const page = fake.page;
      const scripts = [];
      page.on('response', (r) => {
        if (r.url().endsWith('.js')) scripts.push(r.text().catch(() => ''));
      });
      const select = page.getByRole('combobox', { name: 'Language' });
      await select.waitFor({ timeout: WAIT });
      await until(async () => (await page.locator('.update .line-text').textContent()) === 'Updates install when you restart.');
      await select.selectOption('de');
      await page.getByRole('combobox', { name: 'Sprache' }).waitFor({ timeout: WAIT });
      await until(async () => (await page.locator('.update .line-text').textContent()) === 'Updates werden beim Neustart installiert.');
      expect((await page.locator('html').getAttribute('lang')) === 'de', 'lang');
      const fetched = await Promise.all(scripts);
      expect(fetched.length === 1 && fetched[0].includes('Sprache'), `scripts fetched: ${fetched.length}`);
      await fake.called('set_tray_language');
      expect(fake.named('set_tray_language')[0].args.language === 'de', JSON.stringify(fake.named('set_tray_language')));
      expectQuiet(fake.log);
      await fake.close();
    });

    await check('Remove hooks arms for 5 s, disarms by itself, and acts on a second click inside them', async () => {
      const fake = await settingsPage(native({ settings_section: () => 'General', remove_agent_hooks: () => null }), { clock: true });
      const page = fake.page;
      const button = page.locator('button.remove');
      await button.waitFor({ timeout: WAIT });
      await button.click();
      await until(async () => (await button.textContent()) === 'Remove Tam Boa from every agent?');
      expect(await button.evaluate((b) => b.classList.contains('danger')), 'danger style');
      await page.clock.runFor(5000);
      await until(async () => (await button.textContent()) === 'Remove hooks');
      await button.click();
      await page.clock.runFor(4900);
      await button.click();
      await fake.called('remove_agent_hooks');
      await until(async () => (await page.getByText('Removed from all agents.').count()) === 1);
      expect(fake.named('remove_agent_hooks').length === 1, 'removed once');
      await fake.close();
    });

    await check('the agents list shows each state from a recorded agents_overview; the cloud card polls every 3 s', async () => {
      const fake = await settingsPage(native({ settings_section: () => 'Agents' }), { clock: true });
      const page = fake.page;
      await page.locator('section[data-section="Agents"] .agent[data-agent="hermes"]').waitFor({ timeout: WAIT });
      await fake.called('always_allowed_list');
      const rows = () => page.locator('.agent').evaluateAll((b) => b.slice(0, 8).map((e) => `${e.dataset.agent}: ${e.querySelector('.state').textContent} ${getComputedStyle(e.querySelector('.word')).color}`));
      await until(async () => (await rows())[1].startsWith('codex: Auto-run on'));
      const want = [
        'claude: Connected · Terminal + Editor rgb(48, 209, 88)',
        'codex: Auto-run on · Terminal + App rgb(48, 209, 88)',
        'cursor: Off rgb(143, 141, 137)',
        'windsurf: Reconnect rgb(255, 159, 10)',
        'copilot: Not installed rgb(102, 100, 97)',
        'gemini: Off rgb(143, 141, 137)',
        'grok: Not installed rgb(102, 100, 97)',
        'antigravity: Not installed rgb(102, 100, 97)'
      ];
      expect(JSON.stringify(await rows()) === JSON.stringify(want), `rows: ${JSON.stringify(await rows(), null, 1)}`);
      const cline = await page.locator('.agent[data-agent="cline"] .state').textContent();
      expect(cline === 'Turn on hooks in Cline', cline);
      // Cursor, Gemini and Windsurf can be connected.
      expect((await page.locator('button.all').textContent()) === 'Connect all (3)', await page.locator('button.all').textContent());
      expect((await page.locator('.detail').getAttribute('data-agent')) === 'claude', 'chosen agent');
      expect((await page.locator('.detail .tested').textContent()) === 'tested with 2.1.3', 'tested with');
      expect((await page.locator('.rule[data-rule="r1"] .what').textContent()) === 'Everything in this project', 'rule *');
      expect((await page.locator('.cap-row .verified').first().textContent()).trim() === 'Tested live on Nov 2, 2026', 'verified');
      expect((await page.locator('.relay-word').textContent()) === 'Waiting for a cloud chat', 'relay state');
      const polls = fake.named('relay_status').length;
      await page.clock.runFor(3000);
      await fake.called('relay_status', polls + 1);
      await page.locator('.agent[data-agent="codex"]').click();
      await page.clock.runFor(9000);
      await page.waitForTimeout(200);
      expect(fake.named('relay_status').length === polls + 1, `polled while Codex shows: ${fake.named('relay_status').length - polls}`);
      expectQuiet(fake.log);
      await fake.close();
    });

    await check('the connect sheet follows agent-connect-step events, then the list shows the agent connected', async () => {
      let apply;
      let connected = false;
      const fake = await settingsPage(native({
        settings_section: () => 'Agents',
        agents_overview: () => [{ id: 'codex', present: true, connected, stale: false, surfaces: ['cli'] }],
        user_hook_preview: () => ({ diffHash: 'd1', blocked: false, diff: '+++ x', warnings: [] }),
        user_hook_apply: () => new Promise((r) => (apply = () => { connected = true; r('Connected.'); }))
      }), { clock: true });
      const page = fake.page;
      await until(async () => (await page.locator('.detail').getAttribute('data-agent')) === 'codex');
      await page.locator('button.connect-button').click();
      const steps = page.locator('.steps[data-agent="codex"] li');
      await steps.nth(2).waitFor({ timeout: WAIT });
      const stepState = () => steps.evaluateAll((l) => l.map((e) => `${e.dataset.step}:${e.classList.contains('done') ? 'done' : e.classList.contains('current') ? 'now' : '-'}`).join(' '));
      expect((await stepState()) === 'write:now trust:- verify:-', await stepState());
      expect((await steps.allTextContents()).map((t) => t.trim()).join('|') === 'Writing hooks for Codex|Asking Codex for trust|Checking Codex', (await steps.allTextContents()).join('|'));
      await fake.called('user_hook_apply');
      await fake.fire('agent-connect-step', { agent: 'codex', step: 'trust' });
      await until(async () => (await stepState()) === 'write:done trust:now verify:-');
      await fake.fire('agent-connect-step', { agent: 'codex', step: 'write' });
      await page.waitForTimeout(100);
      expect((await stepState()) === 'write:done trust:now verify:-', `moved back: ${await stepState()}`);
      await fake.fire('agent-connect-step', { agent: 'codex', step: 'verify' });
      await until(async () => (await stepState()) === 'write:done trust:done verify:now');
      expect((await page.locator('button.connect-button').textContent()) === 'One moment…', 'busy button');
      apply();
      await page.clock.runFor(2000);
      await until(async () => (await page.locator('.sheet h2').textContent()) === 'All connected');
      expect((await page.locator('.chip[data-agent="codex"]').getAttribute('data-status')) === 'ok', 'chip');
      await page.locator('.sheet button.close').click();
      await until(async () => (await page.locator('.agent[data-agent="codex"] .word').textContent()) === 'Auto-run on');
      expect(fake.named('user_hook_apply')[0].args.diffHash === 'd1', 'hash');
      expect(fake.named('agents_overview').length >= 2 && fake.named('selftest_agents').length >= 2, 'reloaded after the run');
      expectQuiet(fake.log);
      await fake.close();
    });

    await check('a rename is sent cut to 16 characters', async () => {
      const fake = await settingsPage(native({ settings_section: () => 'Your pet', pet_choose: ({ species, name }) => ({ ...PET, species, name }) }));
      const page = fake.page;
      await page.locator('.rename-button').click();
      await page.locator('.name-input').fill('Bartholomew Whiskers');
      expect((await page.locator('.name-input').inputValue()) === 'Bartholomew Whis', await page.locator('.name-input').inputValue());
      await page.locator('button.save').click();
      await fake.called('pet_choose');
      expect(JSON.stringify(fake.named('pet_choose')[0].args) === '{"species":"noir","name":"Bartholomew Whis"}', JSON.stringify(fake.named('pet_choose')[0].args));
      await until(async () => (await page.locator('.pet-name').textContent()) === 'Bartholomew Whis');
      expect((await page.locator('.stars').textContent()) === '★'.repeat(20), 'twenty stars');
      expect((await page.locator('.bond .desc').textContent()) === '1 day to level 4', 'to level');
      await fake.close();
    });

    await check('feedback: the counter lights up above 1900, three characters are needed, "limit" shows the limit text', async () => {
      const fake = await settingsPage(native({ settings_section: () => 'Feedback', feedback_send: () => { throw refusal('limit'); } }));
      const page = fake.page;
      const box = page.locator('textarea.feedback-text');
      const send = page.locator('button.send');
      await box.fill('ab');
      expect(await send.isDisabled(), 'sendable with two characters');
      expect((await page.locator('.counter').textContent()) === '2 / 2000', 'counter');
      await box.fill('abc');
      expect(!(await send.isDisabled()), 'not sendable with three characters');
      await box.fill('x'.repeat(1900));
      expect(!(await page.locator('.counter').evaluate((e) => e.classList.contains('high'))), 'highlighted at 1900');
      await box.fill('x'.repeat(1901));
      expect(await page.locator('.counter').evaluate((e) => e.classList.contains('high')), 'not highlighted at 1901');
      await box.fill('The card covers my editor');
      await box.press('Control+Enter');
      await fake.called('feedback_send');
      expect(JSON.stringify(fake.named('feedback_send')[0].args) === '{"kind":"idea","text":"The card covers my editor","replyOk":false,"lang":"en"}',
        JSON.stringify(fake.named('feedback_send')[0].args));
      await until(async () => (await page.locator('.foot .status').textContent()) === 'Too many messages. Try again later.');
      expect((await box.inputValue()) === 'The card covers my editor', 'the text stays');
      await fake.close();
    });

    await check('Share opens the post page with the share text percent-encoded', async () => {
      const url = 'https://tam.example/f/miso?a=1&b=ç#top';
      const fake = await settingsPage(native({ settings_section: () => 'Feed link', feed_link: () => ({ url, sales: 4, foodKg: 2, ready: 1 }), open_url: () => null }));
      const page = fake.page;
      await page.locator('button.share').click();
      await fake.called('open_url');
      const sent = fake.named('open_url')[0].args.url;
      expect(sent === 'https://twitter.com/intent/tweet?text=Feed%20my%20coding%20pet%3A%20https%3A%2F%2Ftam.example%2Ff%2Fmiso%3Fa%3D1%26b%3D%C3%A7%23top', sent);
      expect((await page.locator('.link').textContent()) === 'tam.example/f/miso?a=1&b=ç#top', 'shown link');
      await fake.close();
    });

  }

  // Texts a person sees: the visible text and the labels, tooltips and
  // placeholders of the controls.
  async function pageTexts(page) {
    return page.evaluate(() => {
      const main = document.querySelector('main');
      const parts = [main.innerText];
      for (const e of main.querySelectorAll('[aria-label], [title], [placeholder]')) {
        for (const name of ['aria-label', 'title', 'placeholder']) if (e.getAttribute(name)) parts.push(e.getAttribute(name));
      }
      for (const o of main.querySelectorAll('option')) parts.push(o.textContent);
      return parts.join('\n');
    });
  }

  if (part !== 'languages') return;
  await check('no section shows a text key or an unfilled placeholder in any of the 20 languages', async () => {
    expect(LANGUAGES.length === 20, `languages: ${LANGUAGES}`);
    const found = [];
    for (const lang of LANGUAGES) {
      const fake = await settingsPage(native({ settings_section: () => 'General' }), { lang });
      await fake.called('pet_screen');
      for (const section of SECTIONS) {
        await fake.nav(section);
        if (section === 'Agents') await fake.page.locator('.relay-word').waitFor({ timeout: WAIT });
        if (section === 'Your pet') await fake.page.locator('.pet-name').waitFor({ timeout: WAIT });
        const words = await pageTexts(fake.page);
        const keys = (words.match(/[A-Za-z][A-Za-z0-9-]*(\.[A-Za-z0-9-]+)+/g) ?? []).filter((w) => KEYS.has(w));
        const holes = words.match(/\{[A-Za-z0-9_]+\}/g) ?? [];
        if (keys.length || holes.length) found.push(`${lang} ${section}: ${[...keys, ...holes].join(', ')}`);
      }
      expectQuiet(fake.log);
      await fake.close();
    }
    expect(found.length === 0, found.join('\n'));
  });

  await check('every section in English and in Arabic, right to left, as screenshots', async () => {
    if (out) mkdirSync(out, { recursive: true });
    for (const lang of ['en', 'ar']) {
      const fake = await settingsPage(native({ settings_section: () => 'General' }), { lang, size: { width: 1000, height: 760 } });
      expect((await fake.page.evaluate(() => document.documentElement.dir)) === (lang === 'ar' ? 'rtl' : 'ltr'), 'direction');
      await fake.called('pet_screen');
      for (const [i, section] of SECTIONS.entries()) {
        await fake.nav(section);
        if (section === 'Agents') await fake.page.locator('.relay-word').waitFor({ timeout: WAIT });
        await fake.page.waitForTimeout(150);
        if (out) await fake.page.screenshot({ path: join(out, `settings_${lang}_${i + 1}_${section.split(' ')[0].toLowerCase()}.png`) });
      }
      if (lang === 'ar') {
        const nav = await fake.page.locator('nav.nav').boundingBox();
        expect(nav.x > 500, `the navigation is not on the right: ${nav.x}`);
      }
      await fake.close();
    }
  });
});
