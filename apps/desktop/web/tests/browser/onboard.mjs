// Browser checks of the onboarding page as built, served with the shipped
// policy, against a fake native side in the test process; the practice
// card goes through the Dorvel page beside it, as in the program.
//
//   node tests/browser/onboard.mjs --server <asset_server> [--browser <chromium>]
import { WAIT, expect, expectQuiet, runBrowserChecks } from './harness.mjs';
import { fakedPage, refusal } from './native-fake.mjs';

const PRACTICE = {
  id: 'practice', agentLabel: 'Claude Code', title: 'npm test', detail: '', index: 1, total: 1, kind: 'permission',
  prompt: '', options: [], safety: false, practice: true, canAnswer: false
};

// What the Dorvel page reads as it mounts.
const DORVEL = {
  settings_view: () => ({ style: 'attached', dorvel: { petLook: 'pet', attachedWidth: 'compact' }, alerts: { muteShare: false } }),
  pet_screen: () => ({ chosen: true, species: 'clay', name: 'Mo' }),
  current_sessions: () => [],
  current_cards: () => [],
  preview_mode: () => '',
  preview_roster: () => 0,
  preview_style: () => '',
  update_take_announce: () => false,
  usage_snapshot: () => [],
  screen_shared: () => false,
  'shell:app.getVersion': () => '0.1.0'
};

function onboarding(step = 1) {
  return {
    onboard_step: () => step,
    detected_agents: () => [
      { id: 'claude', present: true, surfaces: [] },
      { id: 'codex', present: true, surfaces: [] },
      { id: 'cursor', present: false, surfaces: [] }
    ],
    pet_screen: () => ({ chosen: false, species: 'clay', name: '' }),
    pet_choose: ({ species, name }) => ({ species, name })
  };
}

