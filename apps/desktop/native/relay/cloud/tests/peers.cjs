// What the hook script's tests start for themselves: a throwaway authority
// (openssl), an HTTPS stand-in of the relay service's event route, a
// tinyproxy on loopback, plugin folders, and the hook and sender as the
// agent starts them.
'use strict';

const assert = require('node:assert');
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const SCRIPT = process.env.TAMBOA_HOOK_SCRIPT || path.join(__dirname, '..', 'relay.cjs');
const FAST_SENDER = path.join(__dirname, 'fast_sender.cjs');
const TOKEN = '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef';

function tempFolder(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'relay-cjs-' + name + '-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function openssl(args) {
  execFileSync('/usr/bin/openssl', args, { stdio: 'pipe' });
}

// ca.pem, the relay's leaf (localhost and 127.0.0.1) and one for another name.
function makePki(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(['req', '-x509', ...ec, '-keyout', path.join(dir, 'ca.key'), '-out', path.join(dir, 'ca.pem'),
    '-days', '2', '-subj', '/CN=Tam Boa hook test authority']);
  const leaf = (name, alt) => {
    fs.writeFileSync(path.join(dir, name + '.ext'),
      'subjectAltName=' + alt + '\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
    openssl(['req', ...ec, '-keyout', path.join(dir, name + '.key'), '-out', path.join(dir, name + '.csr'),
      '-subj', '/CN=' + name]);
    openssl(['x509', '-req', '-in', path.join(dir, name + '.csr'), '-CA', path.join(dir, 'ca.pem'),
      '-CAkey', path.join(dir, 'ca.key'), '-set_serial', String(Date.now()), '-days', '2',
      '-out', path.join(dir, name + '.pem'), '-extfile', path.join(dir, name + '.ext')]);
  };
  leaf('leaf', 'DNS:localhost,IP:127.0.0.1');
  leaf('other', 'DNS:other.test');
  return { dir, ca: path.join(dir, 'ca.pem') };
}

// The relay service's event route over HTTPS. `answer(post)` gives the
// status for each post, or null to never answer it. Every post is kept with
// its request line, headers, body and connection number.
async function startRelay(t, pki, answer = () => 200, leaf = 'leaf') {
  const posts = [];
  const hung = [];
  let connections = 0;
  let closed = 0;
  const server = https.createServer({
    key: fs.readFileSync(path.join(pki.dir, leaf + '.key')),
    cert: fs.readFileSync(path.join(pki.dir, leaf + '.pem')),
    keepAliveTimeout: 60000,
  });
  server.on('secureConnection', (socket) => {
    socket.number = ++connections;
    socket.on('close', () => ++closed);
  });
  server.on('request', (req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      const post = {
        line: req.method + ' ' + req.url + ' HTTP/' + req.httpVersion,
        headers: req.rawHeaders,
        body,
        fact: JSON.parse(body),
        connection: req.socket.number,
      };
      const status = answer(post, posts.length);
      post.status = status;
      posts.push(post);
      if (status === null) {
        hung.push(res);
        return;
      }
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end('{"ok":true}');
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => new Promise((r) => {
    server.closeAllConnections();
    server.close(r);
  }));
  return {
    port: server.address().port,
    posts,
    connections: () => connections,
    closed: () => closed,
    hung,
  };
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// tinyproxy on loopback with a log of the tunnels it made.
async function startProxy(t, dir) {
  const port = await freePort();
  const log = path.join(dir, 'tinyproxy.log');
  const conf = path.join(dir, 'tinyproxy.conf');
  fs.writeFileSync(conf, [
    'Port ' + port, 'Listen 127.0.0.1', 'Timeout 60', 'LogFile "' + log + '"', 'LogLevel Connect',
    'MaxClients 20', 'Allow 127.0.0.1', ''].join('\n'));
  const child = spawn('/usr/bin/tinyproxy', ['-d', '-c', conf], { stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  await eventually(() => new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  }), 10000);
  return { url: 'http://127.0.0.1:' + port, log: () => fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '' };
}

// A plugin folder with its relay.json, and a private temporary folder that
// stands for the machine's, so each test has its own spool.
function makePlugin(t, relay, extra = {}) {
  const root = tempFolder(t, 'plugin');
  fs.mkdirSync(path.join(root, 'hooks'));
  fs.copyFileSync(SCRIPT, path.join(root, 'hooks', 'relay.cjs'));
  const host = relay ? 'https://localhost:' + relay.port : 'https://localhost:9';
  fs.writeFileSync(path.join(root, 'relay.json'), JSON.stringify({ host, token: TOKEN, ...extra }));
  const tmp = tempFolder(t, 'tmp');
  const plugin = {
    root,
    tmp,
    script: path.join(root, 'hooks', 'relay.cjs'),
    env: { PATH: process.env.PATH, HOME: tmp, TMPDIR: tmp, CLAUDE_PLUGIN_ROOT: root },
    spool: () => {
      if (!fs.existsSync(tmp)) return null;
      const base = fs.readdirSync(tmp).find((n) => n.startsWith('tam-boa-relay-'));
      if (!base) return null;
      let inner = [];
      try { inner = fs.readdirSync(path.join(tmp, base)); } catch (_) { return null; }
      return inner.length ? path.join(tmp, base, inner[0]) : null;
    },
  };
  t.after(() => stopSender(plugin));
  return plugin;
}

function trusting(plugin, ca, more = {}) {
  return { ...plugin.env, NODE_EXTRA_CA_CERTS: ca, ...more };
}

// One hook as Claude Code runs it; its exit code and output.
function runHook(plugin, env, event, payload) {
  const r = spawnSync(process.execPath, [plugin.script, event], {
    input: typeof payload === 'string' ? payload : JSON.stringify(payload),
    env,
    timeout: 10000,
  });
  return { code: r.status, out: String(r.stdout), err: String(r.stderr) };
}

function lockPid(plugin) {
  const spool = plugin.spool();
  if (!spool) return 0;
  try {
    return Number(fs.readFileSync(path.join(spool, 'sender.lock'), 'utf8')) || 0;
  } catch (_) {
    return 0;
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (_) {
    return false;
  }
}

function stopSender(plugin) {
  const pid = lockPid(plugin);
  if (pid && alive(pid)) {
    try { process.kill(pid, 'SIGKILL'); } catch (_) { /* gone */ }
  }
}

// A sender with shorter limits, started as the hook would start one and
// named in the lock.
function startFastSender(t, plugin, env, options) {
  const child = spawn(process.execPath, [FAST_SENDER, plugin.script, '--sender', plugin.root, JSON.stringify(options)],
    { env, stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  return child;
}

function pending(plugin) {
  const spool = plugin.spool();
  if (!spool) return [];
  return fs.readdirSync(spool).filter((n) => /^\d{16}-[0-9a-f]{8}\.json$/.test(n)).sort();
}

async function eventually(check, limitMs = 15000, stepMs = 25) {
  const until = Date.now() + limitMs;
  for (;;) {
    if (await check()) return true;
    if (Date.now() > until) return false;
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

function facts(relay) {
  return relay.posts.map((p) => {
    const { agent, event, state, tool, sid, project, seq } = p.fact;
    return { agent, event, state, tool, sid, project, seq };
  });
}

module.exports = {
  assert, SCRIPT, TOKEN, tempFolder, makePki, startRelay, startProxy, makePlugin, trusting, runHook, lockPid,
  alive, stopSender, startFastSender, pending, eventually, facts,
};
