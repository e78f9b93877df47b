// Tam Boa cloud hook. Claude Code runs it for each hooked event:
//   node <plugin root>/hooks/relay.cjs <EventName>   (payload on stdin)
// It only spools a small fact and makes sure one sender runs, then ends at
// once without output, so the agent never waits for the network. The
// sender (relay.cjs --sender <plugin root>) posts the spooled facts in
// order over one keep-alive connection to the relay service.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const tls = require('tls');
const { spawn } = require('child_process');

const EVENT_PATH = '/v1/relay/event';
const PAYLOAD_LIMIT = 200000;
const TEXT_LIMIT = 64;
const FACT_NAME = /^\d{16}-[0-9a-f]{8}\.json$/;
// Sessions whose counters seq.txt keeps; the least recently used go first.
const SEQ_SESSIONS = 256;

// The production figures; the tests pass shorter ones to sendLoop.
const DEFAULTS = {
  pollMs: 20, // an empty folder is looked at again
  idleMs: 600000, // a sender with nothing to send leaves
  tunnelMs: 8000, // the proxy's CONNECT reply
  timeoutMs: 10000, // connecting, the TLS handshake, one post's reply
  retryMs: 200, // the first wait after a failure; doubled up to maxRetryMs
  maxRetryMs: 30000,
  handoverMs: 10000, // an empty sender.lock younger than this is being written
};

const NOFOLLOW = fs.constants.O_NOFOLLOW || 0;

// ---- facts ---------------------------------------------------------------

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function toolOf(payload) {
  if (!isObject(payload)) return '';
  const t = typeof payload.tool_name === 'string' ? payload.tool_name
    : typeof payload.toolName === 'string' ? payload.toolName : '';
  return t.slice(0, TEXT_LIMIT);
}

function sidOf(payload) {
  if (!isObject(payload)) return 'session';
  for (const key of ['session_id', 'sessionId', 'sessionID']) {
    const v = payload[key];
    if (v === undefined || v === null || v === false || v === 0 || v === '') continue;
    if (typeof v !== 'string') return 'session';
    return v.replace(/[^A-Za-z0-9_-]/g, '').slice(0, TEXT_LIMIT) || 'session';
  }
  return 'session';
}

function projectOf(payload) {
  if (!isObject(payload) || typeof payload.cwd !== 'string') return '';
  const parts = payload.cwd.split(/[\\/]/).filter((p) => p !== '');
  return (parts.length ? parts[parts.length - 1] : '').slice(0, TEXT_LIMIT);
}

function makeFact(event, payload) {
  return {
    agent: 'claude',
    event,
    state: '',
    tool: toolOf(payload),
    at: Date.now(),
    sid: sidOf(payload),
    project: projectOf(payload),
  };
}

function readCfg(root) {
  try {
    const cfg = JSON.parse(fs.readFileSync(path.join(root, 'relay.json'), 'utf8'));
    const host = isObject(cfg) && typeof cfg.host === 'string' ? cfg.host : '';
    const token = isObject(cfg) && typeof cfg.token === 'string' ? cfg.token : '';
    return host && token ? { host, token } : null;
  } catch (_) {
    return null;
  }
}

// ---- the spool folder ----------------------------------------------------

// Per user, per token. The temporary folder is shared, so the folders are
// ours alone: made 0700, not links, owned by us; anything else is refused.
function spoolDir(token) {
  const uid = typeof process.getuid === 'function' ? String(process.getuid()) : 'user';
  const digest = crypto.createHash('sha256').update(token).digest('hex').slice(0, 16);
  return path.join(os.tmpdir(), 'tam-boa-relay-' + uid, digest);
}

function privateFolder(dir) {
  try {
    fs.mkdirSync(dir, { mode: 0o700 });
  } catch (e) {
    if (e.code !== 'EEXIST') throw e;
  }
  const st = fs.lstatSync(dir);
  if (!st.isDirectory()) throw new Error('spool folder is not a folder');
  if (typeof process.getuid === 'function') {
    if (st.uid !== process.getuid()) throw new Error('spool folder of another user');
    if ((st.mode & 0o077) !== 0) {
      fs.chmodSync(dir, 0o700);
      if ((fs.lstatSync(dir).mode & 0o077) !== 0) throw new Error('spool folder not private');
    }
  }
}

function ensureSpool(dir) {
  privateFolder(path.dirname(dir));
  privateFolder(dir);
}

// A new file of ours, never through a link or over an existing file.
function createFile(file, text) {
  const fd = fs.openSync(file, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL | NOFOLLOW, 0o600);
  try {
    fs.writeSync(fd, text);
  } finally {
    fs.closeSync(fd);
  }
}

