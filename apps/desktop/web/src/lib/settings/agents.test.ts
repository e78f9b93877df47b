// The Agents section: row states from recorded lists, the capability
// entries, the connect run's steps and timers, and the relay switch.
import { describe, expect, it } from 'vitest';
import { ManualClock, flush } from '../../../tests/unit/manual-clock';
import {
  AGENTS,
  agentsState,
  capCards,
  chooseAgent,
  connectable,
  entriesFor,
  ridePercent,
  rowState,
  runConnect,
  ruleMeta,
  ruleWhat,
  stateWord,
  stepsOf,
  toggleRelay,
  type Rule
} from './agents';

// As agents_overview answered on a machine with Codex connected and
// trusted, Claude Code connected but stale, Gemini installed and Cline
// connected with hooks still off.
const OVERVIEW = [
  { id: 'claude', present: true, connected: true, autoRunOn: false, testedWith: null, stale: true, needsTrust: false, needsRestart: false, needsEnable: false, surfaces: ['cli', 'editor'] },
  { id: 'codex', present: true, connected: true, autoRunOn: true, testedWith: '0.41.0', stale: false, needsTrust: false, needsRestart: true, needsEnable: false, surfaces: ['app', 'cli'] },
  { id: 'gemini', present: true, connected: false, autoRunOn: false, testedWith: null, stale: false, needsTrust: false, needsRestart: false, needsEnable: false, surfaces: [] },
  { id: 'cline', present: true, connected: true, autoRunOn: false, testedWith: null, stale: false, needsTrust: true, needsRestart: false, needsEnable: true, surfaces: ['editor'] },
  { id: 'grok', present: true, connected: true, autoRunOn: false, testedWith: null, stale: false, needsTrust: true, needsRestart: false, needsEnable: false, surfaces: [] }
];

describe('agent rows', () => {
  it.each([
    ['claude', 'agent.reconnect', '#FF9F0A', 'Terminal + Editor', true],
    ['codex', 'agent.autoRunOn', '#30D158', 'Terminal + App', false],
    ['gemini', 'agent.off', '#8F8D89', '', true],
    ['cline', 'agent.needsEnable', '#FF9F0A', 'Editor', false],
    ['grok', 'agent.needsTrust', '#FF9F0A', '', false],
    ['hermes', 'agent.notInstalled', '#666461', '', false]
  ])('%s reads %s', (id, key, colour, surfaces, canConnect) => {
    const row = rowState(id, OVERVIEW, [], [], undefined);
    expect([stateWord(row), row.surfaces, connectable(row)]).toEqual([{ key, colour }, surfaces, canConnect]);
  });

  it('once the settings are read, auto-run follows the page list and not the overview', () => {
    expect(stateWord(rowState('codex', OVERVIEW, [], [], [])).key).toBe('agent.connected');
    expect(stateWord(rowState('grok', OVERVIEW.slice(0, 1), [], [], ['grok'])).key).toBe('agent.notInstalled');
  });

  it('without an overview, present comes from the detected rows and connected from the self-test rows', () => {
    const detected = [{ id: 'cursor', present: true }];
    const selftest = [{ id: 'cursor', present: false, hookInstalled: true }, { id: 'amp', present: true, hookInstalled: false }];
    expect(rowState('cursor', [], detected, selftest, undefined)).toMatchObject({ present: true, connected: true });
    expect(rowState('amp', [], [], selftest, undefined)).toMatchObject({ present: true, connected: false });
  });

  it('the chosen agent becomes the first connected one of the list, else the first present one', () => {
    const state = agentsState();
    state.overview = OVERVIEW;
    chooseAgent(state, undefined);
    expect(state.chosen).toBe('claude');
    state.overview = [{ id: 'kiro', present: true }, { id: 'amp', present: true }];
    chooseAgent(state, undefined);
    expect(state.chosen).toBe('amp');
    state.overview = [];
    chooseAgent(state, undefined);
    expect(state.chosen).toBe('amp');
  });

  it('lists 22 agents', () => {
    expect(AGENTS.map((a) => a.id)).toHaveLength(22);
  });
});

