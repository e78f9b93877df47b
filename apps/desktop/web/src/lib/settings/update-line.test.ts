// The update line through its phases, and the two-click confirmation.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../../../tests/unit/fake-storage';
import { ManualClock, flush } from '../../../tests/unit/manual-clock';
import { installFakeShell } from '../shell/fake';
import { UPDATE_KEY } from '../shared/update';
import { confirmState, press } from './confirm';
import { checkNow, lineView, onProgress, onReady, pressRollback, readNotice, restartNow, showsRestart, updateLine } from './update-line';

let storage: FakeStorage;
beforeEach(() => {
  storage = new FakeStorage();
  vi.stubGlobal('localStorage', storage);
});
afterEach(() => vi.unstubAllGlobals());

function answering(reply: unknown | Error) {
  const calls: string[] = [];
  let settle: (() => void) | undefined;
  const call = async <T>(cmd: string): Promise<T> => {
    calls.push(cmd);
    await new Promise<void>((resolve) => (settle = resolve));
    if (reply instanceof Error) throw reply;
    return reply as T;
  };
  return { call, calls, answer: () => settle?.() };
}

describe('Check now', () => {
  it('checking, then downloading after 1.5 s, then up to date with the running version, then idle after 4 s', async () => {
    const clock = new ManualClock();
    const line = updateLine();
    const native = answering({ upToDate: true, version: '0.9.0' });
    const running = checkNow(line, native.call, clock, '1.2.0');
    expect(lineView(line)).toMatchObject({ kind: 'progress', text: 'Checking for updates…', indeterminate: true, bar: 40 });
    await clock.advance(1499);
    expect(line.phase).toBe('checking');
    await clock.advance(1);
    expect(lineView(line)).toMatchObject({ kind: 'progress', text: 'Downloading…' });
    onProgress(line, { phase: 'downloading', percent: 41.6 });
    expect(lineView(line)).toMatchObject({ text: 'Downloading… 42%', bar: 42, indeterminate: false });
    onProgress(line, { phase: 'downloading', percent: 180 });
    expect(lineView(line).bar).toBe(100);
    native.answer();
    await running;
    expect(lineView(line)).toEqual({ kind: 'current', text: 'Version 1.2.0', bar: null, indeterminate: false, failed: false });
    await clock.advance(3999);
    expect(line.phase).toBe('current');
    await clock.advance(1);
    expect(line.phase).toBe('idle');
  });

  it('a second click while a check runs asks nothing more', async () => {
    const clock = new ManualClock();
    const line = updateLine();
    const native = answering({ upToDate: true });
    void checkNow(line, native.call, clock, '1.0.0');
    await checkNow(line, native.call, clock, '1.0.0');
    expect(native.calls).toEqual(['update_check']);
  });

  it('a newer version verifies, and after 8 s still verifying says it is ready', async () => {
    const clock = new ManualClock();
    const line = updateLine();
    const native = answering({ upToDate: false, version: '2.0.0' });
    const running = checkNow(line, native.call, clock, '1.0.0');
    native.answer();
    await running;
    expect(lineView(line)).toMatchObject({ kind: 'progress', text: 'Verifying…' });
    await clock.advance(8000);
    expect(lineView(line)).toEqual({ kind: 'text', text: 'Tam Boa 2.0.0 is ready', bar: null, indeterminate: false, failed: false });
  });

  it('a failed check is marked failed with its text', async () => {
    const clock = new ManualClock();
    const line = updateLine();
    const native = answering(new Error('offline'));
    const running = checkNow(line, native.call, clock, '1.0.0');
    native.answer();
    await running;
    expect(lineView(line)).toEqual({ kind: 'text', text: 'Could not check right now. Try again later.', bar: null, indeterminate: false, failed: true });
    expect(clock.pending()).toBe(0);
  });
});

describe('the stored notice', () => {
  it('update_ready stores the notice and shows it; Restart now shows instead of Check now', () => {
    const clock = new ManualClock();
    const line = updateLine();
    line.phase = 'downloading';
    onReady(line, { version: '3.1.0', notes: ['Faster'] }, clock);
    expect(JSON.parse(storage.getItem(UPDATE_KEY)!)).toEqual({ version: '3.1.0', notes: ['Faster'], seenOnDorvel: false });
    expect(lineView(line)).toMatchObject({ kind: 'ready', text: 'Tam Boa 3.1.0 is ready' });
    expect(showsRestart(line)).toBe(true);
  });

  it('a notice not newer than the running version is removed', () => {
    storage.setItem(UPDATE_KEY, JSON.stringify({ version: '1.0.0', notes: [], seenOnDorvel: true }));
    const line = updateLine();
    readNotice(line, '1.0.0');
    expect([line.notice, storage.getItem(UPDATE_KEY)]).toEqual([null, null]);
  });

  it.each([
    ['install refused', { update_install_now: () => { throw new Error('card open'); } }, 'Finish the open card first, then restart.'],
    ['relaunch failed', { update_install_now: () => null, app_relaunch: () => { throw new Error('no'); } }, 'It installs the next time Tam Boa starts.']
  ])('Restart now when the %s', async (_name, handlers, said) => {
    const fake = installFakeShell(handlers);
    try {
      const line = updateLine();
      await restartNow(line);
      expect([line.text, line.installing]).toEqual([said, false]);
    } finally {
      fake.restore();
    }
  });
});

describe('the two-click confirmation', () => {
  it('arms on the first click, disarms after 5 s, acts on a second click inside them', async () => {
    const clock = new ManualClock();
    const state = confirmState();
    expect(press(state, clock)).toBe(false);
    expect(state.armed).toBe(true);
    await clock.advance(5000);
    expect(state.armed).toBe(false);
    // After the 5 s the next click only arms again.
    expect(press(state, clock)).toBe(false);
    await clock.advance(4999);
    expect(press(state, clock)).toBe(true);
    expect(state).toMatchObject({ armed: false, running: true });
    expect(press(state, clock)).toBe(false);
  });

  it('Previous version goes back after two clicks; a failure says so', async () => {
    const clock = new ManualClock();
    const line = updateLine();
    line.previous = '1.4.0';
    const calls: string[] = [];
    const call = async <T>(cmd: string): Promise<T> => {
      calls.push(cmd);
      throw new Error('no package');
    };
    await pressRollback(line, call, clock);
    expect(calls).toEqual([]);
    await pressRollback(line, call, clock);
    await flush();
    expect(calls).toEqual(['update_rollback']);
    expect([line.phase, line.text, line.rollback.running]).toEqual(['failed', "Couldn't go back. Your current version keeps running.", false]);
  });
});
