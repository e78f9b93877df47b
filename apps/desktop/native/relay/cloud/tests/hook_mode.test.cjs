// The hook as Claude Code runs it: the fact it makes, the spool, one sender
// that posts the facts in order over one connection, and the folders and
// locks it refuses.
'use strict';

const { test } = require('node:test');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  assert, SCRIPT, TOKEN, tempFolder, makePki, startRelay, makePlugin, trusting, runHook, lockPid, alive, pending,
  eventually, facts,
} = require('./peers.cjs');

const relay = require(SCRIPT);

// Where the hook of this plugin spools (the token's folder in its TMPDIR).
const spoolOf = (plugin) => path.join(plugin.tmp, 'tam-boa-relay-' + process.getuid(), 'a8ae6e6ee929abea');

test('the fact taken from a payload', () => {
  const rows = [
    // [payload, tool, sid, project]
    [{ tool_name: 'Bash', session_id: 'abc-123', cwd: '/home/me/repo' }, 'Bash', 'abc-123', 'repo'],
    [{ toolName: 'Edit', sessionId: 'x' }, 'Edit', 'x', ''],
    [{ tool_name: 7, toolName: 'Read' }, 'Read', 'session', ''],
    [{}, '', 'session', ''],
    [{ session_id: 'a.b/c' }, '', 'abc', ''],
    [{ session_id: '' , sessionId: 0, sessionID: 'third' }, '', 'third', ''],
    [{ session_id: 42 }, '', 'session', ''],
    [{ session_id: '...' }, '', 'session', ''],
    [{ session_id: 's'.repeat(70) }, '', 's'.repeat(64), ''],
    [{ tool_name: 't'.repeat(70) }, 't'.repeat(64), 'session', ''],
    [{ cwd: 'C:\\Users\\me\\work\\' }, '', 'session', 'work'],
    [{ cwd: 'C:\\' }, '', 'session', 'C:'],
    [{ cwd: '///' }, '', 'session', ''],
    [{ cwd: '' }, '', 'session', ''],
    [{ cwd: '/x/' + 'p'.repeat(70) }, '', 'session', 'p'.repeat(64)],
    [null, '', 'session', ''],
    [['tool_name'], '', 'session', ''],
  ];
  for (const [payload, tool, sid, project] of rows) {
    const label = JSON.stringify(payload);
    assert.strictEqual(relay.toolOf(payload), tool, label);
    assert.strictEqual(relay.sidOf(payload), sid, label);
    assert.strictEqual(relay.projectOf(payload), project, label);
  }
});

test('a hook without a usable relay.json ends at once, silently, and spools nothing', (t) => {
  const plugin = makePlugin(t, null);
  const configs = [null, '{', '[]', '{"host":"","token":"t"}', '{"host":"https://localhost:9","token":5}'];
  for (const text of configs) {
    if (text === null) fs.rmSync(path.join(plugin.root, 'relay.json'));
    else fs.writeFileSync(path.join(plugin.root, 'relay.json'), text);
    const r = runHook(plugin, plugin.env, 'PreToolUse', { session_id: 's1' });
    assert.deepStrictEqual(r, { code: 0, out: '', err: '' }, String(text));
  }
  assert.deepStrictEqual(fs.readdirSync(plugin.tmp), []);
});

test('one sender posts the facts of two sessions in order, numbered per session, on one connection', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const service = await startRelay(t, pki);
  const plugin = makePlugin(t, service);
  const env = trusting(plugin, pki.ca);
  const hooks = [
    ['SessionStart', { session_id: 'alpha', cwd: '/work/alpha' }],
    ['PreToolUse', { session_id: 'beta', tool_name: 'Bash', cwd: '/work/beta' }],
    ['PreToolUse', { session_id: 'alpha', tool_name: 'Edit', cwd: '/work/alpha' }],
    ['Stop', 'not json at all'],
    ['PostToolUse', { session_id: 'beta', tool_name: 'Bash', cwd: '/work/beta' }],
    ['SessionEnd', { session_id: 'alpha', cwd: '/work/alpha' }],
  ];
  const before = Date.now();
  let firstSender = 0;
  for (const [event, payload] of hooks) {
    const r = runHook(plugin, env, event, payload);
    assert.deepStrictEqual(r, { code: 0, out: '', err: '' }, event);
    if (!firstSender) {
      firstSender = lockPid(plugin);
      assert.ok(firstSender > 0, 'the first hook names its sender in sender.lock');
      assert.ok(fs.readFileSync('/proc/' + firstSender + '/cmdline', 'utf8').split('\0').includes('--sender'));
    } else if (alive(firstSender)) {
      assert.strictEqual(lockPid(plugin), firstSender, 'a live sender is not replaced');
    }
  }
  assert.ok(await eventually(() => service.posts.length === hooks.length), 'posts: ' + service.posts.length);
  assert.deepStrictEqual(facts(service), [
    { agent: 'claude', event: 'SessionStart', state: '', tool: '', sid: 'alpha', project: 'alpha', seq: 1 },
    { agent: 'claude', event: 'PreToolUse', state: '', tool: 'Bash', sid: 'beta', project: 'beta', seq: 1 },
    { agent: 'claude', event: 'PreToolUse', state: '', tool: 'Edit', sid: 'alpha', project: 'alpha', seq: 2 },
    { agent: 'claude', event: 'Stop', state: '', tool: '', sid: 'session', project: '', seq: 1 },
    { agent: 'claude', event: 'PostToolUse', state: '', tool: 'Bash', sid: 'beta', project: 'beta', seq: 2 },
    { agent: 'claude', event: 'SessionEnd', state: '', tool: '', sid: 'alpha', project: 'alpha', seq: 3 },
  ]);
  // The members in the fact's own order, seq last, and the time of the hook.
  assert.deepStrictEqual(Object.keys(service.posts[0].fact), ['agent', 'event', 'state', 'tool', 'at', 'sid', 'project', 'seq']);
  for (const p of service.posts) assert.ok(p.fact.at >= before && p.fact.at <= Date.now());
  const first = service.posts[0];
  assert.strictEqual(first.line, 'POST /v1/relay/event HTTP/1.1');
  assert.deepStrictEqual(first.headers, [
    'Host', 'localhost:' + service.port,
    'Content-Type', 'application/json',
    'Content-Length', String(Buffer.byteLength(first.body)),
    'Connection', 'keep-alive',
    'Authorization', 'Bearer ' + TOKEN,
  ]);
  assert.deepStrictEqual(new Set(service.posts.map((p) => p.connection)), new Set([1]));
  assert.strictEqual(service.connections(), 1);
  // After the SessionEnd and an empty folder it leaves, taking its lock.
  assert.ok(await eventually(() => !alive(firstSender)), 'the sender left');
  assert.ok(!fs.existsSync(path.join(plugin.spool(), 'sender.lock')));
  assert.deepStrictEqual(pending(plugin), []);
  assert.strictEqual(fs.readFileSync(path.join(plugin.spool(), 'seq.txt'), 'utf8'), 'session 1\nbeta 2\nalpha 3\n');
  // The spool is the user's alone.
  assert.strictEqual(fs.statSync(plugin.spool()).mode & 0o777, 0o700);
  assert.strictEqual(fs.statSync(path.dirname(plugin.spool())).mode & 0o777, 0o700);
  assert.strictEqual(path.basename(path.dirname(plugin.spool())), 'tam-boa-relay-' + process.getuid());
  assert.strictEqual(plugin.spool(), spoolOf(plugin));
});

