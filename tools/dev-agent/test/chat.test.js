// The chat WebSocket: streamed turns, cancelling, pings, broadcasts, bad frames.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chatSend, control, data, startAgent, unix, waitFor, wsUnix } from './helpers.js';

const isDone = (rid) => (f) => f.type === 'done' && f.request_id === rid;

describe('chat', () => {
  let agent;
  before(async () => {
    agent = await startAgent(['--chunk-delay', '0', '--control', '0']);
  });
  after(() => agent.stop());

  test('a turn streams status, Markdown chunks with a code fence, tool calls, then done, and is stored', async () => {
    const a = await wsUnix(agent);
    const b = await wsUnix(agent);
    try {
      const session = (await data(unix(agent), 'chat.sessions.create', { model: 'claude-sonnet-4' })).id;
      a.send(chatSend('r1', session, 'Explain the layout', 'm-user-1'));
      await a.next('done', isDone('r1'));
      const turn = a.frames.filter((f) => f.request_id === 'r1');
      const kinds = turn.map((f) => (f.type === 'event' ? f.data.kind : f.type));
      assert.equal(kinds[0], 'status_change');
      assert.equal(kinds.at(-1), 'done');
      const chunks = turn.filter((f) => f.type === 'chunk');
      assert.ok(chunks.length >= 3);
      const text = chunks.map((f) => f.data.text).join('');
      assert.match(text, /```js\n[\s\S]*\n```/);
      const starts = turn.filter((f) => f.data?.kind === 'tool_call_start').map((f) => f.data.tool_name);
      const ends = turn.filter((f) => f.data?.kind === 'tool_call_end');
      assert.deepEqual(starts, ['read_file', 'shell']);
      assert.deepEqual(ends.map((f) => f.data.tool_name), starts);
      assert.ok(ends.every((f) => f.data.success === true && Number.isInteger(f.data.duration_ms)));
      assert.match(ends[0].data.result, /# Demo project/);
      // a tool call comes between chunks, not after the end
      assert.ok(kinds.indexOf('tool_call_start') > kinds.indexOf('chunk'));

      const { messages } = await data(unix(agent), 'chat.history', { session_id: session, limit: 100 });
      assert.deepEqual(messages.map((m) => m.role), ['user', 'assistant']);
      assert.equal(messages[0].id, 'm-user-1');
      assert.equal(messages[1].content, text);
      assert.equal(messages[1].metadata.tool_events.length, 2);

      // the other connection hears about both messages, the sender does not
      await b.next('assistant broadcast', (f) => f.data?.kind === 'new_message' && f.data.role === 'assistant');
      const broadcast = b.frames.filter((f) => f.data?.kind === 'new_message');
      assert.deepEqual(broadcast.map((f) => f.data.message_id), messages.map((m) => m.id));
      assert.ok(broadcast.every((f) => f.type === 'event' && f.request_id === '' && f.data.session_id === session));
      assert.equal(a.frames.filter((f) => f.data?.kind === 'new_message').length, 0);
    } finally {
      await a.close();
      await b.close();
    }
  });

  test('a turn for an unknown session creates the session; an empty message id gets one', async () => {
    const a = await wsUnix(agent);
    try {
      a.send(chatSend('r-new', 'fresh-session', 'hello'));
      await a.next('done', isDone('r-new'));
      const { messages } = await data(unix(agent), 'chat.history', { session_id: 'fresh-session', limit: 100 });
      assert.deepEqual(messages.map((m) => m.role), ['user', 'assistant']);
      assert.match(messages[0].id, /^[0-9a-f-]{36}$/);
      const last = await data(unix(agent), 'chat.history', { session_id: 'fresh-session', limit: 1 });
      assert.deepEqual(last.messages, [messages[1]]);
      const { sessions } = await data(unix(agent), 'chat.sessions.list');
      assert.ok(sessions.some((s) => s.id === 'fresh-session'));
    } finally {
      await a.close();
    }
  });

  test('ping gets a pong with an empty request id', async () => {
    const a = await wsUnix(agent);
    try {
      a.send({ type: 'ping' });
      const pong = await a.next('pong', (f) => f.type === 'pong');
      assert.equal(pong.request_id, '');
    } finally {
      await a.close();
    }
  });

  test('bad frames get error frames and leave the connection open', async () => {
    const a = await wsUnix(agent);
    try {
      const cases = [
        ['{not json', '', /not JSON/],
        ['[1]', '', /expected a JSON object/],
        [JSON.stringify({ type: 'shout', request_id: 'x1' }), 'x1', /Unknown frame type: shout/],
        [JSON.stringify({ type: 'action', action: 'chat.send', request_id: 'x2', params: { message: 'hi' } }), 'x2', /missing session_id/],
        [JSON.stringify({ type: 'action', action: 'chat.send', params: {} }), '', /Missing request_id/],
      ];
      for (const [frame, rid, message] of cases) {
        const seen = a.frames.length;
        a.send(frame);
        const err = await waitFor(`error for ${frame}`, () => a.frames.slice(seen).find((f) => f.type === 'error'));
        assert.equal(err.request_id, rid);
        assert.match(err.data.message, message);
      }
      a.send({ type: 'ping' });
      await a.next('pong', (f) => f.type === 'pong');
    } finally {
      await a.close();
    }
  });

  test('other actions on the WebSocket are answered with a result frame', async () => {
    const a = await wsUnix(agent);
    try {
      a.send({ type: 'action', action: 'git.branch', params: {}, request_id: 'q1' });
      const res = await a.next('result', (f) => f.type === 'result' && f.request_id === 'q1');
      assert.equal(res.data.success, true);
      assert.ok(res.data.data.branches.includes('main'));
    } finally {
      await a.close();
    }
  });
});

describe('cancelling', () => {
  test('cancel stops the default turn: done with cancelled, no further chunks', async () => {
    // Chunks are a minute apart, so nothing is streamed before the cancel.
    const agent = await startAgent(['--chunk-delay', '60000']);
    const a = await wsUnix(agent);
    try {
      a.send(chatSend('c1', 's-cancel', 'long task'));
      await a.next('status change', (f) => f.data?.kind === 'status_change');
      a.send({ request_id: 'c1', type: 'cancel' });
      const done = await a.next('done', isDone('c1'));
      assert.equal(done.data.cancelled, true);
      assert.equal(a.frames.filter((f) => f.type === 'chunk').length, 0);
      // the session is free again: a second turn may start
      a.send({ request_id: 'c2', type: 'cancel' }); // unknown request: ignored
      a.send(chatSend('c3', 's-cancel', 'again'));
      await a.next('status change of c3', (f) => f.request_id === 'c3' && f.data?.kind === 'status_change');
      assert.equal(a.frames.filter((f) => f.type === 'error').length, 0);
    } finally {
      await a.close();
      await agent.stop();
    }
  });

  test('a second turn on a busy session is refused', async () => {
    const agent = await startAgent(['--chunk-delay', '60000']);
    const a = await wsUnix(agent);
    try {
      a.send(chatSend('b1', 's-busy', 'one'));
      a.send(chatSend('b2', 's-busy', 'two'));
      const err = await a.next('error', (f) => f.type === 'error' && f.request_id === 'b2');
      assert.match(err.data.message, /already running/);
    } finally {
      await a.close();
      await agent.stop();
    }
  });
});
