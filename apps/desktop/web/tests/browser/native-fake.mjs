// A native side for the page tests, kept in the test process: every call a
// page posts comes here with the page's own (possibly faked) clock time,
// is answered from a table of handlers, and events go to the page the way
// the native side sends them. A handler that throws fails the call with
// the error's `value` (a keyed refusal) or its message.
import { watchedPage } from './harness.mjs';

/** The calls of one posted message: the calls of one turn come as one
 *  list, as to the native side; a lone call as itself. */
export function callsIn(text) {
  const parsed = JSON.parse(text);
  return Array.isArray(parsed) ? parsed : [parsed];
}

export function refusal(value) {
  return Object.assign(new Error(typeof value === 'string' ? value : value.message), { value });
}

/** A page with the fake behind its message handler. `handlers` may be
 *  replaced between loads; unknown commands answer null. */
export async function fakedPage(context, handlers = {}) {
  const made = await watchedPage(context);
  const fake = { ...made, handlers, calls: [] };
  await made.page.exposeBinding('__nativePost', async (_source, text, at) => {
    for (const { id, cmd, args } of callsIn(text)) {
      fake.calls.push({ cmd, args, at });
      let ok = true;
      let value = null;
      const handler = fake.handlers[cmd];
      try {
        value = handler ? ((await handler(args, fake)) ?? null) : null;
      } catch (error) {
        ok = false;
        value = error.value ?? error.message;
      }
      await made.page.evaluate(([i, o, v]) => window.__tamboa.resolve(i, o, v), [id, ok, value]).catch(() => {});
    }
  });
  await made.page.addInitScript(() => {
    window.webkit = { messageHandlers: { tamboa: { postMessage: (text) => window.__nativePost(text, Date.now()) } } };
  });
  fake.fire = (name, payload) => made.page.evaluate(([n, p]) => window.__tamboa.emit(n, p), [name, payload ?? null]);
  fake.named = (cmd) => fake.calls.filter((c) => c.cmd === cmd);
  /** Waits until `cmd` was called at least `n` times. */
  fake.called = async (cmd, n = 1, limit = 15000) => {
    const deadline = Date.now() + limit;
    while (fake.named(cmd).length < n) {
      if (Date.now() > deadline) throw new Error(`${cmd} called ${fake.named(cmd).length} times, not ${n}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  return fake;
}
