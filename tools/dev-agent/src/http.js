// The request pipeline shared by every listener: read the whole body, record
// the request, apply a scripted reply when one matches, else route it.

const MAX_BODY = 64 * 1024 * 1024;

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error('body too large'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(chunks.length === 1 ? chunks[0] : Buffer.concat(chunks)));
    req.on('error', reject);
    // A peer that goes away before the whole body arrived.
    req.on('close', () => {
      if (!req.complete) reject(new Error('request aborted'));
    });
  });
}

export function sendJson(res, status, value, extraHeaders = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(text),
    ...extraHeaders,
  });
  res.end(text);
}

export function sendText(res, status, text, contentType = 'text/plain; charset=utf-8') {
  res.writeHead(status, { 'Content-Type': contentType, 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function pathnameOf(target) {
  const q = target.indexOf('?');
  return q < 0 ? target : target.slice(0, q);
}

// The action name of a POST /api/action body, or null when it has none.
// The parsed body is kept on ctx so the route does not parse it twice.
function actionNameOf(ctx) {
  if (ctx.req.method !== 'POST' || ctx.pathname !== '/api/action') return null;
  try {
    ctx.json = JSON.parse(ctx.body.toString('utf8'));
  } catch {
    ctx.json = undefined;
    return null;
  }
  return ctx.json && typeof ctx.json.action === 'string' ? ctx.json.action : null;
}

// Plays a scripted reply. Returns true when the reply answered (or
// deliberately did not answer) the request; false to go on to the real route.
export async function playReply(reply, req, res, harness, ctx) {
  if (reply.delay_ms) await sleep(reply.delay_ms);
  if (reply.hold_body_at !== undefined) {
    // The real answer, held part-way through its body (routes that stream files honour it).
    ctx.holdBody = { at: reply.hold_body_at, until: () => harness.waitForRelease(reply.hold) };
    return false;
  }
  if (reply.hold) await harness.waitForRelease(reply.hold);
  if (reply.close) {
    req.socket.destroy();
    return true;
  }
  if (reply.hang) {
    harness.hold(req.socket);
    return true;
  }
  if (reply.body === undefined && reply.raw === undefined && reply.raw_base64 === undefined) {
    return false;
  }
  let payload;
  let contentType;
  if (reply.raw_base64 !== undefined) {
    payload = Buffer.from(reply.raw_base64, 'base64');
    contentType = 'application/octet-stream';
  } else if (reply.raw !== undefined) {
    payload = Buffer.from(String(reply.raw), 'utf8');
    contentType = 'text/plain; charset=utf-8';
  } else {
    payload = Buffer.from(JSON.stringify(reply.body), 'utf8');
    contentType = 'application/json';
  }
  res.writeHead(reply.status ?? 200, {
    'Content-Type': contentType,
    'Content-Length': payload.length,
    ...(reply.headers ?? {}),
  });
  res.end(payload);
  return true;
}

// Builds the request listener of one server. `route(ctx)` does the real work.
export function createRequestHandler({ listener, transport, harness, route, log }) {
  return async (req, res) => {
    const ctx = { req, res, listener, transport, pathname: pathnameOf(req.url), json: null };
    try {
      ctx.body = await readBody(req);
    } catch (err) {
      if (err.message === 'body too large' && !res.headersSent) {
        sendJson(res, 413, { success: false, error: 'Request body too large' });
      } else {
        req.socket.destroy();
      }
      return;
    }
    try {
      harness.recordRequest(listener, transport, req, ctx.body);
      const action = harness.enabled ? actionNameOf(ctx) : null;
      const reply = harness.takeReply({ listener, action, path: ctx.pathname });
      if (reply && (await playReply(reply, req, res, harness, ctx))) return;
      await route(ctx);
    } catch (err) {
      log(`${listener}: ${req.method} ${req.url} failed: ${err.stack ?? err}`);
      if (!res.headersSent) sendJson(res, 500, { success: false, error: `Internal error: ${err.message}` });
      else res.destroy();
    }
  };
}

// A plain HTTP answer written straight to a socket (for upgrade requests
// that are refused or scripted).
export function writeRawResponse(socket, status, reason, body = '', headers = {}) {
  const payload = Buffer.from(body, 'utf8');
  let head = `HTTP/1.1 ${status} ${reason}\r\nConnection: close\r\nContent-Length: ${payload.length}\r\n`;
  for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
  socket.end(Buffer.concat([Buffer.from(head + '\r\n'), payload]));
}
