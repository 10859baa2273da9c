// The self-update end to end: an earlier version of the program (TELMOR_E2E_BINARY) finds the
// build's own release (laid out by the release-archives target in TELMOR_E2E_RELEASE_DIR) on the
// dev agent's release role over TLS, "Update now" installs it under the test's HOME, and the
// program relaunches as the new version.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, describe, it } from 'node:test';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { attachSession, startSession, waitFor } from '../lib/webdriver.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';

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

// A dev agent started by the test; resolves with its ready line once it is up.
function startDevAgent(args, env) {
  const child = spawn(process.execPath, [devAgent, ...args], {
    env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n').find((l) => l.startsWith('{'));
      if (line) resolve({ child, info: JSON.parse(line) });
    });
    child.once('exit', (code) => reject(new Error(`the dev agent exited with ${code}`)));
  });
}

async function stopChild(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  await child.exited;
}

// One action over the agent's Unix socket, as the client sends it.
function agentAction(socket, action, params) {
  return new Promise((resolve, reject) => {
    const body = JSON.stringify({ action, params });
    const conn = net.createConnection(socket, () => {
      conn.end(`POST /api/action HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n` +
        `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`);
    });
    let reply = '';
    conn.on('data', (d) => { reply += d; });
    conn.on('end', () => resolve(JSON.parse(reply.slice(reply.indexOf('\r\n\r\n') + 4))));
    conn.on('error', reject);
  });
}

// The processes running `exe` with HOME set to `home`, each with its environment.
function programsRunning(exe, home) {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== exe) continue;
      const env = Object.fromEntries(readFileSync(`/proc/${name}/environ`, 'utf8').split('\0')
        .filter(Boolean).map((e) => [e.slice(0, e.indexOf('=')), e.slice(e.indexOf('=') + 1)]));
      if (env.HOME === home) found.push({ pid: Number(name), env });
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return found;
}

// Whether something accepts connections at "host:port".
function listening(target) {
  const [host, port] = target.split(':');
  return new Promise((resolve) => {
    const conn = net.createConnection({ host, port: Number(port) }, () => {
      conn.destroy();
      resolve(true);
    });
    conn.on('error', () => resolve(false));
  });
}

async function text(session, css) {
  return session.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

describe('self-update', () => {
  const cleanups = [];
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });

  it('installs the offered release and relaunches as the new version', async () => {
    await mkdir(artifacts, { recursive: true });
    const manifest = JSON.parse(await readFile(path.join(releaseDir, 'nightly/latest.json'), 'utf8'));
    const release = manifest.version;

    const tls = await certificate();
    cleanups.push(() => rm(tls.dir, { recursive: true, force: true }));
    const serverHome = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-releases-'));
    cleanups.push(() => rm(serverHome, { recursive: true, force: true }));
    const server = await startDevAgent(['serve', '--release-dir', releaseDir, '--release-port', '0',
      '--tls-cert', tls.cert, '--tls-key', tls.key], { HOME: serverHome });
    cleanups.push(() => stopChild(server.child));

    // A person's machine with the agent running, signed in and onboarded.
    const home = await freshHome();
    cleanups.push(() => home.remove());
    const agent = await startDevAgent(['node', 'start', '--channel', 'nightly',
      '--ready-file', path.join(home.home, 'agent-ready.json')], { HOME: home.home });
    agent.child.unref();
    cleanups.push(() => stopAgent(home));
    const stored = await agentAction(agent.info.socket, 'user.preferences.update', {
      backend_api_key: 'acct_e2e', backend_user_name: 'Dana', onboarding_completed: true,
    });
    assert.equal(stored.success, true);

    const env = {
      ...home.env,
      SSL_CERT_FILE: tls.cert,
      TELMOR_RELEASE_URL: `https://127.0.0.1:${server.info.release_port}`,
    };
    const earlier = await startSession(binary, { env });
    cleanups.push(() => earlier.close().catch(() => {}));
    await waitFor(async () => (await text(earlier, '.update-banner-text')) === `v${release} available`,
      { timeoutMs: 20000, what: 'the update banner' });
    assert.match(await text(earlier, '.statusbar-version'), /^nightly v0\.0\.1-nightly\.earlier /);
    await earlier.screenshot(path.join(artifacts, 'update-offered.png'));
    const [old] = programsRunning(binary, home.home);
    assert.ok(old, 'the earlier program runs');

    await (await earlier.find('.update-banner-btn')).click();
    // The window answers while the release downloads and is checked, and shows each step.
    const step = await waitFor(() => text(earlier, '.update-banner-progress'),
      { timeoutMs: 20000, what: 'the installation step' });
    assert.equal(await text(earlier, '.update-banner-text'), `Installing v${release}...`);
    await earlier.screenshot(path.join(artifacts, 'update-installing.png')).catch(() => {});
    process.stdout.write(`installation step seen: ${step}\n`);

    // The installed program starts; the earlier one ends once it runs.
    const installed = path.join(home.home, 'Applications/Telmor Nightly.app/telmor-client');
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

    const target = relaunched.env.WEBKIT_INSPECTOR_SERVER;
    assert.ok(target, 'the relaunched program keeps its automation settings');
    // A loaded machine may take a while to bring the new window up.
    await waitFor(() => listening(target), { timeoutMs: 60000, what: 'the relaunched program\'s automation' });
    const now = await attachSession(target, { timeoutMs: 60000 });
    cleanups.push(() => now.close().catch(() => {}));
    await waitFor(async () => (await text(now, '.statusbar-version'))?.startsWith(`nightly v${release} `),
      { timeoutMs: 20000, what: 'the new version in the status bar' });
    assert.equal(await text(now, '.update-banner'), null);
    await now.screenshot(path.join(artifacts, 'update-relaunched.png'));
  });
});
