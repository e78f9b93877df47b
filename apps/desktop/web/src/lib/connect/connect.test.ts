import { describe, expect, it } from 'vitest';
import {
  alreadyConnected,
  connectEntry,
  connectable,
  disconnectEntry,
  emptyState,
  entryOf,
  isNotReady,
  loadEverything,
  loadPreview,
  type Invoke,
  type PreviewReply,
  type Timing
} from './connect';

type Handler = (args: Record<string, unknown>) => unknown;

/** A native side from a table; a handler that throws fails the call with
 *  what it threw (an Error keeps a `key` the way the shell sets it). */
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

function marked(key: string, message: string): Error {
  return Object.assign(new Error(message), { key });
}

/** Sleeps that only count: the retry spacing is read, not waited. */
function countingTiming(): Timing & { slept: number[] } {
  const slept: number[] = [];
  return { attempts: 20, spacingMs: 500, sleep: async (ms) => void slept.push(ms), slept };
}

const preview = (diff: string, more: Partial<PreviewReply> = {}): PreviewReply => ({
  diff,
  diffHash: 'h1',
  warnings: [],
  blocked: false,
  ...more
});

const row = (id: string, kind = 'user') => ({ id, name: id.toUpperCase(), support: 'dorvel', note: '', kind });

describe('when an entry counts as connected', () => {
  it.each([
    ['nothing to write', 'No changes.\n', true],
    ['two files, both unchanged', 'No changes.\n\nNo changes.\n', true],
    ['a file to change', '--- /h/.codex/hooks.json\n+++ /h/.codex/hooks.json\n+x\n', false],
    ['the agent file unchanged, a further file to change', 'No changes.\n\n--- /h/p.js\n+++ /h/p.js\n+x\n', false],
    ['a "+++" inside a line is no file header', 'No changes.\n a +++ b\n', true]
  ])('%s', (_name, diff, connected) => {
    expect(alreadyConnected(preview(diff))).toBe(connected);
    const entry = { ...entryOf(row('codex')), preview: preview(diff) };
    expect(connectable(entry)).toBe(!connected);
  });

  it('a blocked preview, a running connect or a finished one is not connectable', () => {
    const base = { ...entryOf(row('codex')), preview: preview('--- a\n+++ a\n+x\n') };
    expect(connectable(base)).toBe(true);
    expect(connectable({ ...base, preview: preview('--- a\n+++ a\n', { blocked: true }) })).toBe(false);
    expect(connectable({ ...base, writing: true })).toBe(false);
    expect(connectable({ ...base, result: 'connected' })).toBe(false);
    expect(connectable({ ...base, preview: null })).toBe(false);
  });
});

describe('the not-ready refusal', () => {
  it.each([
    [marked('err.notReady', 'Tam Boa ist noch nicht bereit.'), true],
    [new Error("Tam Boa isn't ready yet."), true],
    [new Error('The BRIDGE IS NOT READY'), true],
    [marked('err.previewChanged', 'That could not be saved. Try again.'), false],
    [new Error('That agent isn’t available.'), false]
  ])('%s', (error, ready) => expect(isNotReady(error)).toBe(ready));
});

