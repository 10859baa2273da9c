// Starts the dev agent as a child process with a temporary HOME and talks to
// it the way the desktop client and the C++ tests do.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const BIN = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../bin/telmor');

export async function waitFor(what, check, { timeoutMs = 10000, intervalMs = 10 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

export async function startAgent(args = [], { home, command = ['node', 'start', '--channel', 'nightly'], env = {}, keepHome = false } = {}) {
  home ??= fs.mkdtempSync(path.join(os.tmpdir(), 'dev-agent-test-'));
  const child = spawn(process.execPath, [BIN, ...command, ...args], {
    env: { ...process.env, HOME: home, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const lines = readline.createInterface({ input: child.stdout });
  const info = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(JSON.parse(line)));
    child.once('exit', (code) => reject(new Error(`agent exited with ${code}: ${stderr}`)));
  });
  const agent = {
    child,
    home,
    info,
    stderr: () => stderr,
    exited: new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal }))),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await agent.exited;
      lines.close();
      if (!keepHome) fs.rmSync(home, { recursive: true, force: true });
    },
  };
  return agent;
}

// One HTTP exchange; resolves { status, headers, text, json } or rejects on a
// transport failure. `target` is { socketPath } or { port, tls }.
export function request(target, method, pathName, { body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const payload = body === undefined ? undefined : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
    const transport = target.tls ? https : http;
    const req = transport.request(
      {
        socketPath: target.socketPath,
        host: target.socketPath ? undefined : '127.0.0.1',
        port: target.port,
        method,
        path: pathName,
        agent: false,
        rejectUnauthorized: false,
        headers: {
          Host: 'localhost',
          ...(payload ? { 'Content-Type': 'application/json', 'Content-Length': payload.length } : {}),
          ...headers,
        },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, text, json });
        });
        res.on('error', reject);
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

export function unix(agent) {
  return { socketPath: agent.info.socket };
}

export async function action(target, name, params, headers) {
  const res = await request(target, 'POST', '/api/action', { body: { action: name, params: params ?? {} }, headers });
  return res.json;
}

// Calls an action and fails the test unless it succeeded; returns its data.
export async function data(target, name, params) {
  const answer = await action(target, name, params);
  if (!answer?.success) throw new Error(`${name} failed: ${JSON.stringify(answer)}`);
  return answer.data;
}

export function control(agent, method, pathName, body) {
  return request({ port: agent.info.control }, method, pathName, { body }).then((r) => {
    if (r.status !== 200) throw new Error(`control ${method} ${pathName}: ${r.status} ${r.text}`);
    return r.json;
  });
}

// A WebSocket client that keeps every received frame, decoded.
export async function openWs(url, options = {}) {
  const ws = new WebSocket(url, { rejectUnauthorized: false, ...options });
  const frames = [];
  ws.on('message', (d) => {
    const text = d.toString('utf8');
    try {
      frames.push(JSON.parse(text));
    } catch {
      frames.push({ raw: text });
    }
  });
  const closed = new Promise((resolve) => ws.once('close', (code) => resolve(code)));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
    ws.once('unexpected-response', (req, res) => reject(new Error(`upgrade refused with ${res.statusCode}`)));
  });
  return {
    ws,
    frames,
    closed,
    send: (frame) => ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame)),
    // Waits for a frame matching `pred` (searching all frames received so far).
    next: (what, pred) => waitFor(what, () => frames.find(pred)),
    close: () => {
      ws.close();
      return closed;
    },
  };
}

export function wsUnix(agent) {
  return openWs(`ws+unix://${agent.info.socket}:/api/ws`);
}

export function chatSend(requestId, sessionId, message, messageId = '') {
  return {
    action: 'chat.send',
    params: { message, message_id: messageId, session_id: sessionId },
    request_id: requestId,
    type: 'action',
  };
}
