// scripts/run (what `make run` starts) with no agent installed: the arguments it gives the dev
// agent, read from a stand-in client in a copy of the tree.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const BACKEND_PORT = 4100; // where the status bar's "local" environment says the backend is

function listenOn(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

const close = (server) => new Promise((resolve) => server.close(resolve));

describe('make run with the dev agent', () => {
  let tree;
  before(() => {
    tree = fs.mkdtempSync(path.join(os.tmpdir(), 'make-run-test-'));
    fs.mkdirSync(path.join(tree, 'scripts'));
    fs.copyFileSync(path.join(ROOT, 'scripts/run'), path.join(tree, 'scripts/run'));
    fs.mkdirSync(path.join(tree, 'build/stand-in'), { recursive: true });
    const client = path.join(tree, 'build/stand-in/telmor-client');
    fs.writeFileSync(client, '#!/bin/sh\nprintf "%s" "$TELMOR_DEV_AGENT_ARGS"\n');
    fs.chmodSync(client, 0o755);
    fs.mkdirSync(path.join(tree, 'home'));
  });
  after(() => fs.rmSync(tree, { recursive: true, force: true }));

  // The dev agent's arguments as the client would inherit them.
  const agentArgs = (given) => {
    const env = { PATH: '/usr/bin:/bin', HOME: path.join(tree, 'home'), DISPLAY: ':0' };
    if (given !== undefined) env.TELMOR_DEV_AGENT_ARGS = given;
    const out = execFileSync('bash', [path.join(tree, 'scripts/run'), 'stand-in'], { env, encoding: 'utf8' });
    return out.split('\n').at(-1).trim();
  };

  test('serves the account backend on 4100 when nothing listens there', async (t) => {
    const probe = await listenOn(BACKEND_PORT);
    if (!probe) {
      t.skip('port 4100 is in use on this machine');
      return;
    }
    await close(probe);
    assert.equal(agentArgs(), `--backend-port ${BACKEND_PORT}`);
    assert.equal(agentArgs('--control /tmp/c.sock'), `--control /tmp/c.sock --backend-port ${BACKEND_PORT}`);
  });

  test('falls back to a free port when 4100 is taken', async () => {
    const holder = await listenOn(BACKEND_PORT);
    try {
      // Whoever holds it, the dev agent must not try to listen there too.
      assert.equal(agentArgs(), '--backend-port 0');
    } finally {
      if (holder) await close(holder);
    }
  });

  test('keeps a backend port or URL that was given', () => {
    for (const given of ['--backend-port 5000', '--backend-url http://example.test']) {
      assert.equal(agentArgs(given), given);
    }
  });
});