function readPlain(file) {
  const fd = fs.openSync(file, fs.constants.O_RDONLY | NOFOLLOW);
  try {
    if (!fs.fstatSync(fd).isFile()) throw new Error('not a file');
    return fs.readFileSync(fd, 'utf8');
  } finally {
    fs.closeSync(fd);
  }
}

// Written whole under a name of its own, then moved into place.
function replaceFile(file, text) {
  const tmp = file + '.' + process.pid + '.' + crypto.randomBytes(4).toString('hex') + '.tmp';
  createFile(tmp, text);
  try {
    fs.renameSync(tmp, file);
  } catch (e) {
    try { fs.unlinkSync(tmp); } catch (_) { /* gone already */ }
    throw e;
  }
}

function enqueue(dir, fact) {
  ensureSpool(dir);
  const name = String(Date.now()).padStart(16, '0') + '-' + crypto.randomBytes(4).toString('hex') + '.json';
  const file = path.join(dir, name);
  createFile(file + '.tmp', JSON.stringify(fact));
  fs.renameSync(file + '.tmp', file);
  return file;
}

// ---- the sender lock -------------------------------------------------------

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (_) {
    // EPERM too: a process of another user is no sender of ours.
    return false;
  }
}

// A reused process id must not pass for a sender. Without /proc the
// existence probe alone decides.
function isSender(pid) {
  let cmdline;
  try {
    cmdline = fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8');
  } catch (_) {
    return !fs.existsSync('/proc/self/cmdline');
  }
  return cmdline.split('\0').includes('--sender');
}

function lockPid(dir) {
  try {
    const text = readPlain(path.join(dir, 'sender.lock')).trim();
    return /^\d+$/.test(text) ? Number(text) : 0;
  } catch (_) {
    return 0;
  }
}

// The hook that made the lock writes its sender's id at once; until then
// the lock is empty and counts as taken for a short while.
function beingHandedOver(dir, handoverMs) {
  try {
    const st = fs.lstatSync(path.join(dir, 'sender.lock'));
    return st.isFile() && st.size === 0 && Date.now() - st.mtimeMs < handoverMs;
  } catch (_) {
    return false;
  }
}

function ensureSender(dir, root, scriptPath = __filename) {
  ensureSpool(dir);
  const pid = lockPid(dir);
  if (pid !== 0 && alive(pid) && isSender(pid)) return;
  if (pid === 0 && beingHandedOver(dir, DEFAULTS.handoverMs)) return;
  const lock = path.join(dir, 'sender.lock');
  try { fs.unlinkSync(lock); } catch (_) { /* none */ }
  // Another hook may have got here first; the fact then waits for its sender.
  const fd = fs.openSync(lock, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL | NOFOLLOW, 0o600);
  try {
    const child = spawn(process.execPath, [scriptPath, '--sender', root], {
      detached: true,
      stdio: 'ignore',
      windowsHide: true,
      env: process.env,
    });
    if (child.pid) fs.writeSync(fd, String(child.pid));
    child.unref();
  } finally {
    fs.closeSync(fd);
  }
}

// ---- the connection ------------------------------------------------------

function proxyUrl() {
  const env = process.env;
  const value = env.HTTPS_PROXY || env.https_proxy || env.HTTP_PROXY || env.http_proxy || '';
  if (!value) return null;
  try {
    const url = new URL(value);
    return url.hostname ? url : null;
  } catch (_) {
    return null;
  }
}

function bare(hostname) {
  return hostname.startsWith('[') && hostname.endsWith(']') ? hostname.slice(1, -1) : hostname;
}

function target(cfg) {
  const url = new URL(EVENT_PATH, cfg.host);
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error('not an http origin');
  const secure = url.protocol === 'https:';
  const port = url.port ? Number(url.port) : secure ? 443 : 80;
  return { url, secure, host: bare(url.hostname), port };
}

// A TCP stream to host:port through the proxy's CONNECT.
function tunnel(proxy, host, port, timeoutMs = DEFAULTS.tunnelMs) {
  return new Promise((resolve, reject) => {
    const where = net.isIPv6(host) ? '[' + host + ']:' + port : host + ':' + port;
    const req = http.request({
      host: bare(proxy.hostname),
      port: proxy.port ? Number(proxy.port) : 80,
      method: 'CONNECT',
      path: where,
      headers: { Host: where },
      agent: false,
      timeout: timeoutMs,
    });
    req.once('connect', (res, socket) => {
      if (res.statusCode !== 200) {
        socket.destroy();
        reject(new Error('connect ' + res.statusCode));
        return;
      }
      socket.setTimeout(0);
      resolve(socket);
    });
    req.once('timeout', () => {
      req.destroy();
      reject(new Error('timeout'));
    });
    req.once('error', reject);
    req.end();
  });
}

