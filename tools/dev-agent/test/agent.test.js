// The agent over its Unix socket: start-up, health, actions and bad input.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { action, data, request, startAgent, unix } from './helpers.js';

const RFC3339 = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

describe('start-up', () => {
  test('listens on $HOME/.telmor/instances/<channel>/socket and replaces a stale socket file', async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'dev-agent-test-'));
    const socket = path.join(home, '.telmor', 'instances', 'nightly', 'socket');
    fs.mkdirSync(path.dirname(socket), { recursive: true });
    fs.writeFileSync(socket, 'left over by a crashed agent');
    const agent = await startAgent([], { home });
    try {
      assert.equal(agent.info.socket, socket);
      assert.ok(fs.statSync(socket).isSocket());
      const res = await request(unix(agent), 'GET', '/health');
      assert.equal(res.status, 200);
    } finally {
      await agent.stop();
    }
  });

  test('refuses to start while another agent answers on the socket', async () => {
    const first = await startAgent();
    const second = await startAgent([], { home: first.home }).then(
      () => assert.fail('second agent started'),
      (err) => err,
    );
    try {
      assert.match(second.message, /another process is listening/);
      assert.equal((await request(unix(first), 'GET', '/health')).status, 200);
    } finally {
      await first.stop();
    }
  });

  test('takes further options from TELMOR_DEV_AGENT_ARGS', async () => {
    const agent = await startAgent([], { env: { TELMOR_DEV_AGENT_ARGS: ' --backend-port 0  --chunk-delay 3 ' } });
    try {
      assert.ok(Number.isInteger(agent.info.backend_port));
      const h = (await request(unix(agent), 'GET', '/health')).json;
      assert.equal(h.backend.url, `http://127.0.0.1:${agent.info.backend_port}`);
    } finally {
      await agent.stop();
    }
  });

  test('stored data and the demo workspace survive a restart', async () => {
    const first = await startAgent([], { keepHome: true });
    await data(unix(first), 'user.preferences.update', { display_name: 'Kept' });
    fs.writeFileSync(path.join(first.info.workspace, 'mine.txt'), 'x');
    await first.stop();
    const second = await startAgent([], { home: first.home });
    try {
      assert.equal((await data(unix(second), 'user.preferences.get')).display_name, 'Kept');
      assert.equal(second.info.workspace, first.info.workspace);
      assert.ok((await data(unix(second), 'git.status', {})).untracked.includes('mine.txt'));
    } finally {
      await second.stop();
    }
  });

  test('rejects an unknown command or option', async () => {
    for (const args of [['node', 'stop'], ['node', 'start', '--bogus']]) {
      await assert.rejects(startAgent([], { command: args }), /exited with 2/);
    }
  });
});

