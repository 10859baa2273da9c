// The self-update end to end: an earlier version of the program (TELMOR_E2E_BINARY) finds the
// build's own release (laid out by the release-archives target in TELMOR_E2E_RELEASE_DIR) on the
// dev agent's release role over TLS, "Update now" installs it under the test's HOME and TMPDIR,
// replaces the agent the program started with the installed one, and the program relaunches as
// the new version.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { agentAction, agentHealth } from '../lib/agent.mjs';
import { describePort, listensOn, processAlive, programsRunning } from '../lib/processes.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';
import { attachSession, startSession, waitFor } from '../lib/webdriver.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const releaseDir = process.env.TELMOR_E2E_RELEASE_DIR;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const devAgent = path.join(root, 'tools/dev-agent/bin/telmor');

// A self-signed certificate for 127.0.0.1, which the release server shows and the program trusts.
async function certificate() {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-cert-'));
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
    '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1',
    '-keyout', key, '-out', cert], { stdio: 'ignore' });
  return { dir, cert, key };
}

// A process started by the test whose first line on standard output starting with `marker`
// says it is ready; resolves with that line.
function startReady(command, args, env, marker) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n').find((l) => l.startsWith(marker));
      if (line) resolve({ child, line });
    });
    child.once('exit', (code) => reject(new Error(`${path.basename(command)} exited with ${code}`)));
  });
}

async function startDevAgent(args, env) {
  const { child, line } = await startReady(process.execPath, [devAgent, ...args], env, '{');
  return { child, info: JSON.parse(line) };
}

async function stopChild(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  await child.exited;
}

// Another writer holding the log database's write lock until release() (as the agent writing
// its own rows would); only readers get in meanwhile.
const LOCKER = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute('BEGIN IMMEDIATE')
print('locked', flush=True)
sys.stdin.readline()
db.execute('COMMIT')
`;
async function lockDatabase(file) {
  const { child } = await startReady('python3', ['-c', LOCKER, file], {}, 'locked');
  let released;
  return {
    release() {
      if (!released) {
        child.stdin.end('\n');
        released = child.exited.then((code) => assert.equal(code, 0, 'the lock was held and let go'));
      }
      return released;
    },
  };
}

// Rows of the log database with `message` written at `since` (an ISO time) or later.
function logRowsSince(file, message, since) {
  const out = execFileSync('python3', ['-c', `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute('SELECT count(*) FROM logs WHERE message = ? AND timestamp >= ?', (sys.argv[2], sys.argv[3])).fetchone()[0])
`, file, message, since], { encoding: 'utf8' });
  return Number(out.trim());
}

// The log rows written at `since` or later, one a line, for a failure to explain itself.
function lastLogRows(file, since) {
  return execFileSync('python3', ['-c', `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for row in db.execute('SELECT timestamp, level, target, message, fields FROM logs WHERE timestamp >= ? ORDER BY id', (sys.argv[2],)):
    print(*row)