describe('loading the previews', () => {
  it('asks again 500 ms apart while not ready, 20 attempts in all, then keeps the last text', async () => {
    const { call, calls } = native({
      claude_preview: () => {
        throw marked('err.notReady', 'Tam Boa ist noch nicht bereit.');
      }
    });
    const timing = countingTiming();
    const entry = entryOf(row('claude', 'claude'));
    await loadPreview(entry, call, timing);
    expect(calls).toHaveLength(20);
    expect(timing.slept).toEqual(Array(19).fill(500));
    expect([entry.preview, entry.error]).toEqual([null, 'Tam Boa ist noch nicht bereit.']);
  });

  it('any other failure stops at once with its filtered text', async () => {
    const { call, calls } = native({
      user_hook_preview: () => {
        throw new Error('cannot read C:\\Users\\ann\\.codex\\hooks.json');
      }
    });
    const entry = entryOf(row('codex'));
    await loadPreview(entry, call, countingTiming());
    expect(calls).toEqual(['user_hook_preview {"agent":"codex"}']);
    expect(entry.error).toBe('Something went wrong. Nothing else was changed.');
  });

  it('loads the notice and the catalogue, then every preview; a failed catalogue empties the list', async () => {
    let ready = 0;
    const { call } = native({
      bridge_notice: () => 'The port changed.',
      connect_catalog: () => [row('claude', 'claude'), row('codex')],
      claude_preview: () => {
        if (++ready < 4) throw marked('err.notReady', 'not yet');
        return preview('No changes.\n');
      },
      user_hook_preview: () => preview('--- a\n+++ a\n+x\n')
    });
    const state = emptyState();
    await loadEverything(state, call, countingTiming());
    expect(state.notice).toBe('The port changed.');
    expect(state.entries.map((e) => [e.id, e.error, alreadyConnected(e.preview), connectable(e)])).toEqual([
      ['claude', '', true, false],
      ['codex', '', false, true]
    ]);

    const broken = native({ bridge_notice: () => null, connect_catalog: () => { throw new Error('the list broke'); } });
    await loadEverything(state, broken.call, countingTiming());
    expect([state.entries, state.pageError, state.notice]).toEqual([[], 'the list broke', null]);
  });
});

describe('connect and disconnect', () => {
  it('connects with the preview digest through each kind of command', async () => {
    const { call, calls } = native({ claude_apply: () => 'Connected.', user_hook_apply: () => 'Connected.' });
    const claude = { ...entryOf(row('claude', 'claude')), preview: preview('--- a\n+++ a\n+x\n') };
    const codex = { ...entryOf(row('codex')), preview: preview('--- b\n+++ b\n+y\n', { diffHash: 'h2' }) };
    await connectEntry(claude, call);
    await connectEntry(codex, call);
    expect(calls).toEqual(['claude_apply {"diffHash":"h1"}', 'user_hook_apply {"agent":"codex","diffHash":"h2"}']);
    expect([claude.result, codex.result, connectable(codex)]).toEqual(['connected', 'connected', false]);
  });

  it('a file changed since its preview is previewed again instead of showing a save failure', async () => {
    const { call, calls } = native({
      user_hook_apply: () => {
        throw marked('err.previewChanged', 'That could not be saved. Try again.');
      },
      user_hook_preview: () => preview('--- b\n+++ b\n+z\n', { diffHash: 'h3' })
    });
    const entry = { ...entryOf(row('codex')), preview: preview('--- b\n+++ b\n+y\n') };
    await connectEntry(entry, call);
    expect(calls).toEqual(['user_hook_apply {"agent":"codex","diffHash":"h1"}', 'user_hook_preview {"agent":"codex"}']);
    expect([entry.error, entry.result, entry.preview?.diffHash, connectable(entry)]).toEqual(['', '', 'h3', true]);
  });

  it('disconnect restores and previews again; a failed restore keeps the preview', async () => {
    const { call, calls } = native({
      user_hook_restore: () => 'Disconnected.',
      claude_preview: () => preview('--- a\n+++ a\n+x\n', { diffHash: 'h9' })
    });
    const claude = { ...entryOf(row('claude', 'claude')), preview: preview('No changes.\n') };
    await disconnectEntry(claude, call);
    expect(calls).toEqual(['user_hook_restore {"agent":"claude"}', 'claude_preview']);
    expect([claude.result, claude.preview?.diffHash]).toEqual(['disconnected', 'h9']);

    const failing = native({ user_hook_restore: () => { throw new Error('That could not be saved. Try again.'); } });
    const kept = preview('No changes.\n');
    const codex = { ...entryOf(row('codex')), preview: kept };
    await disconnectEntry(codex, failing.call);
    expect([codex.error, codex.result, codex.preview]).toEqual(['That could not be saved. Try again.', '', kept]);
  });
});
