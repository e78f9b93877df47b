import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from './fake';
import { currentWindow, dragRegion, emit, invoke, listen, resolveCall } from './shell';

describe('the page side of the shell', () => {
  it('answers calls through the native reply and fails with its error text', async () => {
    const native = installFakeShell({
      add: (args) => (args.a as number) + (args.b as number),
      broken: () => {
        throw new Error('invalid args `a` for command `broken`: missing');
      }
    });
    await expect(invoke('add', { a: 2, b: 3 })).resolves.toBe(5);
    await expect(invoke('broken')).rejects.toThrow('invalid args `a` for command `broken`: missing');
    await expect(invoke('nothing')).rejects.toThrow('Command nothing not found');
    await currentWindow.close().catch(() => {});
    await emit('ping', { at: 1 }).catch(() => {});
    expect(native.calls.map((c) => c.cmd)).toEqual(['add', 'broken', 'nothing', 'shell:window.close', 'shell:event.emit']);
    expect(native.calls[4].args).toEqual({ event: 'ping', payload: { at: 1 } });
    native.restore();
  });

  it('keeps the key of a marked refusal beside its text', async () => {
    const native = installFakeShell({
      marked: () => {
        throw { key: 'err.notReady', message: 'Tam Boa ist noch nicht bereit.' };
      },
      odd: () => {
        throw { code: 7 };
      }
    });
    const marked = await invoke('marked').catch((e) => e);
    expect([marked.message, marked.key]).toEqual(['Tam Boa ist noch nicht bereit.', 'err.notReady']);
    const odd = await invoke('odd').catch((e) => e);
    expect([odd.message, odd.key]).toEqual(['{"code":7}', undefined]);
    native.restore();
  });

  it('a reloaded page takes no answer meant for a call of the page before it', async () => {
    const posted = (mod: typeof import('./shell')) => {
      const ids: number[] = [];
      mod.installTransport({ post: (m) => ids.push((JSON.parse(m) as { id: number }).id) });
      return ids;
    };
    vi.resetModules();
    const before = await import('./shell');
    const oldIds = posted(before);
    void before.invoke('slow');
    await new Promise((r) => setTimeout(r, 2));
    vi.resetModules();
    const after = await import('./shell');
    const newIds = posted(after);
    let settled = false;
    const call = after.invoke('fresh').then((v) => (settled = true, v));
    after.resolveCall(oldIds[0], true, 'late answer of the old page');
    await Promise.resolve();
    expect(settled).toBe(false);
    expect(newIds[0]).toBeGreaterThan(oldIds[0]);
    after.resolveCall(newIds[0], true, 'own');
    await expect(call).resolves.toBe('own');
    before.installTransport(null);
    after.installTransport(null);
  });

  it('sends the calls of one turn as one message in their order, and a lone call as itself', async () => {
    const posted: string[] = [];
    vi.stubGlobal('window', { webkit: { messageHandlers: { tamboa: { postMessage: (m: string) => posted.push(m) } } } });
    const mod = await import('./shell');
    const calls = [mod.invoke('first', { n: 1 }), mod.invoke('second'), mod.invoke('third', { line: 'a,b]' })];
    expect(posted).toEqual([]);
    await Promise.resolve();
    expect(posted).toHaveLength(1);
    const sent = JSON.parse(posted[0]) as { id: number; cmd: string; args: unknown }[];
    expect(sent.map((c) => [c.cmd, c.args])).toEqual([['first', { n: 1 }], ['second', {}], ['third', { line: 'a,b]' }]]);
    sent.forEach((c, i) => mod.resolveCall(c.id, true, i));
    await expect(Promise.all(calls)).resolves.toEqual([0, 1, 2]);

    const alone = mod.invoke('alone');
    await Promise.resolve();
    const lone = JSON.parse(posted[1]) as { id: number; cmd: string };
    expect(lone.cmd).toBe('alone');
    mod.resolveCall(lone.id, true, 'done');
    await expect(alone).resolves.toBe('done');
    vi.unstubAllGlobals();
  });

  it('fails every call of a turn whose message cannot be sent', async () => {
    const postMessage = () => {
      throw new Error('the page is going');
    };
    vi.stubGlobal('window', { webkit: { messageHandlers: { tamboa: { postMessage } } } });
    const mod = await import('./shell');
    const calls = [mod.invoke('one'), mod.invoke('two')].map((c) => c.catch((e: Error) => e.message));
    await expect(Promise.all(calls)).resolves.toEqual(['the page is going', 'the page is going']);
    vi.unstubAllGlobals();
  });

  it('without a native side a call fails instead of hanging', async () => {
    await expect(invoke('anything')).rejects.toThrow('the native shell is not available');
  });

  it('delivers events to their listeners until they stop, past a throwing one', async () => {
    const native = installFakeShell();
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    listen('tick', () => {
      throw new Error('one bad listener');
    });
    const stop = listen('tick', (p) => seen.push(p));
    native.fire('tick', { n: 1 });
    native.fire('other', { n: 2 });
    stop();
    native.fire('tick', { n: 3 });
    expect(seen).toEqual([{ n: 1 }]);
    // A reply to a call nobody made is ignored.
    resolveCall(9999, true, null);
    quiet.mockRestore();
    native.restore();
  });

  it('moves the window from its drag region and maximises on a double click, not from its controls', async () => {
    const native = installFakeShell({ 'shell:window.startDragging': () => null, 'shell:window.toggleMaximize': () => null });
    const listeners = new Map<string, (event: MouseEvent) => void>();
    const bar = {
      addEventListener: (type: string, fn: (event: MouseEvent) => void) => listeners.set(type, fn),
      removeEventListener: (type: string) => listeners.delete(type)
    };
    const press = (type: string, detail: number, onButton = false) =>
      listeners.get(type)?.({
        button: 0,
        detail,
        target: { closest: (selector: string) => (onButton && selector.includes('button') ? {} : null) },
        preventDefault: () => {}
      } as unknown as MouseEvent);
    const region = dragRegion(bar);
    press('mousedown', 1);
    press('mousedown', 2);
    press('dblclick', 2);
    press('mousedown', 1, true);
    press('dblclick', 2, true);
    await new Promise((r) => setTimeout(r, 0));
    expect(native.calls.map((c) => c.cmd)).toEqual(['shell:window.startDragging', 'shell:window.toggleMaximize']);
    region.destroy();
    expect(listeners.size).toBe(0);
    native.restore();
  });
});
