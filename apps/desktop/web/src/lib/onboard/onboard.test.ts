import { describe, expect, it } from 'vitest';
import type { Invoke, Timing } from '../connect/connect';
import {
  autoRunTip,
  chooseSpecies,
  clampStep,
  foundAgents,
  mainButton,
  mainButtonText,
  missingAgents,
  openPage,
  sendPractice,
  setName,
  startState,
  tryResult,
  turnOnAutoRun
} from './onboard';

type Handler = (args: Record<string, unknown>) => unknown;

function native(handlers: Record<string, Handler>) {
  const calls: string[] = [];
  const call: Invoke = async <T>(cmd: string, args: Record<string, unknown> = {}) => {
    calls.push(Object.keys(args).length ? `${cmd} ${JSON.stringify(args)}` : cmd);
    const handler = handlers[cmd];
    if (!handler) throw new Error(`Command ${cmd} not found`);
    return handler(args) as T;
  };
  return { call, calls };
}

const noWait: Timing = { attempts: 20, spacingMs: 500, sleep: async () => {} };
const detected = (...ids: string[]) => ids.map((id) => ({ id, present: true, surfaces: [] }));

describe('the step the page opens at', () => {
  it.each([
    [3, 3], [1, 1], [4, 4], [0, 1], [9, 4], [-2, 1], [2.7, 2], ['3', 1], [null, 1], [Number.NaN, 1]
  ])('%s shows step %s', (answer, step) => expect(clampStep(answer)).toBe(step));

  it('an error opens step 1 with nothing found, and a pet chosen before is taken', async () => {
    const state = startState();
    await openPage(state, native({ pet_screen: () => ({ chosen: true, species: 'bit', name: 'Mochi' }) }).call);
    expect([state.step, state.detected, state.species, state.name]).toEqual([1, [], 'bit', 'Mochi']);
    const other = startState();
    await openPage(other, native({ onboard_step: () => 2, pet_screen: () => ({ chosen: false, species: 'gus', name: 'G' }) }).call);
    expect([other.step, other.species, other.name]).toEqual([2, 'clay', 'Clay']);
  });
});

describe('the pet', () => {
  it('cuts every name to 16 characters, counting characters, not UTF-16 units', () => {
    const state = startState();
    setName(state, 'Bartholomew the Great');
    expect(state.name).toBe('Bartholomew the ');
    setName(state, '🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱🐱');
    expect(Array.from(state.name)).toHaveLength(16);
  });

  it('a new species renames a default or blank name, keeps a typed one, and is saved cut', async () => {
    const { call, calls } = native({ pet_choose: () => null });
    const state = startState();
    await chooseSpecies(state, 'bit', call);
    expect([state.name, state.cheer]).toEqual(['Bit', 1]);
    setName(state, '   ');
    await chooseSpecies(state, 'noir', call);
    expect(state.name).toBe('Noir');
    setName(state, 'Sir Reginald Fluffington');
    await chooseSpecies(state, 'gus', call);
    expect([state.name, state.cheer]).toEqual(['Sir Reginald Flu', 3]);
    expect(calls.at(-1)).toBe('pet_choose {"species":"gus","name":"Sir Reginald Flu"}');
    expect(mainButtonText(state)).toBe('Continue with Sir Reginald Flu');
  });

  it('a failed save stays on step 1 with its text', async () => {
    const state = startState();
    await mainButton(state, native({ pet_choose: () => { throw new Error('The account said no.'); } }).call);
    expect([state.step, state.note, state.busy]).toEqual([1, 'The account said no.', false]);
  });
});

describe('connecting the agents found', () => {
  it('lists found agents in catalogue order and names the rest', async () => {
    const state = startState();
    await openPage(state, native({ detected_agents: () => [...detected('codex', 'claude'), { id: 'cursor', present: false }] }).call);
    expect(foundAgents(state).map((a) => a.id)).toEqual(['claude', 'codex']);
    expect(state.selected).toEqual({ claude: true, codex: true });
    expect(missingAgents(state).map((a) => a.id)).not.toContain('claude');
    expect(missingAgents(state).map((a) => a.id)).toContain('cursor');
  });

  it('connects each selected agent, retries a preview that is not ready, and lists the failures', async () => {
    let claudeTries = 0;
    const { call, calls } = native({
      detected_agents: () => detected('claude', 'codex', 'gemini'),
      claude_preview: () => {
        if (++claudeTries < 3) throw Object.assign(new Error('Noch nicht bereit.'), { key: 'err.notReady' });
        return { diff: '--- a\n+++ a\n+x\n', diffHash: 'hc', warnings: [], blocked: false };
      },
      claude_apply: () => 'Connected.',
      user_hook_preview: (args) => ({ diff: '+++ b\n', diffHash: `h-${args.agent}`, warnings: [], blocked: false }),
      user_hook_apply: (args) => {
        if (args.agent === 'codex') throw new Error('That could not be saved. Try again.');
        return 'Connected.';
      }
    });
    const state = startState();
    await openPage(state, call);
    state.selected.gemini = false;
    state.step = 2;
    calls.length = 0;
    await mainButton(state, call, noWait);
    expect(calls).toEqual([
      'claude_preview', 'claude_preview', 'claude_preview', 'claude_apply {"diffHash":"hc"}',
      'user_hook_preview {"agent":"codex"}', 'user_hook_apply {"agent":"codex","diffHash":"h-codex"}'
    ]);
    expect([state.step, state.note]).toEqual([3, 'Codex could not be connected. You can try again in Settings → Agents.']);
  });

  it('the auto-run tip goes to the next selected auto-run agent once turned on', async () => {
    const { call } = native({ detected_agents: () => detected('cursor', 'grok', 'windsurf'), recommend_auto_run: () => ['cursor'] });
    const state = startState();
    await openPage(state, call);
    state.selected.cursor = false;
    expect(autoRunTip(state)?.id).toBe('windsurf');
    await turnOnAutoRun(state, call);
    expect(autoRunTip(state)).toBeUndefined();
    state.selected.cursor = true;
    expect(autoRunTip(state)?.id).toBe('cursor');
  });
});

describe('the practice request and the finish', () => {
  it('is sent with the cut name and answered on the dorvel, or shown here when it cannot be', async () => {
    const { call, calls } = native({ onboard_try_card: () => null });
    const state = startState();
    setName(state, 'Clementine Clayworth');
    await sendPractice(state, call);
    expect(calls).toEqual(['onboard_try_card {"species":"clay","name":"Clementine Clayw"}']);
    expect([state.tryState, state.shownOnDorvel]).toEqual(['ask', true]);
    tryResult(state, 'deny');
    expect([state.tryState, state.shownOnDorvel]).toEqual(['denied', false]);
    await sendPractice(state, native({}).call);
    expect([state.tryState, state.shownOnDorvel]).toEqual(['ask', false]);
  });

  it('finishes with the chosen place; a failed finish shows the dorvel and stays', async () => {
    const ok = native({ set_dorvel_style: () => null, onboard_finish: () => null });
    const state = startState();
    state.step = 4;
    state.place = 'floating';
    await mainButton(state, ok.call);
    expect(ok.calls).toEqual(['set_dorvel_style {"style":"floating"}', 'onboard_finish']);
    const failing = native({ onboard_finish: () => { throw new Error('Setup could not be saved.'); }, reveal_dorvel: () => null });
    await mainButton(state, failing.call);
    expect(failing.calls).toEqual(['set_dorvel_style {"style":"floating"}', 'onboard_finish', 'reveal_dorvel']);
    expect([state.step, state.note, state.busy]).toEqual([4, 'Setup could not be saved.', false]);
  });
});
