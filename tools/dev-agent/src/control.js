// The control API for tests: a small HTTP JSON API on its own listener.
// Its own requests are not recorded.
import { BULK_KINDS, addBulkRecords } from './bulk-records.js';
import { readBody, sendJson } from './http.js';

class BadRequest extends Error {}

function object(value, what) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new BadRequest(`${what} must be a JSON object`);
  return value;
}

const REPLY_KEYS = new Set(['status', 'body', 'raw', 'raw_base64', 'headers', 'delay_ms', 'hold', 'hold_body_at', 'close', 'hang', 'times', 'persist']);
const TURN_KEYS = new Set(['frames', 'chunks', 'chunk_text', 'delay_ms', 'end', 'store', 'times', 'persist', 'hold']);
const ENDS = new Set(['done', 'none', 'stall', 'close', 'drop']);

function checkKeys(value, allowed, what) {
  for (const k of Object.keys(value)) if (!allowed.has(k)) throw new BadRequest(`unknown key "${k}" in ${what}`);
}

function nonNegative(value, key) {
  if (value[key] !== undefined && !(Number.isInteger(value[key]) && value[key] >= 0)) {
    throw new BadRequest(`${key} must be a non-negative integer`);
  }
}

function checkReply(reply) {
  object(reply, 'a reply');
  checkKeys(reply, REPLY_KEYS, 'a reply');
  if (reply.status !== undefined && !(Number.isInteger(reply.status) && reply.status >= 100 && reply.status <= 599)) {
    throw new BadRequest('status must be an HTTP status from 100 to 599');
  }
  nonNegative(reply, 'delay_ms');
  nonNegative(reply, 'times');
  if (reply.hold !== undefined && (typeof reply.hold !== 'string' || reply.hold === '')) {
    throw new BadRequest('hold must be a non-empty name');
  }
  nonNegative(reply, 'hold_body_at');
  if (reply.hold_body_at !== undefined && reply.hold === undefined) throw new BadRequest('hold_body_at needs a hold name');
  if (reply.hold_body_at !== undefined && (reply.body !== undefined || reply.raw !== undefined || reply.raw_base64 !== undefined)) {
    throw new BadRequest('hold_body_at holds the real answer: give no body');
  }
  if (reply.headers !== undefined) object(reply.headers, 'headers');
  return reply;
}

function checkTurn(script) {
  object(script, 'a turn');
  checkKeys(script, TURN_KEYS, 'a turn');
  if (script.frames !== undefined && !Array.isArray(script.frames)) throw new BadRequest('frames must be an array');
  for (const f of script.frames ?? []) {
    if (typeof f !== 'string') object(f, 'a frame');
  }
  nonNegative(script, 'chunks');
  nonNegative(script, 'delay_ms');
  nonNegative(script, 'times');
  if (script.chunk_text !== undefined && typeof script.chunk_text !== 'string') throw new BadRequest('chunk_text must be a string');
  if (script.hold !== undefined && (typeof script.hold !== 'string' || script.hold === '')) {
    throw new BadRequest('hold must be a non-empty name');
  }
  if (script.end !== undefined && !ENDS.has(script.end)) throw new BadRequest(`end must be one of ${[...ENDS].join(', ')}`);
  return script;
}

function since(url) {
  const v = Number(url.searchParams.get('since') ?? 0);
  return Number.isFinite(v) ? v : 0;
}