test('the spool folder is named by the token', () => {
  const old = process.env.TMPDIR;
  process.env.TMPDIR = '/somewhere';
  try {
    // sha256 of the token text, first 16 hex digits.
    assert.strictEqual(relay.spoolDir(TOKEN), '/somewhere/tam-boa-relay-' + process.getuid() + '/a8ae6e6ee929abea');
  } finally {
    if (old === undefined) delete process.env.TMPDIR;
    else process.env.TMPDIR = old;
  }
});

test('a lock naming a dead process or one that is no sender is replaced', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const service = await startRelay(t, pki);
  const plugin = makePlugin(t, service);
  const env = trusting(plugin, pki.ca);
  const other = spawn('/bin/sleep', ['30'], { stdio: 'ignore' });
  t.after(() => other.kill('SIGKILL'));
  const dead = spawn('/bin/true', [], { stdio: 'ignore' });
  await new Promise((r) => dead.once('exit', r));
  for (const [name, pid] of [['dead', dead.pid], ['not a sender', other.pid]]) {
    const dir = spoolOf(plugin);
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    fs.chmodSync(path.dirname(dir), 0o700);
    fs.writeFileSync(path.join(dir, 'sender.lock'), String(pid));
    const before = service.posts.length;
    runHook(plugin, env, 'SessionEnd', { session_id: name.replace(/ /g, '') });
    assert.ok(await eventually(() => service.posts.length === before + 1), name);
    assert.notStrictEqual(lockPid(plugin), pid, name);
    assert.ok(await eventually(() => !fs.existsSync(path.join(dir, 'sender.lock'))), name);
  }
});

test('a lock just made by another hook is left to it', async (t) => {
  const plugin = makePlugin(t, null);
  const dir = spoolOf(plugin);
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  fs.chmodSync(path.dirname(dir), 0o700);
  fs.writeFileSync(path.join(dir, 'sender.lock'), '');
  assert.deepStrictEqual(runHook(plugin, plugin.env, 'Stop', {}), { code: 0, out: '', err: '' });
  assert.strictEqual(fs.readFileSync(path.join(dir, 'sender.lock'), 'utf8'), '');
  assert.strictEqual(pending(plugin).length, 1);
});

test('a spool folder planted by another user, or a link, is refused', (t) => {
  const cases = [
    ['another user owns the base folder', (base) => {
      fs.mkdirSync(base, { mode: 0o777 });
      fs.chownSync(base, 65534, 65534);
    }],
    ['another user owns the token folder', (base, dir) => {
      fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
      fs.chmodSync(base, 0o700);
      fs.chownSync(dir, 65534, 65534);
    }],
    ['the base folder is a link', (base, dir, plugin) => {
      const elsewhere = path.join(plugin.tmp, 'elsewhere');
      fs.mkdirSync(elsewhere, { mode: 0o700 });
      fs.symlinkSync(elsewhere, base);
    }],
  ];
  if (process.getuid() !== 0) {
    t.skip('planting another user\'s folder needs root');
    return;
  }
  for (const [name, plant] of cases) {
    const plugin = makePlugin(t, null);
    const dir = spoolOf(plugin);
    plant(path.dirname(dir), dir, plugin);
    assert.deepStrictEqual(runHook(plugin, plugin.env, 'PreToolUse', { session_id: 's' }), { code: 0, out: '', err: '' }, name);
    const written = [];
    const walk = (d) => {
      for (const e of fs.readdirSync(d, { withFileTypes: true })) {
        if (e.isDirectory()) walk(path.join(d, e.name));
        else if (!e.isSymbolicLink()) written.push(path.join(d, e.name));
      }
    };
    walk(plugin.tmp);
    assert.deepStrictEqual(written, [], name);
  }
});