describe('capability entries', () => {
  const caps = [
    { agent: 'claude', surface: 'cloud', rows: {}, closed: { policy: 'deny' } },
    { agent: 'claude-desktop', surface: 'org-plugin', rows: {} },
    { agent: 'claude', surface: 'cli', rows: { commands: { tier: 'dorvel', note: 'cap.note.denyOnly', verified: { kind: 'live', date: '2026-03-04' } }, usage: { tier: 'notyet', note: 'made up' }, done: { tier: 'nudge' } } },
    { agent: 'codex-app', surface: 'app', rows: {} },
    { agent: 'codex', surface: 'cli', rows: {} }
  ];

  it('Claude Code shows its terminal, desktop and cloud entries in that order; Codex its CLI and app', () => {
    expect(entriesFor('claude', caps).map((e) => `${e.agent}/${e.surface}`)).toEqual(['claude/cli', 'claude-desktop/org-plugin', 'claude/cloud']);
    expect(entriesFor('codex', caps).map((e) => e.agent)).toEqual(['codex', 'codex-app']);
    expect(entriesFor('gemini', caps)).toEqual([]);
    expect(entriesFor('claude', null)).toEqual([]);
  });

  it('cards by tier, a listed note with the agent named, an unlisted note dropped, the live date', () => {
    expect(capCards(caps[2], 'Claude Code')).toEqual([
      { tier: 'dorvel', title: 'Answers on the dorvel', mark: '✓', rows: [{ key: 'commands', title: 'Commands', note: 'Claude Code takes only a deny from Tam Boa.', verified: 'Tested live on Mar 4, 2026' }] },
      { tier: 'nudge', title: 'Nudges you to answer in Claude Code', mark: '↗', rows: [{ key: 'done', title: 'Finished tasks', note: '', verified: '' }] },
      { tier: 'notyet', title: 'Not supported yet', mark: '×', rows: [{ key: 'usage', title: 'Usage limits', note: '', verified: '' }] }
    ]);
  });
});

