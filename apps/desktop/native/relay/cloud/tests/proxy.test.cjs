// Posts through a CONNECT proxy (tinyproxy on loopback) with the relay's
// certificate still checked at the far end of the tunnel.
'use strict';

const { test } = require('node:test');
const { execFile } = require('node:child_process');
const {
  assert, SCRIPT, tempFolder, makePki, startRelay, startProxy, makePlugin, trusting, runHook, pending, eventually,
  facts,
} = require('./peers.cjs');

const relay = require(SCRIPT);

test('the proxy comes from the first proxy variable that is set', () => {
  const names = ['HTTPS_PROXY', 'https_proxy', 'HTTP_PROXY', 'http_proxy'];
  const saved = names.map((n) => process.env[n]);
  const rows = [
    // [variables, the proxy's host and port, or null]
    [{}, null],
    [{ http_proxy: 'http://p4:4' }, 'p4:4'],
    [{ HTTPS_PROXY: 'http://p1:1', https_proxy: 'http://p2:2', HTTP_PROXY: 'http://p3:3' }, 'p1:1'],
    [{ HTTPS_PROXY: '', https_proxy: 'http://p2:2' }, 'p2:2'],
    [{ HTTPS_PROXY: 'not a url', http_proxy: 'http://p4:4' }, null],
    [{ HTTPS_PROXY: 'file:///tmp/x' }, null],
  ];
  try {
    for (const [vars, want] of rows) {
      for (const n of names) delete process.env[n];
      Object.assign(process.env, vars);
      const got = relay.proxyUrl();
      assert.strictEqual(got ? got.host : null, want, JSON.stringify(vars));
    }
  } finally {
    names.forEach((n, i) => {
      if (saved[i] === undefined) delete process.env[n];
      else process.env[n] = saved[i];
    });
  }
});

test('facts go through the proxy tunnel to a relay whose certificate is checked', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const proxy = await startProxy(t, tempFolder(t, 'proxy'));
  const service = await startRelay(t, pki);
  const plugin = makePlugin(t, service);
  const env = trusting(plugin, pki.ca, { HTTPS_PROXY: proxy.url });
  runHook(plugin, env, 'PreToolUse', { session_id: 'far', tool_name: 'Grep', cwd: '/srv/far' });
  runHook(plugin, env, 'SessionEnd', { session_id: 'far', cwd: '/srv/far' });
  assert.ok(await eventually(() => service.posts.length === 2));
  assert.deepStrictEqual(facts(service), [
    { agent: 'claude', event: 'PreToolUse', state: '', tool: 'Grep', sid: 'far', project: 'far', seq: 1 },
    { agent: 'claude', event: 'SessionEnd', state: '', tool: '', sid: 'far', project: 'far', seq: 2 },
  ]);
  assert.match(proxy.log(), new RegExp('CONNECT localhost:' + service.port));

  // postEvent: one post on a connection of its own, through the same tunnel.
  // Run apart: the relay stand-in lives in this process and must go on answering.
  const one = await new Promise((resolve) => execFile(process.execPath, ['-e',
    'require(process.argv[1]).postEvent({host: process.argv[2], token: "t"}, {agent: "claude", event: "Stop"})' +
    '.then((s) => process.stdout.write(String(s)), (e) => process.stdout.write("failed " + e.message))',
    SCRIPT, 'https://localhost:' + service.port], { env, timeout: 15000 }, (e, stdout) => resolve(stdout)));
  assert.strictEqual(one, '200');
  assert.strictEqual(service.posts.length, 3);
});

test('through the tunnel a relay that is not trusted, or shows another name, gets nothing', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const proxy = await startProxy(t, tempFolder(t, 'proxy'));
  const rows = [
    ['an authority the hook does not trust', 'leaf', false],
    ['a certificate for another name', 'other', true],
  ];
  for (const [name, leaf, trusted] of rows) {
    const service = await startRelay(t, pki, () => 200, leaf);
    const plugin = makePlugin(t, service);
    const env = trusted ? trusting(plugin, pki.ca, { HTTPS_PROXY: proxy.url }) : { ...plugin.env, HTTPS_PROXY: proxy.url };
    runHook(plugin, env, 'SessionEnd', { session_id: 'no' });
    // It reached the relay through the proxy and then refused it, more than once.
    assert.ok(await eventually(() => proxy.log().split('CONNECT localhost:' + service.port).length > 3), name);
    assert.strictEqual(service.posts.length, 0, name);
    assert.strictEqual(pending(plugin).length, 1, name);
  }
});

test('a proxy variable that is not a URL means a direct connection', async (t) => {
  const pki = makePki(tempFolder(t, 'pki'));
  const service = await startRelay(t, pki);
  const plugin = makePlugin(t, service);
  runHook(plugin, trusting(plugin, pki.ca, { HTTPS_PROXY: 'proxy here please' }), 'SessionEnd', { session_id: 'd' });
  assert.ok(await eventually(() => service.posts.length === 1));
});
