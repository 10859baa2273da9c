// The chat WebSocket: turns, cancels, pings, and new-message broadcasts to
// the other open connections.
import { randomUUID } from 'node:crypto';
import { WebSocketServer } from 'ws';
import { createSession } from './actions/chat.js';
import { UNAUTHORIZED } from './agent.js';
import { pathnameOf, sleep, writeRawResponse } from './http.js';
import { nowIso } from './time.js';
import { runDefaultTurn, runScriptedTurn, Turn } from './turn.js';

const PONG = '{"type":"pong","request_id":""}';

function errorFrame(requestId, message) {
  return JSON.stringify({ type: 'error', request_id: requestId, data: { message } });
}

export class ChatHub {
  constructor({ agent, store, workspace, harness, config, log }) {
    this.agent = agent;
    this.store = store;
    this.workspace = workspace;
    this.harness = harness;
    this.config = config;
    this.log = log;
    this.wss = new WebSocketServer({ noServer: true, perMessageDeflate: false, maxPayload: 64 * 1024 * 1024 });
    this.connections = new Map(); // id -> { id, ws, transport }
    this.turns = new Map(); // request id -> Turn
    this.busySessions = new Map(); // session id -> Turn
    this.nextId = 1;
    agent.hub = this;
    harness.hub = this;
  }

  // --- the upgrade ----------------------------------------------------------

  async handleUpgrade(req, socket, head, { listener, transport }) {
    socket.on('error', () => {});
    this.harness.recordRequest(listener, transport, req, Buffer.alloc(0));
    const pathname = pathnameOf(req.url);
    const reply = this.harness.takeReply({ listener, action: null, path: pathname });
    if (reply) {
      if (reply.delay_ms) await sleep(reply.delay_ms);
      if (reply.close) return socket.destroy();
      if (reply.hang) return this.harness.hold(socket);
      if (reply.body !== undefined || reply.raw !== undefined) {
        const body = reply.raw !== undefined ? String(reply.raw) : JSON.stringify(reply.body);
        return writeRawResponse(socket, reply.status ?? 500, 'Scripted', body, reply.headers ?? {});
      }
    }
    if (pathname !== '/api/ws') {
      return writeRawResponse(socket, 404, 'Not Found', JSON.stringify({ success: false, error: `Not found: ${pathname}` }));
    }
    const query = new URL(req.url, 'http://localhost').searchParams;
    if (!this.agent.authorized(transport, req.headers.authorization, query.get('api_key'))) {
      return writeRawResponse(socket, 401, 'Unauthorized', JSON.stringify({ success: false, error: UNAUTHORIZED }));
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.onConnection(ws, transport));
  }

  onConnection(ws, transport) {
    const conn = { id: this.nextId++, ws, transport };
    this.connections.set(conn.id, conn);
    ws.on('message', (data, isBinary) => this.onMessage(conn, data, isBinary));
    ws.on('error', () => {});
    ws.on('close', () => {
      this.connections.delete(conn.id);
      // A stalled turn waits for a cancel that can no longer come.
      for (const turn of this.turns.values()) if (turn.conn === conn && turn.stalled) turn.cancel();
    });
  }

  send(conn, text) {
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(text);
  }

  broadcast(except, text) {
    for (const conn of this.connections.values()) if (conn !== except) this.send(conn, text);
  }

  // --- incoming frames --------------------------------------------------------

  onMessage(conn, data, isBinary) {
    const text = data.toString('utf8');
    this.harness.recordFrame(conn.id, 'in', text);
    if (this.harness.wsStalled) return;
    if (isBinary) return this.send(conn, errorFrame('', 'Binary frames are not supported'));
    let frame;
    try {
      frame = JSON.parse(text);
    } catch {
      return this.send(conn, errorFrame('', 'Invalid frame: not JSON'));
    }
    if (frame === null || typeof frame !== 'object' || Array.isArray(frame)) {
      return this.send(conn, errorFrame('', 'Invalid frame: expected a JSON object'));
    }
    const requestId = typeof frame.request_id === 'string' ? frame.request_id : '';
    switch (frame.type) {
      case 'ping':
        this.harness.pingsReceived += 1;
        if (this.harness.answerPings) this.send(conn, PONG);
        return;
      case 'cancel':
        // Nothing to do when the turn has already ended.
        this.turns.get(requestId)?.cancel();
        return;
      case 'action':
        if (requestId === '') return this.send(conn, errorFrame('', 'Missing request_id'));
        if (frame.action === 'chat.send') return this.startTurn(conn, requestId, frame.params);
        return this.runActionFrame(conn, requestId, frame);
      default:
        return this.send(conn, errorFrame(requestId, `Unknown frame type: ${frame.type}`));
    }
  }

  async runActionFrame(conn, requestId, frame) {
    const { answer } = await this.agent.handleEnvelope(null, { action: frame.action, params: frame.params });
    this.send(conn, JSON.stringify({ type: 'result', request_id: requestId, data: answer }));
  }

  // --- turns ------------------------------------------------------------------