describe('agent', () => {
  let agent;
  let t;
  before(async () => {
    agent = await startAgent(['--backend-url', 'http://127.0.0.1:4999/']);
    t = unix(agent);
  });
  after(() => agent.stop());

  test('health carries backend, version, os, arch and sync', async () => {
    const h = (await request(t, 'GET', '/health')).json;
    assert.equal(h.backend.url, 'http://127.0.0.1:4999/');
    assert.match(h.version, /^\d+\.\d+\.\d+-nightly\.[0-9a-f]{7}$/);
    assert.equal(typeof h.os, 'string');
    assert.equal(typeof h.arch, 'string');
    assert.equal(h.sync.active, true);
    assert.equal(h.sync.consecutive_failures, 0);
  });

  test('preferences are stored, and null clears a key', async () => {
    await data(t, 'user.preferences.update', { backend_api_key: 'k1', backend_user_name: 'Ann', roles: ['developer'] });
    await data(t, 'user.preferences.update', { backend_api_key: null });
    const prefs = await data(t, 'user.preferences.get');
    assert.equal(prefs.backend_user_name, 'Ann');
    assert.deepEqual(prefs.roles, ['developer']);
    assert.ok(!('backend_api_key' in prefs));
  });

  test('projects list and show the workspace as the first repository', async () => {
    const { projects } = await data(t, 'telmor.project.list');
    assert.ok(projects.length >= 1);
    const shown = await data(t, 'telmor.project.show', { project: projects[0].id });
    assert.equal(shown.name, projects[0].name);
    assert.equal(shown.repositories[0].main_checkout, agent.info.workspace);
    assert.equal(shown.repo_count, shown.repositories.length);
    const missing = await action(t, 'telmor.project.show', { project: 'nope' });
    assert.equal(missing.success, false);
    assert.match(missing.error, /Project not found/);
  });

  test('sessions are created, renamed, listed by project and deleted', async () => {
    const { projects } = await data(t, 'telmor.project.list');
    const created = await data(t, 'chat.sessions.create', { model: 'gpt-5-codex', project_id: projects[0].id });
    assert.equal(created.model, 'gpt-5-codex');
    assert.equal(created.agent_id, 'codex');
    await data(t, 'chat.sessions.rename', { session_id: created.id, title: 'Renamed' });
    const { sessions } = await data(t, 'chat.sessions.list', { project_id: projects[0].id });
    const s = sessions.find((x) => x.id === created.id);
    assert.equal(s.title, 'Renamed');
    for (const key of ['created_at', 'updated_at']) assert.match(s[key], RFC3339);
    assert.deepEqual((await data(t, 'chat.history', { session_id: created.id, limit: 100 })).messages, []);
    await data(t, 'chat.sessions.delete', { session_id: created.id });
    const again = await action(t, 'chat.history', { session_id: created.id, limit: 100 });
    assert.equal(again.success, false);
  });

  test('seeded history has the stored message keys', async () => {
    const { sessions } = await data(t, 'chat.sessions.list');
    const { messages } = await data(t, 'chat.history', { session_id: sessions[0].id, limit: 100 });
    assert.ok(messages.length > 0);
    for (const m of messages) {
      for (const key of ['id', 'session_id', 'role', 'content']) assert.equal(typeof m[key], 'string');
      assert.match(m.created_at, RFC3339);
    }
  });

  test('product records list with RFC 3339 timestamps and show by their id parameter', async () => {
    const kinds = [
      ['problems', 'telmor.problems.show', 'id'],
      ['issues', 'telmor.issues.show', 'issue'],
      ['ideas', 'telmor.ideas.show', 'id'],
      ['features', 'telmor.features.show', 'id'],
      ['documents', 'telmor.documents.show', 'document'],
    ];
    for (const [kind, show, key] of kinds) {
      const list = (await data(t, `telmor.${kind}.list`, { limit: 100, project: 'demo' }))[kind];
      assert.ok(list.length > 0, kind);
      for (const r of list) {
        assert.match(r.created_at, RFC3339, kind);
        assert.match(r.updated_at, RFC3339, kind);
      }
      const one = await data(t, show, { [key]: list[0].id });
      assert.equal(one.id, list[0].id);
      const limited = (await data(t, `telmor.${kind}.list`, { limit: 1 }))[kind];
      assert.equal(limited.length, 1);
    }
    // Finished problems and issues (any case of the status) are not counted as open.
    const stats = await data(t, 'telmor.stats.artifacts', { project: 'demo' });
    const all = async (kind) => (await data(t, `telmor.${kind}.list`, { limit: 100, project: 'demo' }))[kind];
    const open = (list) => list.filter((r) => !['resolved', 'done', 'closed', 'wontfix'].includes(r.status.toLowerCase())).length;
    assert.equal(stats.problems, open(await all('problems')));
    assert.equal(stats.issues, open(await all('issues')));
    assert.ok(stats.problems < (await all('problems')).length && stats.issues < (await all('issues')).length);
    assert.equal(stats.ideas, (await all('ideas')).length);
    assert.deepEqual((await data(t, 'telmor.issues.list', { limit: 10, project: 'other' })).issues, []);
  });

  test('services start and stop, and their logs are queried by source', async () => {
    const before = (await data(t, 'service.status')).services;
    assert.ok(before.every((s) => typeof s.name === 'string' && typeof s.state === 'string'));
    await data(t, 'service.start', { name: 'worker' });
    const worker = (await data(t, 'service.status')).services.find((s) => s.name === 'worker');
    assert.equal(worker.state, 'running');
    const { logs } = await data(t, 'telmor.logs.query', { source: 'service:worker', limit: 300 });
    assert.equal(logs.at(-1).message, 'service started');
    assert.ok(Array.isArray((await data(t, 'telmor.logs.query', { source: 'telmor', limit: 300 })).logs));
    assert.equal((await action(t, 'service.stop', { name: 'nope' })).success, false);
  });

  test('nodes can be renamed and deleted', async () => {
    const [first] = (await data(t, 'node.list')).nodes;
    await data(t, 'node.rename', { id: first.id, name: 'renamed' });
    assert.equal((await data(t, 'node.list')).nodes[0].name, 'renamed');
    await data(t, 'node.delete', { id: first.id });
    assert.ok(!(await data(t, 'node.list')).nodes.some((n) => n.id === first.id));
  });

  test('bad envelopes and unknown actions are refused with a clear error', async () => {
    const cases = [
      ['not JSON', 'nope', /Invalid JSON/],
      ['an array', '[1,2]', /expected a JSON object/],
      ['no action', '{"params":{}}', /"action" must be/],
      ['action not a string', '{"action":5}', /"action" must be/],
      ['params not an object', '{"action":"git.status","params":[1]}', /"params" must be an object/],
      ['unknown action', '{"action":"no.such.action","params":{}}', /Unknown action: no\.such\.action/],
      ['missing parameter', '{"action":"chat.history","params":{}}', /Missing parameter: session_id/],
      ['mistyped parameter', '{"action":"telmor.issues.list","params":{"limit":"5"}}', /limit must be an integer/],
    ];
    for (const [name, body, error] of cases) {
      const res = await request(t, 'POST', '/api/action', { body });
      assert.ok(res.status >= 400, name);
      assert.equal(res.json.success, false, name);
      assert.match(res.json.error, error, name);
    }
    const wrongMethod = await request(t, 'GET', '/api/action');
    assert.equal(wrongMethod.status, 405);
    assert.equal((await request(t, 'GET', '/health')).status, 200);
  });

  test('a request cut off in the middle does not bring the agent down', async () => {
    const sock = net.connect(agent.info.socket);
    await new Promise((r) => sock.once('connect', r));
    let answer = '';
    sock.on('data', (d) => (answer += d));
    sock.end('POST /api/action HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n{"act');
    await new Promise((r) => sock.once('close', r));
    assert.doesNotMatch(answer, /^HTTP\/1\.1 200/);
    assert.equal((await request(t, 'GET', '/health')).status, 200);
  });
});
