// TCP and TLS with an API key, the account backend with its relay, and the
// release server.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { action, chatSend, control, data, openWs, request, startAgent, unix } from './helpers.js';

function selfSignedCert(dir) {
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
    '-days', '1', '-subj', '/CN=127.0.0.1'], { stdio: 'ignore' });
  return { cert, key };
}

describe('TCP with TLS and an API key', () => {
  let agent;
  let dir;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dev-agent-tls-'));
    const { cert, key } = selfSignedCert(dir);
    agent = await startAgent(['--port', '0', '--tls-cert', cert, '--tls-key', key, '--api-key', 'sekret']);
  });
  after(async () => {
    await agent.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('actions need the bearer key over TCP; health does not; the Unix socket is trusted', async () => {
    const tcp = { port: agent.info.port, tls: true };
    for (const headers of [{}, { Authorization: 'Bearer wrong' }, { Authorization: 'sekret' }]) {
      const res = await request(tcp, 'POST', '/api/action', { body: { action: 'node.list', params: {} }, headers });
      assert.equal(res.status, 401);
      assert.equal(res.json.success, false);
      assert.match(res.json.error, /Unauthorized/);
    }
    const ok = await action(tcp, 'node.list', {}, { Authorization: 'Bearer sekret' });
    assert.equal(ok.success, true);
    assert.equal((await request(tcp, 'GET', '/health')).status, 200);
    assert.equal((await action(unix(agent), 'node.list', {})).success, true);
  });

  test('the WebSocket over TLS takes the key as api_key and refuses without it', async () => {
    const base = `wss://127.0.0.1:${agent.info.port}/api/ws`;
    await assert.rejects(openWs(base), /401/);
    await assert.rejects(openWs(`${base}?api_key=wrong`), /401/);
    const c = await openWs(`${base}?api_key=sekret`);
    try {
      c.send({ type: 'ping' });
      assert.equal((await c.next('pong', (f) => f.type === 'pong')).request_id, '');
    } finally {
      await c.close();
    }
  });
});

describe('account backend', () => {
  let agent;
  let backend;
  before(async () => {
    agent = await startAgent(['--backend-port', '0', '--chunk-delay', '0']);
    backend = { port: agent.info.backend_port };
  });
  after(() => agent.stop());

  test('health reports the backend listener as the account backend', async () => {
    const h = (await request(unix(agent), 'GET', '/health')).json;
    assert.equal(h.backend.url, `http://127.0.0.1:${agent.info.backend_port}`);
  });

  test('sign-in and registration', async () => {
    const login = await data(backend, 'users.login', { email: 'dev@example.com', password: 'password' });
    assert.match(login.api_key, /^acct_/);
    assert.equal(login.name, 'Dev User');
    const cases = [
      ['users.login', { email: 'dev@example.com', password: 'wrong' }, /Invalid email or password/],
      ['users.login', { email: 'nobody@example.com', password: 'password' }, /Invalid email or password/],
      ['users.register', { email: 'dev@example.com', password: 'password1' }, /already registered/],
      ['users.register', { email: 'new@example.com', password: 'short' }, /at least 8/],
      ['users.register', { email: 'not-an-email', password: 'password1' }, /Invalid email/],
      ['users.login', { email: 'dev@example.com' }, /Missing parameter: password/],
    ];
    for (const [name, params, error] of cases) {
      const answer = await action(backend, name, params);
      assert.equal(answer.success, false, `${name} ${JSON.stringify(params)}`);
      assert.match(answer.error, error);
    }
    const reg = await data(backend, 'users.register', { email: 'new@example.com', password: 'password1' });
    assert.equal(reg.name, 'new');
    assert.equal(reg.email, 'new@example.com');
    const again = await data(backend, 'users.login', { email: 'new@example.com', password: 'password1' });
    assert.equal(again.api_key, reg.api_key);
  });

  test('pairing needs the account key, issues a code, and verifying it adds a relayed node', async () => {
    const { api_key: key } = await data(backend, 'users.login', { email: 'dev@example.com', password: 'password' });
    const auth = { Authorization: `Bearer ${key}` };
    const refused = await action(backend, 'node.pair.initiate', { client_id: 'desktop' });
    assert.equal(refused.success, false);
    assert.match(refused.error, /Unauthorized/);

    const { code } = (await action(backend, 'node.pair.initiate', { client_id: 'desktop' }, auth)).data;
    assert.match(code, /^[A-Z]{4}-\d{4}$/);
    const wrong = await action(backend, 'node.pair.verify', { code: 'ZZZZ-0000' }, auth);
    assert.equal(wrong.success, false);
    const verified = await action(backend, 'node.pair.verify', { code }, auth);
    assert.equal(verified.success, true);
    assert.deepEqual(verified.data.checks.map((c) => c.name), ['Health check', 'Authentication']);
    const reused = await action(backend, 'node.pair.verify', { code }, auth);
    assert.equal(reused.success, false);

    const node = (await data(unix(agent), 'node.list')).nodes.find((n) => n.id === verified.data.node_id);
    assert.equal(node.name, verified.data.node_name);
    assert.equal(node.status, 'online');

    // the relay reaches the agent: health, an action, and the chat WebSocket
    const relayed = `/proxy/${node.id}`;
    assert.equal((await request(backend, 'GET', `${relayed}/health`, { headers: auth })).json.status, 'ok');
    assert.equal((await request(backend, 'GET', `${relayed}/health`)).status, 401);
    assert.equal((await request(backend, 'GET', `/proxy/nope/health`, { headers: auth })).status, 404);
    // the backend's own /api/action knows only account actions
    assert.match((await action(backend, 'git.branch', {}, auth)).error, /Unknown action: git\.branch/);
    const relayedAction = await request(backend, 'POST', `${relayed}/api/action`, {
      body: { action: 'git.branch', params: {} }, headers: auth,
    });
    assert.ok(relayedAction.json.data.branches.includes('main'));
    const ws = await openWs(`ws://127.0.0.1:${backend.port}${relayed}/api/ws?api_key=${key}`);
    try {
      ws.send(chatSend('relay-1', 'relay-session', 'hi'));
      await ws.next('done over the relay', (f) => f.type === 'done' && f.request_id === 'relay-1');
    } finally {
      await ws.close();
    }
    await assert.rejects(openWs(`ws://127.0.0.1:${backend.port}${relayed}/api/ws`), /401/);
  });
});

