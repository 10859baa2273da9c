// The tests' own line to the dev agent: one action over its Unix socket, as the client sends
// it, and a call on its control port (scripted turns, held answers, seeded records).
import assert from 'node:assert/strict';
import net from 'node:net';

export function agentAction(socket, action, params) {
  return new Promise((resolve, reject) => {
    const body = JSON.stringify({ action, params });
    const conn = net.createConnection(socket, () => {
      conn.end(`POST /api/action HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n` +
        `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`);
    });
    let reply = '';
    conn.on('data', (d) => { reply += d; });
    conn.on('end', () => resolve(JSON.parse(reply.slice(reply.indexOf('\r\n\r\n') + 4))));
    conn.on('error', reject);
  });
}

// The agent's GET /health over its Unix socket, as the client asks it.
export function agentHealth(socket) {
  return new Promise((resolve, reject) => {
    const conn = net.createConnection(socket, () => {
      conn.end('GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n');
    });
    let reply = '';
    conn.on('data', (d) => { reply += d; });
    conn.on('end', () => resolve(JSON.parse(reply.slice(reply.indexOf('\r\n\r\n') + 4))));
    conn.on('error', reject);
  });
}

// `home` is a freshHome(): the agent the program started wrote its control port there.
export async function control(home, method, route, body) {
  const port = (await home.agentInfo()).control;
  const res = await fetch(`http://127.0.0.1:${port}${route}`, {
    method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  assert.equal(res.status, 200, `${route}: ${text}`);
  return JSON.parse(text);
}