// Waits for `ready` on the socket, failing on an error or the time-out.
function settle(socket, ready, timeoutMs) {
  return new Promise((resolve, reject) => {
    const fail = (e) => {
      socket.destroy();
      reject(e);
    };
    socket.setTimeout(timeoutMs, () => fail(new Error('timeout')));
    socket.once('error', fail);
    socket.once(ready, () => {
      socket.setTimeout(0);
      resolve(socket);
    });
  });
}

// Certificate and host name are checked as Node checks them, through the
// tunnel too.
function startTls(host, options, timeoutMs) {
  const socket = tls.connect({ ...options, host, servername: net.isIP(host) ? undefined : host });
  return settle(socket, 'secureConnect', timeoutMs);
}

function connection(socket) {
  const conn = { socket, dead: false, waiter: null };
  const gone = (e) => {
    conn.dead = true;
    if (conn.waiter) conn.waiter.fail(e || new Error('closed'));
  };
  socket.on('data', (d) => {
    if (conn.waiter) conn.waiter.data(d);
  });
  socket.on('error', gone);
  socket.on('end', () => gone());
  socket.on('close', () => gone());
  return conn;
}

async function openSocket(cfg, opts = DEFAULTS) {
  const t = target(cfg);
  const proxy = proxyUrl();
  let socket;
  if (proxy) {
    const raw = await tunnel(proxy, t.host, t.port, opts.tunnelMs);
    socket = t.secure ? await startTls(t.host, { socket: raw }, opts.timeoutMs) : raw;
  } else if (t.secure) {
    socket = await startTls(t.host, { port: t.port }, opts.timeoutMs);
  } else {
    socket = await settle(net.connect({ host: t.host, port: t.port }), 'connect', opts.timeoutMs);
  }
  return connection(socket);
}

function closeConn(conn) {
  if (conn) conn.socket.destroy();
}

// ---- one post ------------------------------------------------------------

// The reply's status once its head and body are in; bytes after it are
// dropped. A closed connection or the time-out fails the post.
function readStatus(conn, timeoutMs) {
  return new Promise((resolve, reject) => {
    if (conn.dead) {
      reject(new Error('closed'));
      return;
    }
    let got = Buffer.alloc(0);
    const done = (fn, v) => {
      clearTimeout(timer);
      conn.waiter = null;
      fn(v);
    };
    const timer = setTimeout(() => {
      conn.dead = true;
      conn.socket.destroy();
      done(reject, new Error('timeout'));
    }, timeoutMs);
    conn.waiter = {
      fail: (e) => done(reject, e),
      data: (d) => {
        got = Buffer.concat([got, d]);
        const end = got.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = got.subarray(0, end + 4).toString('latin1');
        const length = /\r\ncontent-length:[ \t]*(\d+)/i.exec(head);
        if (got.length < end + 4 + (length ? Number(length[1]) : 0)) return;
        if (/\r\nconnection:[ \t]*close/i.test(head)) conn.dead = true;
        done(resolve, Number(head.split(' ')[1]) || 0);
      },
    };
  });
}

function postOn(conn, cfg, fact, opts = DEFAULTS) {
  const { url } = target(cfg);
  const body = JSON.stringify(fact);
  const request =
    'POST ' + EVENT_PATH + ' HTTP/1.1\r\n' +
    'Host: ' + url.host + '\r\n' +
    'Content-Type: application/json\r\n' +
    'Content-Length: ' + Buffer.byteLength(body, 'utf8') + '\r\n' +
    'Connection: keep-alive\r\n' +
    'Authorization: Bearer ' + cfg.token + '\r\n' +
    '\r\n' + body;
  const reply = readStatus(conn, opts.timeoutMs);
  conn.socket.write(request);
  return reply;
}

async function postEvent(cfg, fact, opts = DEFAULTS) {
  const conn = await openSocket(cfg, opts);
  try {
    return await postOn(conn, cfg, fact, opts);
  } finally {
    closeConn(conn);
  }
}

// ---- the sender ----------------------------------------------------------

// seq.txt: one line per session, "<sid> <last number>", most recent last.
function readSeqs(dir) {
  const seqs = new Map();
  try {
    for (const line of readPlain(path.join(dir, 'seq.txt')).split('\n')) {
      const m = /^([A-Za-z0-9_-]+) (\d+)$/.exec(line);
      if (m) seqs.set(m[1], Number(m[2]));
    }
  } catch (_) { /* none yet */ }
  return seqs;
}

function nextSeq(dir, seqs, sid) {
  const n = (seqs.get(sid) || 0) + 1;
  seqs.delete(sid);
  seqs.set(sid, n);
  while (seqs.size > SEQ_SESSIONS) seqs.delete(seqs.keys().next().value);
  let text = '';
  for (const [k, v] of seqs) text += k + ' ' + v + '\n';
  replaceFile(path.join(dir, 'seq.txt'), text);
  return n;
}