describe('the connect run', () => {
  it('Codex steps write, trust, verify; Gemini write, enable, verify; Claude write, verify', () => {
    expect([stepsOf('codex'), stepsOf('gemini'), stepsOf('claude')]).toEqual([
      ['write', 'trust', 'verify'],
      ['write', 'enable', 'verify'],
      ['write', 'verify']
    ]);
  });

  function native(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
    const calls: [string, Record<string, unknown>][] = [];
    const listeners = new Map<string, (payload: unknown) => void>();
    return {
      calls,
      fire: (name: string, payload: unknown) => listeners.get(name)?.(payload),
      listening: () => [...listeners.keys()],
      hooks: (clock: ManualClock, reload: () => Promise<void> = async () => {}) => ({
        clock,
        reload,
        listen: (name: string, handler: (payload: unknown) => void) => {
          listeners.set(name, handler);
          return () => listeners.delete(name);
        },
        call: async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
          calls.push([cmd, args]);
          const handler = handlers[cmd];
          if (!handler) throw new Error(`Command ${cmd} not found`);
          return handler(args) as T;
        }
      })
    };
  }

  it('a preview not ready yet is asked again every 500 ms; the apply carries its hash; steps move on events and never back', async () => {
    const clock = new ManualClock();
    let refusals = 6;
    const fake = native({
      user_hook_preview: () => {
        if (refusals-- > 0) throw new Error("Tam Boa isn't ready yet.");
        return { diffHash: 'abc123', blocked: false };
      },
      user_hook_apply: () => null
    });
    const state = agentsState();
    let reloaded = 0;
    const done = runConnect(state, ['codex'], fake.hooks(clock, async () => void reloaded++));
    await flush();
    const row = state.run!.rows[0];
    expect([row.status, row.step, state.busy, fake.listening()]).toEqual(['run', 0, 'codex', ['agent-connect-step']]);
    fake.fire('agent-connect-step', { agent: 'codex', step: 'trust' });
    expect(row.step).toBe(1);
    fake.fire('agent-connect-step', { agent: 'codex', step: 'write' });
    expect(row.step).toBe(1);
    await clock.advance(5000);
    await done;
    expect(fake.calls.map(([cmd]) => cmd)).toEqual([...Array(7).fill('user_hook_preview'), 'user_hook_apply']);
    expect(fake.calls[7][1]).toEqual({ agent: 'codex', diffHash: 'abc123' });
    expect([row.status, row.step, state.run!.finished, state.run!.cheers, state.busy, reloaded, fake.listening()]).toEqual(['ok', 3, true, 1, '', 1, []]);
  });

  it('the 650 ms timer moves a row one step on while before its last; a row takes at least 900 ms', async () => {
    const clock = new ManualClock();
    let answer: (() => void) | undefined;
    const fake = native({
      claude_preview: () => ({ diffHash: 'h', blocked: false }),
      claude_apply: () => new Promise<void>((resolve) => (answer = resolve))
    });
    const state = agentsState();
    const done = runConnect(state, ['gemini', 'claude'], { ...fake.hooks(clock), call: fake.hooks(clock).call });
    await flush();
    // Gemini has no handler: it fails at once, and the run goes on.
    await clock.advance(350);
    const [gemini, claude] = state.run!.rows;
    expect([gemini.status, gemini.error]).toEqual(['err', 'Command user_hook_preview not found']);
    expect(claude.status).toBe('run');
    await clock.advance(650);
    expect(claude.step).toBe(1);
    await clock.advance(1300);
    expect(claude.step).toBe(1);
    answer!();
    await clock.advance(0);
    expect(claude.status).toBe('ok');
    await clock.advance(350);
    await done;
    expect(state.run!.finished).toBe(true);
  });

  it.each([
    ['a blocked preview without a reason', { blocked: true }, 'Tam Boa could not connect this agent.'],
    ['a blocked preview with its reason', { blocked: true, blockedReason: 'Cursor is running.' }, 'Cursor is running.']
  ])('%s fails the row', async (_name, preview, error) => {
    const clock = new ManualClock();
    const fake = native({ user_hook_preview: () => preview });
    const state = agentsState();
    const done = runConnect(state, ['cursor'], fake.hooks(clock));
    await clock.advance(400);
    await done;
    expect([state.run!.rows[0].status, state.run!.rows[0].error]).toEqual(['err', error]);
    expect(fake.calls.map(([c]) => c)).toEqual(['user_hook_preview']);
  });

  it('after 20 refusals the row fails with the refusal', async () => {
    const clock = new ManualClock();
    const fake = native({
      user_hook_preview: () => {
        throw new Error('The bridge is not ready.');
      }
    });
    const state = agentsState();
    const done = runConnect(state, ['amp'], fake.hooks(clock));
    await clock.advance(20 * 500);
    await done;
    expect(fake.calls).toHaveLength(20);
    expect(state.run!.rows[0].error).toBe('The bridge is not ready.');
  });

  it('a run is refused while another exists, and ids outside the list are ignored', async () => {
    const clock = new ManualClock();
    const fake = native({});
    const state = agentsState();
    await runConnect(state, ['nobody'], fake.hooks(clock));
    expect(state.run).toBeNull();
    state.run = { rows: [], current: 0, finished: false, cheers: 0, fun: '' };
    await runConnect(state, ['codex'], fake.hooks(clock));
    expect(fake.calls).toEqual([]);
  });

  it('the pet rides at (step + 0.5) / (steps + 0.5) of the cable', () => {
    expect(ridePercent({ id: 'claude', status: 'run', step: 0, steps: ['write', 'verify'], error: '' })).toBe(20);
    expect(ridePercent({ id: 'claude', status: 'ok', step: 2, steps: ['write', 'verify'], error: '' })).toBe(100);
  });
});

describe('rules and the relay', () => {
  const rule = (pattern: string, project: string): Rule => ({ id: '1', agent: 'codex', pattern, project, addedAt: 'Mar 4', addedAtUnix: null });

  it('a rule of * reads as the whole project; its meta names the last folder', () => {
    expect(ruleWhat(rule('*', ''))).toBe('Everything in this project');
    expect(ruleMeta(rule('npm test', '/home/ada/work/shop/'))).toBe('shop · added Mar 4');
    expect(ruleMeta(rule('npm test', ''))).toBe('Added Mar 4');
  });

  it('turning the relay off clears connected and reads the status again', async () => {
    const clock = new ManualClock();
    const calls: unknown[] = [];
    const state = agentsState();
    state.relay = { enabled: true, connected: true, lastEventAt: 5 };
    const call = async <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
      calls.push([cmd, args]);
      if (cmd === 'relay_status') throw new Error('busy');
      return null as T;
    };
    void clock;
    await toggleRelay(state, call);
    expect(calls).toEqual([['relay_set_enabled', { enabled: false }], ['relay_status', undefined]]);
    expect(state.relay).toMatchObject({ enabled: false, connected: false });
  });
});
