// What tests can script and observe: recorded requests and WebSocket frames,
// scripted HTTP replies, scripted chat turns and WebSocket behaviour.
// Only active when the process was started with --control.

const MAX_RECORDS = 100000;

export class Harness {
  constructor({ enabled }) {
    this.enabled = enabled;
    this.hub = null; // set by the chat hub so the control API can reach open connections
    this.reset();
  }

  reset() {
    this.requests = [];
    this.frames = [];
    this.droppedRequests = 0;
    this.droppedFrames = 0;
    this.seq = 0;
    this.replies = [];
    this.turns = [];
    this.answerPings = true;
    this.wsStalled = false;
    this.pingsReceived = 0;
    for (const socket of this.held ?? []) socket.destroy();
    this.held = new Set();
    // Answers waiting for the test to release them, by hold name. A reset lets them all go.
    for (const waiters of this.gates?.values() ?? []) for (const go of waiters) go();
    this.gates = new Map();
    this.released = new Set();
  }

  // Waits until the test releases `name` (at once when it already has).
  waitForRelease(name) {
    if (this.released.has(name)) return Promise.resolve();
    return new Promise((resolve) => {
      if (!this.gates.has(name)) this.gates.set(name, []);
      this.gates.get(name).push(resolve);
    });
  }

  // Lets every answer held under `name` go, and any later one too. Returns how many were waiting.
  release(name) {
    this.released.add(name);
    const waiters = this.gates.get(name) ?? [];
    this.gates.delete(name);
    for (const go of waiters) go();
    return waiters.length;
  }

  heldNames() {
    const held = {};
    for (const [name, waiters] of this.gates) held[name] = waiters.length;
    return { held };
  }

  // --- recording -------------------------------------------------------

  recordRequest(listener, transport, req, body) {
    if (!this.enabled) return;
    const headers = [];
    const raw = req.rawHeaders;
    for (let i = 0; i < raw.length; i += 2) headers.push([raw[i], raw[i + 1]]);
    push(this, 'requests', 'droppedRequests', {
      seq: ++this.seq,
      listener,
      transport,
      method: req.method,
      target: req.url,
      http_version: req.httpVersion,
      headers,
      body_base64: body.toString('base64'),
      body: body.toString('utf8'),
    });
  }

  recordFrame(connection, direction, text) {
    if (!this.enabled) return;
    push(this, 'frames', 'droppedFrames', { seq: ++this.seq, connection, direction, text });
  }

  // --- scripted HTTP replies ---------------------------------------------

  addReplies(match, replies) {
    for (const reply of replies) {
      this.replies.push({ match, reply, remaining: reply.persist ? Infinity : (reply.times ?? 1) });
    }
  }

  // The first scripted reply whose match fits this request, used up once.
  takeReply({ listener, action, path }) {
    if (!this.enabled || this.replies.length === 0) return null;
    for (let i = 0; i < this.replies.length; i++) {
      const entry = this.replies[i];
      const m = entry.match;
      if (m.listener && m.listener !== listener) continue;
      if (m.action !== undefined) {
        if (action === null || (m.action !== '*' && m.action !== action)) continue;
      } else if (m.path !== path) continue;
      entry.remaining -= 1;
      if (entry.remaining <= 0) this.replies.splice(i, 1);
      return entry.reply;
    }
    return null;
  }

  // A connection kept open and never answered, until reset or shutdown.
  hold(socket) {
    this.held.add(socket);
    socket.once('close', () => this.held.delete(socket));
  }

  // --- scripted chat turns -------------------------------------------------

  addTurn(script) {
    this.turns.push({ script, remaining: script.persist ? Infinity : (script.times ?? 1) });
  }

  takeTurn() {
    if (!this.enabled || this.turns.length === 0) return null;
    const entry = this.turns[0];
    entry.remaining -= 1;
    if (entry.remaining <= 0) this.turns.shift();
    return entry.script;
  }
}

function push(h, key, droppedKey, item) {
  const list = h[key];
  if (list.length >= MAX_RECORDS) {
    list.splice(0, list.length - MAX_RECORDS + 1);
    h[droppedKey] += 1;
  }
  list.push(item);
}
