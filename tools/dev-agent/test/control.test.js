// The control API: scripted faults, recorded requests and frames, WebSocket
// scripting, listeners going away, reset.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, afterEach, before, describe, test } from 'node:test';
import { action, chatSend, control, data, request, startAgent, unix, waitFor, wsUnix } from './helpers.js';

describe('control', () => {
  let agent;
  let t;
  before(async () => {
    agent = await startAgent(['--control', '0', '--chunk-delay', '0']);
    t = unix(agent);
  });
  afterEach(() => control(agent, 'POST', '/control/reset'));
  after(() => agent.stop());

  test('scripted replies: a status with a body, a body that is not JSON, then the real answer', async () => {
    await control(agent, 'POST', '/control/replies', {
      action: 'git.status',
      replies: [
        { status: 500, body: { success: false, error: 'boom' } },
        { raw: '<html>bad gateway</html>', status: 502 },
      ],
    });
    const first = await request(t, 'POST', '/api/action', { body: { action: 'git.status', params: {} } });
    assert.equal(first.status, 500);
    assert.deepEqual(first.json, { success: false, error: 'boom' });
    const second = await request(t, 'POST', '/api/action', { body: { action: 'git.status', params: {} } });
    assert.equal(second.status, 502);
    assert.equal(second.text, '<html>bad gateway</html>');
    assert.equal((await action(t, 'git.status', {})).data.branch, 'main');
  });

  test('a reply for one action leaves the others alone; "*" matches any action; times repeats', async () => {
    await control(agent, 'POST', '/control/replies', { action: 'node.list', reply: { body: { success: true, data: { nodes: [] } }, times: 2 } });
    assert.equal((await data(t, 'user.preferences.get')) !== undefined, true);
    assert.deepEqual((await data(t, 'node.list')).nodes, []);
    assert.deepEqual((await data(t, 'node.list')).nodes, []);
    assert.ok((await data(t, 'node.list')).nodes.length > 0);
    await control(agent, 'POST', '/control/replies', { action: '*', reply: { body: { success: false, error: 'down' } } });
    assert.equal((await action(t, 'telmor.project.list')).error, 'down');
  });

  test('a path reply scripts /health', async () => {
    await control(agent, 'POST', '/control/replies', { path: '/health', reply: { status: 404, raw: 'not here' } });
    const res = await request(t, 'GET', '/health');
    assert.equal(res.status, 404);
    assert.equal(res.text, 'not here');
  });

  test('close drops the connection without an answer; a delay without a body gives the real answer', async () => {
    await control(agent, 'POST', '/control/replies', { action: 'git.branch', replies: [{ close: true }, { delay_ms: 20 }] });
    await assert.rejects(action(t, 'git.branch', {}), /socket hang up|ECONNRESET/);
    assert.ok((await data(t, 'git.branch', {})).branches.includes('main'));
  });

  test('hold keeps the answer until the test releases it; later holds of that name pass at once', async () => {
    await control(agent, 'POST', '/control/replies', { action: 'git.branch', replies: [{ hold: 'b' }, { hold: 'b' }] });
    let answered = false;
    const pending = data(t, 'git.branch', {}).then((d) => {
      answered = true;
      return d;
    });
    await waitFor('the held answer', async () => (await control(agent, 'GET', '/control/held')).held.b === 1);
    assert.equal(answered, false);
    assert.deepEqual(await control(agent, 'POST', '/control/release', { hold: 'b' }), { released: 1 });
    assert.ok((await pending).branches.includes('main'));
    assert.ok((await data(t, 'git.branch', {})).branches.includes('main'));
    await assert.rejects(control(agent, 'POST', '/control/release', {}), /400|hold/);
  });

  test('hang never answers; reset drops the held connection', async () => {
    await control(agent, 'POST', '/control/replies', { action: 'chat.export', reply: { hang: true } });
    let answered = false;
    const pending = action(t, 'chat.export', { session_id: 'x' }).then(
      () => { answered = true; },
      (err) => err,
    );
    await waitFor('the request to be recorded', async () =>
      (await control(agent, 'GET', '/control/requests')).requests.some((r) => r.body.includes('chat.export')));
    assert.equal(answered, false);
    await control(agent, 'POST', '/control/reset');
    assert.match(String(await pending), /socket hang up|ECONNRESET/);
  });

  test('requests are recorded exactly: method, target, headers in order with their case, body bytes', async () => {
    const body = '{"action":"user.preferences.get","params":{}}';
    const raw = 'POST /api/action?x=1 HTTP/1.1\r\nHost: localhost\r\ncontent-TYPE: application/json\r\n' +
      `X-Trace: a\r\nX-Trace: b\r\nAuthorization: Bearer k\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`;
    const sock = net.connect(agent.info.socket);
    sock.resume();
    sock.end(raw);
    await new Promise((r) => sock.once('close', r));
    const { requests } = await control(agent, 'GET', '/control/requests?listener=agent');
    const rec = requests.at(-1);
    assert.equal(rec.method, 'POST');
    assert.equal(rec.target, '/api/action?x=1');
    assert.equal(rec.transport, 'unix');
    assert.deepEqual(rec.headers, [
      ['Host', 'localhost'], ['content-TYPE', 'application/json'], ['X-Trace', 'a'], ['X-Trace', 'b'],
      ['Authorization', 'Bearer k'], ['Content-Length', String(body.length)], ['Connection', 'close'],
    ]);
    assert.equal(rec.body, body);
    assert.equal(Buffer.from(rec.body_base64, 'base64').toString(), body);
    const later = await control(agent, 'GET', `/control/requests?since=${rec.seq}`);
    assert.deepEqual(later.requests, []);
  });

  test('bad control requests get 400 with a reason', async () => {
    for (const body of [{ replies: [{}] }, { action: 'x', path: '/y', reply: {} }, { action: 'x', reply: { status: 42 } }, { action: 'x', reply: { sleep: 1 } }]) {
      const res = await request({ port: agent.info.control }, 'POST', '/control/replies', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(typeof res.json.error, 'string');
    }
    assert.equal((await request({ port: agent.info.control }, 'GET', '/control/nope')).status, 404);
  });

  test('WebSocket: frames received are recorded, given frames are sent, pings can go unanswered', async () => {
    const a = await wsUnix(agent);
    try {
      a.send({ type: 'ping' });
      await a.next('pong', (f) => f.type === 'pong');
      const { frames } = await control(agent, 'GET', '/control/frames');
      assert.equal(frames.at(-1).text, '{"type":"ping"}');
      assert.equal(frames.at(-1).direction, 'in');

      const sent = await control(agent, 'POST', '/control/ws/send', { frames: [{ type: 'chunk', request_id: 'z', data: { text: 'hi' } }, 'not json'] });
      assert.equal(sent.sent_to, 1);
      await a.next('pushed chunk', (f) => f.request_id === 'z');
      await a.next('pushed raw text', (f) => f.raw === 'not json');

      await control(agent, 'POST', '/control/ws/pings', { answer: false });
      const before = (await control(agent, 'GET', '/control/ws')).pings_received;
      a.send({ type: 'ping' });
      await waitFor('ping counted', async () => (await control(agent, 'GET', '/control/ws')).pings_received > before);
      assert.equal(a.frames.filter((f) => f.type === 'pong').length, 1);
    } finally {
      await a.close();
    }
  });

  test('WebSocket: close ends open connections; stall ignores every frame', async () => {
    const a = await wsUnix(agent);
    await control(agent, 'POST', '/control/ws/stall', { stall: true });
    a.send({ type: 'ping' });
    await waitFor('ping recorded', async () => (await control(agent, 'GET', '/control/frames')).frames.length > 0);
    const closed = await control(agent, 'POST', '/control/ws/close', { code: 4000, reason: 'bye' });
    assert.equal(closed.closed, 1);
    assert.equal(await a.closed, 4000);
    assert.equal(a.frames.length, 0);
  });

  test('scripted turns: given frames, N chunks, stall until cancel, close mid-turn', async () => {
    const a = await wsUnix(agent);
    try {
      await control(agent, 'POST', '/control/ws/turns', {
        frames: [{ type: 'event', data: { kind: 'tool_call_start', tool_name: 'shell', input: { command: 'ls' } } }, '{"broken'],
        chunks: 1000,
        chunk_text: 'ab',
      });
      a.send(chatSend('t1', 's-scripted', 'go'));
      await a.next('done', (f) => f.type === 'done' && f.request_id === 't1');
      const mine = a.frames.filter((f) => f.request_id === 't1');
      assert.equal(mine[0].data.kind, 'tool_call_start');
      assert.ok(a.frames.some((f) => f.raw === '{"broken'));
      assert.equal(mine.filter((f) => f.type === 'chunk').length, 1000);
      const { messages } = await data(t, 'chat.history', { session_id: 's-scripted', limit: 100 });
      assert.equal(messages.at(-1).content, 'ab'.repeat(1000));

      await control(agent, 'POST', '/control/ws/turns', { end: 'stall' });
      a.send(chatSend('t2', 's-scripted', 'wait'));
      await waitFor('turn running', async () => (await control(agent, 'GET', '/control/ws')).running_turns.includes('t2'));
      a.send({ request_id: 't2', type: 'cancel' });
      const done = await a.next('done after cancel', (f) => f.type === 'done' && f.request_id === 't2');
      assert.equal(done.data.cancelled, true);

      await control(agent, 'POST', '/control/ws/turns', { chunks: 2, hold: 'turn' });
      a.send(chatSend('t4', 's-scripted', 'held'));
      await waitFor('chunks sent', () => a.frames.filter((f) => f.request_id === 't4' && f.type === 'chunk').length === 2);
      assert.ok((await control(agent, 'GET', '/control/ws')).running_turns.includes('t4'), 'held until released');
      assert.ok(!a.frames.some((f) => f.request_id === 't4' && f.type === 'done'));
      await control(agent, 'POST', '/control/release', { hold: 'turn' });
      await a.next('done after release', (f) => f.type === 'done' && f.request_id === 't4');
      await assert.rejects(control(agent, 'POST', '/control/ws/turns', { hold: '' }), /400|hold/);

      await control(agent, 'POST', '/control/ws/turns', { chunks: 2, end: 'close' });
      a.send(chatSend('t3', 's-scripted', 'bye'));
      assert.equal(await a.closed, 1000);
      assert.equal(a.frames.filter((f) => f.request_id === 't3' && f.type === 'chunk').length, 2);
      assert.ok(!a.frames.some((f) => f.request_id === 't3' && f.type === 'done'));
    } finally {
      a.ws.terminate();
    }
  });

  test('listeners can stop (connections refused, socket file gone) and come back', async () => {
    await control(agent, 'POST', '/control/listeners', { listening: false, drop: true });
    await assert.rejects(request(t, 'GET', '/health'), /ENOENT|ECONNREFUSED/);
    await control(agent, 'POST', '/control/listeners', { listening: true });
    assert.equal((await request(t, 'GET', '/health')).status, 200);
  });

  test('generated records: N of each kind in the project, newest first, counted open; bad requests refused', async () => {
    const before = await data(t, 'telmor.stats.artifacts', { project: 'demo' });
    const answer = await control(agent, 'POST', '/control/records', { count: 30 });
    assert.deepEqual(answer.added, { problems: 30, issues: 30, ideas: 30, features: 30, documents: 30 });
    const problems = (await data(t, 'telmor.problems.list', { limit: 10000, project: 'demo' })).problems;
    const generated = problems.filter((p) => p.id.startsWith('BPRB-'));
    assert.equal(generated.length, 30);
    assert.equal(new Set(generated.map((p) => p.id)).size, 30);
    assert.deepEqual([...new Set(generated.map((p) => p.status))].sort(), ['investigating', 'open', 'resolved']);
    const times = problems.map((p) => Date.parse(p.updated_at));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
    const shown = await data(t, 'telmor.issues.show', { issue: 'BISS-30' });
    assert.equal(shown.project, 'demo');
    // A third of the problems and issues are finished and do not count as open.
    const after = await data(t, 'telmor.stats.artifacts', { project: 'demo' });
    assert.deepEqual([after.problems - before.problems, after.issues - before.issues, after.ideas - before.ideas], [20, 20, 30]);
    // More of one kind continue the numbering; another project's records stay out of this one.
    await control(agent, 'POST', '/control/records', { count: 2, kinds: ['ideas'], project: 'elsewhere' });
    assert.equal((await data(t, 'telmor.ideas.show', { id: 'BIDEA-32' })).project, 'elsewhere');
    assert.equal((await data(t, 'telmor.ideas.list', { limit: 10000, project: 'demo' })).ideas.filter((i) => i.project !== 'demo').length, 0);
    for (const bad of [{}, { count: -1 }, { count: 1, kinds: ['tasks'] }, { count: 1, project: '' }]) {
      await assert.rejects(control(agent, 'POST', '/control/records', bad), /400/);
    }
  });

  test('reset with state restores the seeded data', async () => {
    await data(t, 'user.preferences.update', { display_name: 'Zed' });
    await control(agent, 'POST', '/control/reset', { state: true });
    assert.deepEqual(await data(t, 'user.preferences.get'), {});
  });
});

describe('without --control', () => {
  test('the control API does not exist and nothing is scripted', async () => {
    const agent = await startAgent();
    try {
      assert.equal(agent.info.control, null);
      assert.equal((await action(unix(agent), 'git.branch', {})).success, true);
    } finally {
      await agent.stop();
    }
  });
});