await runBrowserChecks('tamboa-onboard-', async () => [], async ({ origin, browser, check }) => {
  const viewport = { viewport: { width: 1000, height: 720 } };

  async function onboardPage(handlers) {
    const context = await browser.newContext(viewport);
    const fake = await fakedPage(context, handlers);
    await fake.page.goto(`${origin}/onboard`);
    await fake.page.locator('main[data-page="onboard"]').waitFor({ timeout: WAIT });
    await fake.called('pet_screen');
    fake.context = context;
    fake.close = () => context.close();
    fake.heading = () => fake.page.locator('section.body h1').textContent();
    fake.footer = () => fake.page.locator('footer .count').textContent();
    return fake;
  }

  await check('the page opens at the step the native side answers, held to 1..4', async () => {
    for (const [answer, step, heading] of [
      [3, 3, 'Try it once'], [9, 4, 'You’re all set'], [0, 1, 'Pick your dorvel buddy'], [-1, 1, 'Pick your dorvel buddy']
    ]) {
      const fake = await onboardPage(onboarding(answer));
      await fake.page.waitForFunction((s) => document.querySelector('main')?.dataset.step === String(s), step, { timeout: WAIT });
      expect((await fake.heading()) === heading, `answer ${answer}: ${await fake.heading()}`);
      expect((await fake.footer()) === `Step ${step} of 4`, `answer ${answer}: ${await fake.footer()}`);
      expectQuiet(fake.log);
      await fake.close();
    }
  });

  await check('the places read as they should; a typed name is cut to 16 characters on the field, the button and the save', async () => {
    const fake = await onboardPage(onboarding(1));
    const places = await fake.page.locator('button.place').evaluateAll((list) =>
      list.map((b) => `${b.dataset.place}: ${b.querySelector('strong').textContent} / ${b.querySelector('.small').textContent}`));
    expect(JSON.stringify(places) === JSON.stringify([
      'attached: Top of the screen / Comes out of the top edge',
      'floating: Floating dorvel / Just below the top edge',
      'desk: Desk pet / Sits above the taskbar'
    ]), `places ${JSON.stringify(places)}`);
    const field = fake.page.locator('input[type="text"]');
    await field.fill('');
    await field.pressSequentially('Bartholomew Fluff');
    expect((await field.inputValue()) === 'Bartholomew Fluf', `field: ${await field.inputValue()}`);
    await fake.page.getByRole('button', { name: 'Continue with Bartholomew Fluf', exact: true }).click();
    await fake.page.waitForFunction(() => document.querySelector('main')?.dataset.step === '2', null, { timeout: WAIT });
    const saved = fake.named('pet_choose').at(-1).args;
    expect(JSON.stringify(saved) === '{"species":"clay","name":"Bartholomew Fluf"}', `saved ${JSON.stringify(saved)}`);
    // Another species keeps a typed name.
    await fake.page.getByRole('button', { name: 'Back', exact: true }).click();
    await fake.page.locator('button[data-species="bit"]').click();
    expect((await field.inputValue()) === 'Bartholomew Fluf', 'typed name kept');
    await fake.close();
  });

  await check('step 2 lists what was found and connects the selected ones, naming a failure', async () => {
    let ready = 0;
    const fake = await onboardPage({
      ...onboarding(2),
      claude_preview: () => {
        if (++ready < 3) throw refusal({ key: 'err.notReady', message: 'Tam Boa isn’t ready yet.' });
        return { diff: '+++ a\n', diffHash: 'hc', warnings: [], blocked: false };
      },
      claude_apply: () => 'Connected.',
      user_hook_preview: () => ({ diff: '+++ b\n', diffHash: 'hx', warnings: [], blocked: false }),
      user_hook_apply: () => {
        throw refusal('That could not be saved. Try again.');
      }
    });
    await fake.page.locator('li.agent[data-agent="codex"]').waitFor({ timeout: WAIT });
    expect((await fake.heading()) === 'We found 2 agents', `heading ${await fake.heading()}`);
    const rows = await fake.page.locator('li.agent').evaluateAll((list) => list.map((l) => l.dataset.agent));
    expect(JSON.stringify(rows) === '["claude","codex"]', `rows ${rows}`);
    expect((await fake.page.locator('p.missing').textContent()).startsWith('Not installed: Cursor, Windsurf, '), 'not installed');
    await fake.page.getByRole('button', { name: 'Connect and continue', exact: true }).click();
    await fake.page.waitForFunction(() => document.querySelector('main')?.dataset.step === '3', null, { timeout: 20000 });
    expect(fake.named('claude_preview').length === 3, 'claude preview retried');
    expect(JSON.stringify(fake.named('claude_apply').map((c) => c.args)) === '[{"diffHash":"hc"}]', 'claude apply');
    expect((await fake.page.locator('p.note').textContent()) === 'Codex could not be connected. You can try again in Settings → Agents.', 'note');
    await fake.close();
  });

  await check('the practice card is decided on the Dorvel page through decide with id "practice"', async () => {
    const context = await browser.newContext(viewport);
    const dorvel = await fakedPage(context, { ...DORVEL });
    let onboard;
    dorvel.handlers.decide = ({ id, choice }) => {
      // As the program's decide does for the practice card.
      if (id === 'practice') void onboard.fire('onboard_try_result', choice === 'deny' ? 'deny' : 'allow');
      return null;
    };
    await dorvel.page.goto(`${origin}/`);
    await dorvel.called('current_cards');
    onboard = await fakedPage(context, {
      ...onboarding(3),
      onboard_try_card: () => {
        void dorvel.fire('permissions', [PRACTICE]);
        return null;
      }
    });
    await onboard.page.goto(`${origin}/onboard`);
    await onboard.page.waitForFunction(() => document.querySelector('main')?.dataset.step === '3', null, { timeout: WAIT });
    await onboard.page.getByRole('button', { name: 'Send a practice request', exact: true }).click();
    await onboard.page.locator('.stage[data-try="ask"]').waitFor({ timeout: WAIT });
    expect((await onboard.page.locator('.stage-text').textContent()) === 'Look at your dorvel: the practice request is there. Answer it there.', 'look line');
    expect(JSON.stringify(onboard.named('onboard_try_card').map((c) => c.args)) === '[{"species":"clay","name":"Clay"}]', 'try card args');
    await dorvel.page.locator('main[data-painted="alert"] button[data-choice="allow"]').click({ timeout: WAIT });
    await dorvel.called('decide');
    const decided = dorvel.named('decide').map((c) => c.args);
    expect(decided.length === 1 && decided[0].id === 'practice' && decided[0].choice === 'allow', `decide ${JSON.stringify(decided)}`);
    await onboard.page.locator('.stage[data-try="allowed"]').waitFor({ timeout: WAIT });
    expect((await onboard.page.locator('.stage-text').textContent()) === 'Allowed — that’s all there is to it.', 'allowed line');
    expect((await onboard.page.getByRole('button', { name: 'Try again', exact: true }).count()) === 1, 'try again');
    await context.close();
  });

  await check('without a dorvel the request shows on the page; the finish sends the place, then finishes', async () => {
    const fake = await onboardPage({ ...onboarding(3), onboard_try_card: () => { throw refusal('no dorvel'); } });
    await fake.page.getByRole('button', { name: 'Send a practice request', exact: true }).click();
    await fake.page.locator('.stage.open .request').waitFor({ timeout: WAIT });
    await fake.page.locator('.request button.deny').click();
    await fake.page.locator('.stage[data-try="denied"]').waitFor({ timeout: WAIT });
    await fake.page.getByRole('button', { name: 'Continue', exact: true }).click();
    await fake.page.waitForFunction(() => document.querySelector('main')?.dataset.step === '4', null, { timeout: WAIT });
    expect((await fake.page.locator('section.body .lead').textContent()) === 'Clay is waiting at the top of your screen.', 'waiting line');
    await fake.page.getByRole('button', { name: 'Open the dorvel', exact: true }).click();
    await fake.called('onboard_finish');
    const order = fake.calls.map((c) => c.cmd).filter((c) => ['set_dorvel_style', 'onboard_finish', 'reveal_dorvel'].includes(c));
    expect(JSON.stringify(order) === '["set_dorvel_style","onboard_finish"]', `order ${order}`);
    await fake.close();
  });
});