`, file, since], { encoding: 'utf8' });
}

async function text(session, css) {
  return session.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

describe('self-update', () => {
  const cleanups = [];
  let tls;
  let server;
  let release;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    release = JSON.parse(await readFile(path.join(releaseDir, 'nightly/latest.json'), 'utf8')).version;
    tls = await certificate();
    cleanups.push(() => rm(tls.dir, { recursive: true, force: true }));
    const serverHome = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-releases-'));
    cleanups.push(() => rm(serverHome, { recursive: true, force: true }));
    server = await startDevAgent(['serve', '--release-dir', releaseDir, '--release-port', '0',
      '--tls-cert', tls.cert, '--tls-key', tls.key], { HOME: serverHome });
    cleanups.push(() => stopChild(server.child));
  });
  // Every cleanup runs even when one fails: a process left behind would keep the test running.
  after(async () => {
    let first;
    for (const cleanup of cleanups.reverse()) {
      try {
        await cleanup();
      } catch (err) {
        first ??= err;
      }
    }
    if (first) throw first;
  });

  // One person's machine: the agent running, signed in and onboarded, the earlier program
  // showing the offered release. `whileInstalling(home)` runs just before "Update now" and
  // returns what to do once the relaunched program's own automation listens. With
  // `agentBeforeClient` the agent keeps running from before the program starts (an earlier run
  // of the program started it); else the program starts the agent itself.
  async function updateOnce(shot, whileInstalling = async () => async () => {}, { agentBeforeClient = false } = {}) {
    const home = await freshHome();
    cleanups.push(() => home.remove());
    // Its own temporary directory: the installation unpacks there, and runs of this test on
    // other checkouts of the machine unpack the same release names.
    const tmp = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-tmp-'));
    cleanups.push(() => rm(tmp, { recursive: true, force: true }));
    // The account is stored through an agent started here; unless it stays for the program to
    // find, the earlier program then starts the agent itself, as on a machine with no service
    // for it.
    const agent = await startDevAgent(['node', 'start', '--channel', 'nightly',
      '--ready-file', path.join(home.home, 'agent-ready.json')], { HOME: home.home });
    // Stopped through its own handle: its ready file may be missing (a full disk), and a child
    // left running keeps the test's process from ending.
    cleanups.push(() => stopAgent(home));
    cleanups.push(() => stopChild(agent.child));
    const stored = await agentAction(agent.info.socket, 'user.preferences.update', {
      backend_api_key: 'acct_e2e', backend_user_name: 'Dana', onboarding_completed: true,
    });
    assert.equal(stored.success, true);
    if (!agentBeforeClient) await stopChild(agent.child);

    const env = {
      ...home.env,
      TMPDIR: tmp,
      SSL_CERT_FILE: tls.cert,
      TELMOR_RELEASE_URL: `https://127.0.0.1:${server.info.release_port}`,
    };
    const earlier = await startSession(binary, { env, timeoutMs: 60000 });
    cleanups.push(() => earlier.close().catch(() => {}));
    await waitFor(async () => (await text(earlier, '.update-banner-text')) === `v${release} available`,
      { timeoutMs: 20000, what: 'the update banner' });
    assert.match(await text(earlier, '.statusbar-version'), /^nightly v0\.0\.1-nightly\.earlier /);
    await earlier.screenshot(path.join(artifacts, `${shot}-offered.png`));
    const [old] = programsRunning(binary, home.home);
    assert.ok(old, 'the earlier program runs');
    // The ready file the agent the earlier program started wrote over the first one's; or the
    // first one, still running, which the program found.
    const earlierAgent = agentBeforeClient ? agent.info : await waitFor(async () => {
      const info = await home.agentInfo().catch(() => null);
      return info && info.pid !== agent.info.pid ? info : null;
    }, { what: 'the agent the earlier program started' });
    assert.notEqual((await agentHealth(earlierAgent.socket)).version, release);

    const relaunchedListens = await whileInstalling(home);
    await (await earlier.find('.update-banner-btn')).click();
    // The window answers while the release downloads and is checked, and says it is installing.
    await waitFor(async () => (await text(earlier, '.update-banner-text')) === `Installing v${release}...`,
      { timeoutMs: 20000, what: 'the installing banner' });
    assert.equal(await text(earlier, '.update-banner'), `Installing v${release}...`);
    await earlier.screenshot(path.join(artifacts, `${shot}-installing.png`)).catch(() => {});

    // The installed program starts; the earlier one ends once it runs.
    const installed = path.join(home.home, 'Applications/Telmor Nightly.app/telmor-client');
    const relaunchedAt = new Date().toISOString();
    const [relaunched] = await waitFor(() => {
      const found = programsRunning(installed, home.home);
      return found.length > 0 ? found : null;
    }, { timeoutMs: 90000, what: 'the relaunched program' });
    cleanups.push(async () => {
      try {
        process.kill(relaunched.pid, 'SIGTERM');
      } catch {
        return;
      }
      await waitFor(() => programsRunning(installed, home.home).length === 0,
        { timeoutMs: 10000, what: 'the relaunched program to end' });
    });
    await waitFor(() => programsRunning(binary, home.home).length === 0,
      { timeoutMs: 10000, what: 'the earlier program to end' });
    assert.equal(readFileSync(path.join(home.home, '.telmor/bin/telmor-nightly'), 'utf8')
      .startsWith('#!'), true);

    // The relaunched program inherits the earlier one's automation port; only its own listener
    // on it is attached to (a listener of a process still ending accepts and never answers).
    const target = relaunched.env.WEBKIT_INSPECTOR_SERVER;
    assert.ok(target, 'the relaunched program keeps its automation settings');
    const port = Number(target.split(':')[1]);
    try {
      await waitFor(() => listensOn(relaunched.pid, port),
        { timeoutMs: 60000, what: 'the relaunched program\'s own automation listener' });
    } catch (err) {
      let stat = 'gone';
      try {
        stat = readFileSync(`/proc/${relaunched.pid}/stat`, 'utf8');
      } catch {
        // gone
      }
      process.stdout.write(`relaunched program ${relaunched.pid}: ${stat}\n` +
        `port ${port}: ${JSON.stringify(describePort(port))}\n` +
        `its log:\n${lastLogRows(path.join(home.home, '.telmor/telmor.db'), relaunchedAt)}\n`);
      throw err;
    }
    await relaunchedListens();
    const now = await attachSession(target, { timeoutMs: 60000 });
    cleanups.push(() => now.close().catch(() => {}));
    await waitFor(async () => (await text(now, '.statusbar-version'))?.startsWith(`nightly v${release} `),
      { timeoutMs: 20000, what: 'the new version in the status bar' });
    assert.equal(await text(now, '.update-banner'), null);
    await now.screenshot(path.join(artifacts, `${shot}-relaunched.png`));
    // No systemd unit and no restart command here: the earlier program stopped the agent that
    // answered on the socket (whoever had started it) and started the installed one, which is
    // the one answering now.
    const health = await waitFor(() => agentHealth(earlierAgent.socket).catch(() => null),
      { what: 'the agent to answer' });
    assert.equal(health.version, release, 'the agent answering is the installed one');
    assert.notEqual(health.pid, earlierAgent.pid);
    assert.equal(processAlive(earlierAgent.pid), false, 'the earlier agent has ended');
    return { home };
  }

  it('installs the offered release and relaunches as the new version', async () => {
    const started = new Date().toISOString();
    const { home } = await updateOnce('update');
    // The earlier program wrote out its last rows before it ended.
    const database = path.join(home.home, '.telmor/telmor.db');
    assert.equal(logRowsSince(database, 'Relaunching desktop app', started), 1);
    assert.equal(logRowsSince(database, 'Backend healthy after restart', started), 1);
  });

  it('restarts an agent that was running before the program started', async () => {
    const started = new Date().toISOString();
    const { home } = await updateOnce('update-agent-before', undefined, { agentBeforeClient: true });
    const database = path.join(home.home, '.telmor/telmor.db');
    assert.equal(logRowsSince(database, 'Backend stopped', started), 1);
    assert.equal(logRowsSince(database, 'Backend healthy after restart', started), 1);
  });

  it('updates while another writer holds the log database, and the new program logs once it is free', async () => {
    let freed;
    let database;
    await updateOnce('update-log-busy', async (home) => {
      database = path.join(home.home, '.telmor/telmor.db');
      const lock = await lockDatabase(database);
      cleanups.push(() => lock.release().catch(() => {}));
      // Held through the download, the earlier program's last writes and the new one's start.
      return async () => {
        freed = new Date().toISOString();
        await lock.release();
      };
    });
    // The new program's automation session started after the lock went; its row is written.
    await waitFor(() => logRowsSince(database, 'automation session started', freed) > 0,
      { timeoutMs: 20000, what: 'the new program\'s log row' });
  });
});
