// The real program under a fresh HOME: "Starting..." gives way to the sign-in gate; with a
// stored account key and onboarding flag the shell shows the agent's services in the status bar.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

// One action over the agent's Unix socket, as the client sends it.
function agentAction(socket, action, params) {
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

async function text(session, css) {
  return session.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

describe('application shell', () => {
  const fresh = [];
  after(async () => {
    for (const f of fresh) {
      await stopAgent(f);
      await f.remove();
    }
  });

  it('starts, then shows the sign-in gate, then the shell once signed in and onboarded', async () => {
    await mkdir(artifacts, { recursive: true });
    const home = await freshHome();
    fresh.push(home);

    let session = await startSession(binary, { env: home.env });
    try {
      // The card may already be gone on a fast machine; it is the first content either way.
      const first = await waitFor(() => text(session, '#main'), { what: 'first content' });
      assert.ok(first === 'Starting...' || first.length > 0);
      await waitFor(() => text(session, '.onboarding-title'), { timeoutMs: 20000, what: 'the sign-in gate' });
      assert.equal(await text(session, '.onboarding-title'), 'Create your account');
      assert.equal(await text(session, '.topbar'), null);
      assert.equal(await text(session, '.statusbar'), null);
      await session.screenshot(path.join(artifacts, 'app_shell-sign-in-gate.png'));
    } finally {
      await session.close();
    }

    const info = await home.agentInfo();
    const stored = await agentAction(info.socket, 'user.preferences.update', {
      backend_api_key: 'acct_e2e', backend_user_name: 'Dana', onboarding_completed: true,
    });
    assert.equal(stored.success, true);

    session = await startSession(binary, { env: home.env });
    try {
      await waitFor(async () => (await text(session, '.statusbar-left'))?.includes('2 services'),
        { timeoutMs: 20000, what: 'the status bar with the services' });
      assert.equal(await text(session, '.topbar-title'), 'Telmor');
      assert.equal(await text(session, '.project-selector-name'), 'demo ·');
      assert.equal(await text(session, '.profile-initial'), 'D');
      assert.match(await text(session, '.statusbar-version'), /^nightly v\S+ \(.+\)$/);
      assert.equal(await text(session, '.node-badge'), 'Local▴');
      await session.screenshot(path.join(artifacts, 'app_shell-shell.png'));

      await (await session.find('.statusbar-left > .status-item.clickable:last-child')).click();
      await session.waitForElement('.svc-popover');
      assert.equal(await text(session, '.svc-popover-count'), '3 configured');
      await session.screenshot(path.join(artifacts, 'app_shell-services.png'));

      await (await session.find('.svc-popover-item')).click();
      await waitFor(async () => (await text(session, '.ctx-tab.active')) === 'telmor logs',
        { what: 'the service log tab' });
      await (await session.find('.node-badge')).click();
      await session.waitForElement('.node-popover');
      await waitFor(async () => (await text(session, '.node-popover-list'))?.includes('✖'),
        { timeoutMs: 20000, what: 'the probe of the dead node' });
      await session.screenshot(path.join(artifacts, 'app_shell-nodes.png'));
    } finally {
      await session.close();
    }
  });
});
