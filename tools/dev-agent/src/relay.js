// Relays /proxy/{node}/<rest> of the account backend to a paired agent:
// plain HTTP requests and WebSocket upgrades alike. The account key is
// required as a bearer token or as the api_key query parameter.
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import tls from 'node:tls';
import { sendJson, writeRawResponse } from './http.js';

const HOP_HEADERS = new Set(['connection', 'keep-alive', 'proxy-connection', 'transfer-encoding', 'upgrade', 'host']);
const PROBE_TIMEOUT_MS = 3000;

// "unix:/path/to/socket" or an http(s) URL.
export function parseRelayTarget(text) {
  if (text.startsWith('unix:')) return { socketPath: text.slice(5) };
  const url = new URL(text);
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new Error(`unsupported relay target ${text}`);
  return { url };
}

function split(req) {
  // /proxy/<node>/<rest>?query
  const m = /^\/proxy\/([^/?]+)(\/[^?]*)?(\?.*)?$/.exec(req.url);
  if (!m) return null;
  return { nodeId: decodeURIComponent(m[1]), path: (m[2] || '/') + (m[3] || '') };
}

function tokenOf(req) {
  const h = req.headers.authorization;
  if (typeof h === 'string' && h.startsWith('Bearer ')) return h.slice(7);
  const q = req.url.indexOf('?');
  return q < 0 ? null : new URLSearchParams(req.url.slice(q + 1)).get('api_key');
}

export class Relay {
  constructor({ config, log, authorize, node }) {
    this.config = config;
    this.log = log;
    this.authorize = authorize;
    this.node = node;
  }

  target() {
    return this.config.relayTarget();
  }

  requestOptions(target, method, path, headers) {
    if (target.socketPath) return { transport: http, options: { socketPath: target.socketPath, method, path, headers } };
    const { url } = target;
    const secure = url.protocol === 'https:';
    return {
      transport: secure ? https : http,
      options: {
        host: url.hostname, port: url.port || (secure ? 443 : 80), method, path, headers,
        rejectUnauthorized: false,
      },
    };
  }

  // The paired agent's health data, or null when it does not answer.
  probe() {
    const target = this.target();
    if (!target) return Promise.resolve(null);
    return new Promise((resolve) => {
      const { transport, options } = this.requestOptions(target, 'GET', '/health', { Host: 'localhost' });
      const req = transport.request({ ...options, timeout: PROBE_TIMEOUT_MS }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          try {
            resolve(JSON.parse(Buffer.concat(chunks).toString('utf8')));
          } catch {
            resolve(null);
          }
        });
        res.on('error', () => resolve(null));
      });
      req.on('timeout', () => req.destroy());
      req.on('error', () => resolve(null));
      req.end();
    });
  }

  // Checks the request; returns { target, path } or a refusal { status, error }.
  check(req) {
    const parts = split(req);
    if (!parts) return { status: 404, error: 'Not found' };
    if (!this.authorize(tokenOf(req))) return { status: 401, error: 'Unauthorized: invalid account key' };
    if (!this.node(parts.nodeId)) return { status: 404, error: `Unknown node: ${parts.nodeId}` };
    const target = this.target();
    if (!target) return { status: 502, error: `Node not connected: ${parts.nodeId}` };
    return { target, path: parts.path };
  }

  forward(ctx) {
    const { req, res } = ctx;
    const checked = this.check(req);
    if (checked.error) return sendJson(res, checked.status, { success: false, error: checked.error });
    const headers = {};
    for (const [k, v] of Object.entries(req.headers)) if (!HOP_HEADERS.has(k)) headers[k] = v;
    headers.host = 'localhost';
    headers['content-length'] = String(ctx.body.length);
    const { transport, options } = this.requestOptions(checked.target, req.method, checked.path, headers);
    return new Promise((resolve) => {
      const upstream = transport.request(options, (up) => {
        const out = {};
        for (const [k, v] of Object.entries(up.headers)) if (!HOP_HEADERS.has(k)) out[k] = v;
        res.writeHead(up.statusCode, out);
        up.pipe(res);
        up.on('end', resolve);
        up.on('error', () => {
          res.destroy();
          resolve();
        });
      });
      upstream.on('error', (err) => {
        if (!res.headersSent) sendJson(res, 502, { success: false, error: `Relay failed: ${err.message}` });
        else res.destroy();
        resolve();
      });
      upstream.end(ctx.body);
    });
  }

  forwardUpgrade(req, socket, head) {
    socket.on('error', () => {});
    const checked = this.check(req);
    if (checked.error) {
      return writeRawResponse(socket, checked.status, checked.status === 401 ? 'Unauthorized' : 'Not Found',
        JSON.stringify({ success: false, error: checked.error }));
    }
    const { target, path } = checked;
    let upstream;
    if (target.socketPath) upstream = net.connect(target.socketPath);
    else if (target.url.protocol === 'https:') {
      upstream = tls.connect({ host: target.url.hostname, port: Number(target.url.port || 443), rejectUnauthorized: false });
    } else upstream = net.connect(Number(target.url.port || 80), target.url.hostname);
    const ready = target.socketPath || target.url.protocol !== 'https:' ? 'connect' : 'secureConnect';
    let connected = false;
    upstream.once(ready, () => {
      connected = true;
      let headText = `${req.method} ${path} HTTP/1.1\r\n`;
      const raw = req.rawHeaders;
      for (let i = 0; i < raw.length; i += 2) {
        headText += raw[i].toLowerCase() === 'host' ? 'Host: localhost\r\n' : `${raw[i]}: ${raw[i + 1]}\r\n`;
      }
      upstream.write(headText + '\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', (err) => {
      if (connected) socket.destroy();
      else if (!socket.destroyed) writeRawResponse(socket, 502, 'Bad Gateway', JSON.stringify({ success: false, error: `Relay failed: ${err.message}` }));
    });
    upstream.on('close', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
  }
}