export function createControlHandler({ harness, store, listeners, info }) {
  const routes = {
    'GET /control/info': () => info(),

    'GET /control/requests': (body, url) => {
      const listener = url.searchParams.get('listener');
      const from = since(url);
      return {
        requests: harness.requests.filter((r) => r.seq > from && (!listener || r.listener === listener)),
        dropped: harness.droppedRequests,
      };
    },
    'DELETE /control/requests': () => {
      harness.requests = [];
      return { cleared: true };
    },

    'GET /control/frames': (body, url) => {
      const from = since(url);
      return { frames: harness.frames.filter((f) => f.seq > from), dropped: harness.droppedFrames };
    },
    'DELETE /control/frames': () => {
      harness.frames = [];
      return { cleared: true };
    },

    'POST /control/replies': (body) => {
      object(body, 'the body');
      const { action, path, listener } = body;
      if ((action === undefined) === (path === undefined)) throw new BadRequest('give exactly one of "action" and "path"');
      if (action !== undefined && (typeof action !== 'string' || action === '')) throw new BadRequest('action must be a non-empty string');
      if (path !== undefined && (typeof path !== 'string' || !path.startsWith('/'))) throw new BadRequest('path must start with "/"');
      if (listener !== undefined && !['agent', 'backend', 'release'].includes(listener)) {
        throw new BadRequest('listener must be agent, backend or release');
      }
      const replies = body.replies ?? (body.reply !== undefined ? [body.reply] : null);
      if (!Array.isArray(replies) || replies.length === 0) throw new BadRequest('give "reply" or a non-empty "replies" array');
      replies.forEach(checkReply);
      harness.addReplies(action !== undefined ? { action, listener } : { path, listener }, replies);
      return { queued: replies.length, pending: harness.replies.length };
    },
    'DELETE /control/replies': () => {
      harness.replies = [];
      return { cleared: true };
    },

    'GET /control/ws': () => harness.hub?.status() ?? { connections: [] },
    'POST /control/ws/turns': (body) => {
      harness.addTurn(checkTurn(body));
      return { pending: harness.turns.length };
    },
    'POST /control/ws/send': (body) => {
      object(body, 'the body');
      if (!Array.isArray(body.frames)) throw new BadRequest('frames must be an array');
      if (body.connection !== undefined && !Number.isInteger(body.connection)) throw new BadRequest('connection must be an id');
      return { sent_to: harness.hub ? harness.hub.sendFrames(body.frames, body.connection) : 0 };
    },
    'POST /control/ws/close': (body) => {
      object(body, 'the body');
      const code = body.code ?? 1000;
      if (!Number.isInteger(code) || !(code === 1000 || (code >= 3000 && code <= 4999))) {
        throw new BadRequest('code must be 1000 or from 3000 to 4999');
      }
      if (body.reason !== undefined && typeof body.reason !== 'string') throw new BadRequest('reason must be a string');
      return { closed: harness.hub ? harness.hub.closeAll({ ...body, code }) : 0 };
    },
    'POST /control/ws/pings': (body) => {
      if (typeof object(body, 'the body').answer !== 'boolean') throw new BadRequest('answer must be a boolean');
      harness.answerPings = body.answer;
      return { answer: harness.answerPings };
    },
    'POST /control/ws/stall': (body) => {
      if (typeof object(body, 'the body').stall !== 'boolean') throw new BadRequest('stall must be a boolean');
      harness.wsStalled = body.stall;
      return { stall: harness.wsStalled };
    },

    'POST /control/listeners': async (body) => {
      object(body, 'the body');
      if (typeof body.listening !== 'boolean') throw new BadRequest('listening must be a boolean');
      await listeners.setListening(body.listening, { drop: body.drop === true });
      return { listening: body.listening };
    },

    'POST /control/release': (body) => {
      object(body, 'the body');
      if (typeof body.hold !== 'string' || body.hold === '') throw new BadRequest('hold must be a non-empty name');
      return { released: harness.release(body.hold) };
    },
    'GET /control/held': () => harness.heldNames(),

    'POST /control/records': (body) => {
      object(body, 'the body');
      if (!Number.isInteger(body.count) || body.count < 0 || body.count > 100000) {
        throw new BadRequest('count must be an integer from 0 to 100000');
      }
      const project = body.project ?? 'demo';
      if (typeof project !== 'string' || project === '') throw new BadRequest('project must be a non-empty name');
      const kinds = body.kinds ?? BULK_KINDS;
      if (!Array.isArray(kinds) || kinds.some((k) => !BULK_KINDS.includes(k))) {
        throw new BadRequest(`kinds must be a list of ${BULK_KINDS.join(', ')}`);
      }
      const added = addBulkRecords(store.data.records, { count: body.count, project, kinds });
      store.changed();
      return { added };
    },

    'POST /control/reset': (body) => {
      harness.reset();
      if (body && body.state === true) store.resetToSeed();
      return { reset: true, state: Boolean(body && body.state === true) };
    },
  };

  return async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const handler = routes[`${req.method} ${url.pathname}`];
    let raw;
    try {
      raw = await readBody(req);
    } catch {
      return sendJson(res, 413, { error: 'body too large' });
    }
    if (!handler) return sendJson(res, 404, { error: `no control route ${req.method} ${url.pathname}` });
    try {
      let body = {};
      if (raw.length) {
        try {
          body = JSON.parse(raw.toString('utf8'));
        } catch (err) {
          throw new BadRequest(`invalid JSON: ${err.message}`);
        }
      }
      sendJson(res, 200, await handler(body, url));
    } catch (err) {
      if (err instanceof BadRequest) sendJson(res, 400, { error: err.message });
      else sendJson(res, 500, { error: String(err.stack ?? err) });
    }
  };
}
