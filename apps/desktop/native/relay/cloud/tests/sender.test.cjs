// The sender against a relay stand-in that fails, refuses or never answers:
// a fact goes only after a 2xx reply, keeps its number while it is retried,
// and a sender that gave up or died leaves it to the next one.
'use strict';

const { test } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const {
  assert, tempFolder, makePki, startRelay, makePlugin, trusting, runHook, lockPid, alive, startFastSender, pending,
  eventually, facts,
} = require('./peers.cjs');

test('a busy or failing service keeps the fact, which is posted again with its number', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  for (const refusals of [[500, 500], [429], [503, 502]]) {
    const service = await startRelay(t, pki, (post, n) => (n < refusals.length ? refusals[n] : 200));
    const plugin = makePlugin(t, service);
    runHook(plugin, trusting(plugin, pki.ca), 'SessionEnd', { session_id: 'busy' });
    assert.ok(await eventually(() => service.posts.length === refusals.length + 1), String(refusals));
    assert.deepStrictEqual(service.posts.map((p) => [p.status, p.fact.seq]),
      [...refusals.map((s) => [s, 1]), [200, 1]], String(refusals));
    // A failed post closes its connection; the next try opens another.
    assert.strictEqual(service.connections(), refusals.length + 1);
    assert.ok(await eventually(() => pending(plugin).length === 0));
  }
});

test('a refusal that waiting cannot mend ends the sender and keeps the fact for the next', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const service = await startRelay(t, pki, (post, n) => (n === 0 ? 401 : 200));
  const plugin = makePlugin(t, service);
  const env = trusting(plugin, pki.ca);
  runHook(plugin, env, 'PreToolUse', { session_id: 'kept', tool_name: 'Bash' });
  const first = lockPid(plugin);
  assert.ok(await eventually(() => service.posts.length === 1 && !alive(first)), 'the sender ended');
  assert.strictEqual(pending(plugin).length, 1);
  assert.ok(!fs.existsSync(path.join(plugin.spool(), 'sender.lock')));
  runHook(plugin, env, 'SessionEnd', { session_id: 'kept' });
  assert.ok(await eventually(() => service.posts.length === 3));
  assert.deepStrictEqual(facts(service).map((f) => [f.event, f.seq]), [['PreToolUse', 1], ['PreToolUse', 2], ['SessionEnd', 3]]);
  assert.deepStrictEqual(service.posts.map((p) => p.status), [401, 200, 200]);
  assert.ok(await eventually(() => pending(plugin).length === 0));
});

test('a service that never answers is left after the time-out, and a new sender takes the fact over', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const service = await startRelay(t, pki, (post, n) => (n === 0 ? null : 200));
  const plugin = makePlugin(t, service);
  const env = trusting(plugin, pki.ca);
  // A sender as a hook would start it, with a short reply limit and a long
  // wait before it tries again.
  const slow = startFastSender(t, plugin, env, { timeoutMs: 300, retryMs: 60000 });
  await eventually(() => plugin.spool());
  fs.writeFileSync(path.join(plugin.spool(), 'sender.lock'), String(slow.pid));
  runHook(plugin, env, 'PreToolUse', { session_id: 'slow', tool_name: 'Read' });
  assert.strictEqual(lockPid(plugin), slow.pid, 'a live sender keeps its lock');
  assert.ok(await eventually(() => service.posts.length === 1), 'the first post arrived');
  assert.ok(await eventually(() => service.closed() === 1), 'the sender hung up after its time-out');
  assert.strictEqual(pending(plugin).length, 1);
  // The sender is gone for good (the machine stopped it); its lock is stale.
  slow.kill('SIGKILL');
  await new Promise((r) => slow.once('exit', r));
  runHook(plugin, env, 'SessionEnd', { session_id: 'slow' });
  assert.notStrictEqual(lockPid(plugin), slow.pid);
  assert.ok(await eventually(() => service.posts.length === 3));
  assert.deepStrictEqual(facts(service).map((f) => [f.event, f.seq]), [['PreToolUse', 1], ['PreToolUse', 2], ['SessionEnd', 3]]);
  assert.ok(await eventually(() => pending(plugin).length === 0));
});
