// The node switcher in the real program with the real pointer (XTEST): a double-click on a node's
// name opens its rename and switches nowhere, a click on the node in use closes the popover and
// keeps the connection, and a single click on another node switches to it once the double-click
// interval is over.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { waitFor } from '../lib/webdriver.mjs';
import { XInput } from '../lib/xinput.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';
import { pageQueries } from '../lib/dom.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
// Well past GTK's double-click interval (400 ms unless the desktop says otherwise): a switch the
// interval held back would have happened by then.
const SETTLE_MS = 1500;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('node switcher with the real pointer', () => {
  let home;
  let session;
  let info;
  let x;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    ({ session, info } = await startSignedIn(binary, home));
    x = await XInput.attach(session);
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `node_switcher-${name}.png`));
  const { count, text } = pageQueries(() => session);
  const badge = () => text('.node-badge');
  // The program's live connections to the local agent: a reconnect shows as a new id.
  const connections = async () => (await control(home, 'GET', '/control/ws')).connections.map((c) => c.id).sort();
  const nodeName = (name) => ({ css: '.node-popover-list .node-name', text: name });

  async function openPopover() {
    await x.click('.node-badge');
    await session.waitForElement('.node-popover');
  }

  it('renames a node by a double-click on its name without switching to it', async () => {
    await waitFor(async () => (await connections()).length === 1, { timeoutMs: 20000, what: 'the connection' });
    const connected = await connections();
    assert.match(await badge(), /^Local/);
    await openPopover();
    await x.pointOf(nodeName('staging'));
    await x.doubleClick(nodeName('staging'));
    await session.waitForElement('.node-rename-input');
    await pause(SETTLE_MS);
    // The double-click's first click did not switch: the popover is still open with the rename.
    assert.equal(await count('.node-popover'), 1);
    assert.equal(await count('.node-rename-input'), 1);
    assert.match(await badge(), /^Local/);
    assert.deepEqual(await connections(), connected);
    assert.equal(await session.execute('return document.activeElement?.className;'), 'node-rename-input');
    await shot('rename');

    await x.key('ctrl+a');
    await x.type('staging eu');
    await x.key('Return');
    await waitFor(async () => (await agentAction(info.socket, 'node.list', {})).data.nodes
      .some((n) => n.id === 'node-staging' && n.name === 'staging eu'), { what: 'the rename at the agent' });
    await x.pointOf(nodeName('staging eu'));
    assert.match(await badge(), /^Local/);
    assert.deepEqual(await connections(), connected);
    await shot('renamed');
  });

  it('closes the popover on a click on the node in use and keeps the connection', async () => {
    const connected = await connections();
    if (await count('.node-popover') === 0) await openPopover();
    await x.click({ css: '.node-popover-list .node-name', text: 'Local' });
    await waitFor(async () => (await count('.node-popover')) === 0, { what: 'the popover to close' });
    await pause(SETTLE_MS);
    assert.match(await badge(), /^Local/);
    assert.deepEqual(await connections(), connected, 'the connection to the node in use is kept');
  });

  it('switches to another node on a single click once the double-click interval is over', async () => {
    await openPopover();
    await x.click(nodeName('staging eu'));
    await waitFor(async () => /^staging eu/.test(await badge()), { what: 'the switch to the clicked node' });
    assert.equal(await count('.node-popover'), 0);
    await shot('switched');

    // And back: the Local row, which has no name to rename, switches at once.
    await openPopover();
    await x.click({ css: '.node-popover-list .node-name', text: 'Local' });
    await waitFor(async () => /^Local/.test(await badge()), { what: 'the switch back to Local' });
  });
});