  startTurn(conn, requestId, params) {
    if (params === null || typeof params !== 'object' || Array.isArray(params)) {
      return this.send(conn, errorFrame(requestId, 'Invalid chat.send: "params" must be an object'));
    }
    const { session_id: sessionId, message, message_id: messageId } = params;
    if (typeof sessionId !== 'string' || sessionId === '') {
      return this.send(conn, errorFrame(requestId, 'Invalid chat.send: missing session_id'));
    }
    if (typeof message !== 'string') return this.send(conn, errorFrame(requestId, 'Invalid chat.send: missing message'));
    if (this.turns.has(requestId)) return this.send(conn, errorFrame(requestId, `Request already running: ${requestId}`));
    if (this.busySessions.has(sessionId)) {
      return this.send(conn, errorFrame(requestId, 'A turn is already running for this session'));
    }

    const session = this.store.session(sessionId) ?? createSession(this.store, { id: sessionId });
    const userMessage = {
      id: typeof messageId === 'string' && messageId !== '' ? messageId : randomUUID(),
      session_id: sessionId,
      role: 'user',
      content: message,
      metadata: Array.isArray(params.attachments) && params.attachments.length ? { attachments: params.attachments } : null,
      agent_id: null,
      thread_id: null,
      created_at: nowIso(),
    };
    this.storeMessage(session, userMessage, conn);

    const turn = new Turn({ conn, requestId, session, userMessage: message });
    const script = this.harness.takeTurn();
    turn.stalled = script?.end === 'stall';
    this.turns.set(requestId, turn);
    this.busySessions.set(sessionId, turn);
    const ran = script
      ? runScriptedTurn(turn, script)
      : runDefaultTurn(turn, { workspace: this.workspace, chunkDelay: this.config.chunkDelay });
    // A held turn ends only once the test releases it, so a test can act while it is running.
    const run = script?.hold ? ran.then(() => this.harness.waitForRelease(script.hold)) : ran;
    run.then(
      () => this.finishTurn(turn, script),
      (err) => {
        this.log(`turn ${requestId} failed: ${err.stack ?? err}`);
        this.send(conn, errorFrame(requestId, `Turn failed: ${err.message}`));
        this.finishTurn(turn, { end: 'none' });
      },
    );
  }

  finishTurn(turn, script) {
    this.turns.delete(turn.requestId);
    this.busySessions.delete(turn.session.id);
    let messageId = null;
    if ((turn.content !== '' || turn.toolEvents.length) && script?.store !== false) {
      const durationMs = Date.now() - turn.started;
      const turnNum = this.store.messages(turn.session.id).filter((m) => m.role === 'user').length;
      const message = {
        id: randomUUID(),
        session_id: turn.session.id,
        role: 'assistant',
        content: turn.content,
        metadata: { tool_events: turn.toolEvents, duration_ms: durationMs, turn_num: turnNum, request_id: turn.requestId, ...(turn.cancelled ? { cancelled: true } : {}) },
        agent_id: turn.session.agent_id,
        thread_id: null,
        created_at: nowIso(),
      };
      this.storeMessage(turn.session, message, turn.conn);
      messageId = message.id;
    }
    const end = turn.cancelled ? 'done' : (script?.end ?? 'done');
    if (end === 'done' || end === 'stall') {
      turn.send('done', { message_id: messageId, cancelled: turn.cancelled });
    } else if (end === 'close') {
      turn.conn.ws.close(1000, 'closed by script');
    } else if (end === 'drop') {
      turn.conn.ws.terminate();
    }
  }

  storeMessage(session, message, origin) {
    // The session may have been deleted while its turn was running.
    if (this.store.session(session.id) !== session) return;
    this.store.messages(session.id).push(message);
    session.updated_at = message.created_at;
    this.store.changed();
    if (this.connections.size > 1) {
      this.broadcast(origin, JSON.stringify({
        type: 'event',
        request_id: '',
        data: {
          kind: 'new_message',
          session_id: message.session_id,
          message_id: message.id,
          role: message.role,
          content: message.content,
          agent_id: message.agent_id,
          thread_id: message.thread_id,
          metadata: message.metadata,
        },
      }));
    }
  }

  cancelSession(sessionId) {
    this.busySessions.get(sessionId)?.cancel();
  }

  // --- for the control API ------------------------------------------------------

  sendFrames(frames, connectionId) {
    const targets = connectionId === undefined ? [...this.connections.values()] : [this.connections.get(connectionId)].filter(Boolean);
    for (const conn of targets) {
      for (const f of frames) this.send(conn, typeof f === 'string' ? f : JSON.stringify(f));
    }
    return targets.length;
  }

  closeAll({ code = 1000, reason = '', abrupt = false } = {}) {
    const n = this.connections.size;
    for (const conn of this.connections.values()) {
      if (abrupt) conn.ws.terminate();
      else conn.ws.close(code, reason);
    }
    return n;
  }

  status() {
    return {
      connections: [...this.connections.values()].map((c) => ({ id: c.id, transport: c.transport })),
      running_turns: [...this.turns.keys()],
      pings_received: this.harness.pingsReceived,
      answer_pings: this.harness.answerPings,
      stalled: this.harness.wsStalled,
    };
  }
}