function listFacts(dir) {
  return fs.readdirSync(dir, { withFileTypes: true })
    .filter((e) => e.isFile() && FACT_NAME.test(e.name))
    .map((e) => e.name)
    .sort();
}

function readFact(file) {
  try {
    const fact = JSON.parse(readPlain(file));
    return isObject(fact) ? fact : null;
  } catch (_) {
    return null;
  }
}

// Worth trying again later: the service is busy, failing or slow.
function retryable(status) {
  return status === 0 || status === 408 || status === 429 || status >= 500;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function removeOwnLock(dir) {
  if (lockPid(dir) !== process.pid) return;
  try { fs.unlinkSync(path.join(dir, 'sender.lock')); } catch (_) { /* gone */ }
}

async function sendLoop(root, options = {}) {
  const opts = { ...DEFAULTS, ...options };
  const cfg = readCfg(root);
  if (!cfg) return;
  const dir = spoolDir(cfg.token);
  ensureSpool(dir);
  const seqs = readSeqs(dir);
  // A fact keeps its number while it is retried, so a copy that did arrive
  // is dropped by the desktop as a repeat rather than leaving a gap.
  const numbered = new Map();
  let conn = null;
  let idleSince = Date.now();
  let sawEnd = false;
  let wait = 0;
  const backOff = () => {
    wait = wait ? Math.min(wait * 2, opts.maxRetryMs) : opts.retryMs;
    return sleep(wait);
  };
  try {
    for (;;) {
      const names = listFacts(dir);
      if (names.length === 0) {
        if (sawEnd || Date.now() - idleSince > opts.idleMs) break;
        await sleep(opts.pollMs);
        continue;
      }
      idleSince = Date.now();
      if (!conn || conn.dead) {
        closeConn(conn);
        conn = null;
        try {
          conn = await openSocket(cfg, opts);
        } catch (_) {
          await backOff();
          continue;
        }
      }
      for (const name of names) {
        const file = path.join(dir, name);
        const fact = readFact(file);
        if (!fact) {
          try { fs.unlinkSync(file); } catch (_) { /* gone */ }
          continue;
        }
        let seq = numbered.get(name);
        if (seq === undefined) {
          seq = nextSeq(dir, seqs, typeof fact.sid === 'string' ? fact.sid : 'session');
          numbered.set(name, seq);
        }
        delete fact.seq;
        fact.seq = seq;
        let status = 0;
        try {
          status = await postOn(conn, cfg, fact, opts);
        } catch (_) {
          status = 0;
        }
        if (status >= 200 && status < 300) {
          fs.unlinkSync(file);
          numbered.delete(name);
          wait = 0;
          if (fact.event === 'SessionEnd') sawEnd = true;
          if (conn.dead) break;
          continue;
        }
        closeConn(conn);
        conn = null;
        // A refusal that waiting cannot mend ends this sender; the facts
        // stay for the one the next hook starts.
        if (!retryable(status)) return;
        await backOff();
        break;
      }
    }
  } finally {
    closeConn(conn);
    removeOwnLock(dir);
  }
}

// ---- hook mode -----------------------------------------------------------

function readStdin() {
  return new Promise((resolve) => {
    let text = '';
    process.stdin.setEncoding('utf8');
    process.stdin.on('data', (chunk) => {
      if (text.length < PAYLOAD_LIMIT) text += chunk;
    });
    process.stdin.on('end', () => resolve(text));
    process.stdin.on('error', () => resolve(text));
  });
}

async function runHook() {
  const root = process.env.CLAUDE_PLUGIN_ROOT || path.dirname(__dirname);
  const event = process.argv[2] || '';
  const cfg = readCfg(root);
  if (!cfg) return;
  const text = await readStdin();
  let payload = {};
  try {
    payload = text === '' ? {} : JSON.parse(text);
  } catch (_) {
    payload = {};
  }
  try {
    const dir = spoolDir(cfg.token);
    enqueue(dir, makeFact(event, payload));
    ensureSender(dir, root);
  } catch (_) { /* the agent never hears of it */ }
}

function main() {
  // Nothing ever reaches the agent's output, the token least of all.
  process.on('uncaughtException', () => process.exit(0));
  process.on('unhandledRejection', () => process.exit(0));
  const run = process.argv[2] === '--sender'
    ? sendLoop(process.argv[3] || path.dirname(__dirname))
    : runHook();
  run.then(() => process.exit(0), () => process.exit(0));
}

module.exports = {
  postEvent, proxyUrl, tunnel, spoolDir, enqueue, toolOf, sidOf, projectOf, sendLoop, ensureSender,
};

if (require.main === module) main();
