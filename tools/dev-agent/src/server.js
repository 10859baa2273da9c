// Listeners: the Unix socket, loopback TCP ports (optionally TLS), each
// serving HTTP/1.1 and WebSocket upgrades. Tests can stop and restart them
// to make connections fail.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';

const LOOPBACK = '127.0.0.1';

function socketAlive(file) {
  return new Promise((resolve) => {
    const s = net.connect(file);
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

export class Listener {
  // kind: 'unix' (address = path) or 'tcp' (address = port); tls: { cert, key } or null
  constructor({ name, kind, address, tls = null, onRequest, onUpgrade }) {
    this.name = name;
    this.kind = kind;
    this.address = address;
    this.tls = tls;
    this.onRequest = onRequest;
    this.onUpgrade = onUpgrade;
    this.sockets = new Set();
    this.server = null;
  }

  get transport() {
    return this.kind === 'unix' ? 'unix' : this.tls ? 'tls' : 'tcp';
  }

  get url() {
    if (this.kind === 'unix') return `unix://${this.address}`;
    return `${this.tls ? 'https' : 'http'}://${LOOPBACK}:${this.address}`;
  }

  async start() {
    const server = this.tls ? https.createServer({ ...this.tls }) : http.createServer();
    server.keepAliveTimeout = 5000;
    server.headersTimeout = 0;
    server.requestTimeout = 0;
    server.on('request', this.onRequest);
    if (this.onUpgrade) server.on('upgrade', this.onUpgrade);
    server.on('connection', (s) => {
      this.sockets.add(s);
      s.once('close', () => this.sockets.delete(s));
    });
    server.on('clientError', (err, socket) => {
      if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      else socket.destroy();
    });
    if (this.kind === 'unix') {
      fs.mkdirSync(path.dirname(this.address), { recursive: true });
      if (fs.existsSync(this.address)) {
        if (await socketAlive(this.address)) throw new Error(`another process is listening on ${this.address}`);
        fs.rmSync(this.address, { force: true });
      }
    }
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      if (this.kind === 'unix') server.listen(this.address, resolve);
      else server.listen(this.address, LOOPBACK, resolve);
    });
    if (this.kind === 'tcp') this.address = server.address().port;
    this.server = server;
  }

  async stop({ drop = true } = {}) {
    if (!this.server) return;
    const server = this.server;
    this.server = null;
    const closed = new Promise((resolve) => server.close(() => resolve()));
    if (drop) for (const s of this.sockets) s.destroy();
    else server.closeIdleConnections();
    await closed;
    if (this.kind === 'unix') fs.rmSync(this.address, { force: true });
  }
}

// The listeners a test may stop and restart together (the agent's own).
export class ListenerGroup {
  constructor(listeners) {
    this.listeners = listeners;
  }

  async setListening(on, { drop = false } = {}) {
    for (const l of this.listeners) {
      if (on && !l.server) await l.start();
      if (!on && l.server) {
        // Without drop, open connections stay; only new ones are refused.
        const server = l.server;
        l.server = null;
        server.close();
        if (drop) for (const s of l.sockets) s.destroy();
        if (l.kind === 'unix') fs.rmSync(l.address, { force: true });
      }
    }
  }
}