describe('release server', () => {
  let agent;
  let dir;
  let base;
  const archive = Buffer.from([0x1f, 0x8b, 8, 0, 1, 2, 3, 255, 0, 7]);
  const big = Buffer.alloc(300000, 7);
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dev-agent-release-'));
    fs.mkdirSync(path.join(dir, 'nightly'));
    fs.writeFileSync(path.join(dir, 'nightly/latest.json'), JSON.stringify({
      version: '1.2.3-nightly.abcdef0', commit: 'abcdef0123', commit_short: 'abcdef0', channel: 'nightly',
      published: '2025-01-01T00:00:00Z',
      assets: { 'server-macos-arm64': '{{base_url}}/nightly/server.tar.gz', 'desktop-macos-arm64': '{{base_url}}/nightly/desktop.tar.gz' },
    }));
    fs.writeFileSync(path.join(dir, 'nightly/server.tar.gz'), archive);
    fs.writeFileSync(`${dir}-secret.txt`, 'no');
    fs.writeFileSync(path.join(dir, 'nightly/desktop.tar.gz'), big);
    agent = await startAgent(['--release-dir', dir, '--release-port', '0', '--control', '0'], { command: ['serve'] });
    base = { port: agent.info.release_port };
  });
  after(async () => {
    await agent.stop();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(`${dir}-secret.txt`, { force: true });
  });

  test('serve mode opens no Unix socket', () => {
    assert.equal(agent.info.socket, null);
  });

  test('the manifest names the archives under this server, and archives come back byte for byte', async () => {
    const manifest = (await request(base, 'GET', '/nightly/latest.json')).json;
    const url = `http://127.0.0.1:${agent.info.release_port}/nightly/server.tar.gz`;
    assert.equal(manifest.assets['server-macos-arm64'], url);
    const got = Buffer.from(await (await fetch(url)).arrayBuffer());
    assert.deepEqual(got, archive);
  });

  test('missing files and paths outside the release directory give 404', async () => {
    const secret = `${path.basename(dir)}-secret.txt`;
    for (const p of ['/nightly/missing.tar.gz', '/preview/latest.json', `/../${secret}`, `/nightly/../../${secret}`, `/%2e%2e/${secret}`, '/nightly']) {
      assert.equal((await request(base, 'GET', p)).status, 404, p);
    }
  });

  test('hold_body_at sends the first bytes of the real file and the rest once released', async () => {
    await control(agent, 'POST', '/control/replies', {
      path: '/nightly/desktop.tar.gz', listener: 'release', reply: { hold_body_at: 100000, hold: 'body' },
    });
    const res = await fetch(`http://127.0.0.1:${agent.info.release_port}/nightly/desktop.tar.gz`);
    assert.equal(res.headers.get('content-length'), String(big.length));
    const reader = res.body.getReader();
    let got = 0;
    while (got < 100000) got += (await reader.read()).value.length;
    assert.equal(got, 100000);
    assert.deepEqual(await control(agent, 'GET', '/control/held'), { held: { body: 1 } });
    assert.deepEqual(await control(agent, 'POST', '/control/release', { hold: 'body' }), { released: 1 });
    for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) got += chunk.value.length;
    assert.equal(got, big.length);
    for (const reply of [{ hold_body_at: 5 }, { hold_body_at: -1, hold: 'x' }, { hold_body_at: 5, hold: 'x', raw: 'a' }]) {
      await assert.rejects(control(agent, 'POST', '/control/replies', { path: '/x', reply }), /400/);
    }
  });
});
