// A new user in the real window, from a fresh HOME with the dev agent's account backend: the
// sign-in gate registers, the onboarding gate stores name, e-mail and roles, the shell shows;
// the next start lands in the shell signed in. Then, signed in: a node paired with a code shows
// in the node switcher, and the settings page connects to a second agent over TCP with its key
// and back to the local one.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { XInput } from '../lib/xinput.mjs';
import { freshHome, startRemoteAgent, stopAgent } from '../lib/program_env.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

async function text(session, css) {
  return session.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

async function clickText(session, css, label) {
  await waitFor(() => session.execute(
    `return [...document.querySelectorAll(${JSON.stringify(css)})].some((e) => e.textContent === ${JSON.stringify(label)} && !e.disabled);`),
  { what: `${css} "${label}"`, timeoutMs: 20000 });
  const button = await session.execute(
    `return [...document.querySelectorAll(${JSON.stringify(css)})].find((e) => e.textContent === ${JSON.stringify(label)});`);
  await button.click();
}

// Replaces the input's text as a person would: select all, delete, type.
async function retype(session, css, value) {
  const input = await session.waitForElement(css);
  await input.click();
  await input.sendKeys('\uE009a\uE000\uE003');
  if (value !== '') await input.sendKeys(value);
  await waitFor(() => session.execute(`return document.querySelector(${JSON.stringify(css)}).value === ${JSON.stringify(value)};`),
    { what: `${css} holding "${value}"` });
}

async function waitForText(session, css, expected, what, timeoutMs = 20000) {
  await waitFor(async () => (await text(session, css)) === expected, { timeoutMs, what });
}

async function shot(session, name) {
  await session.screenshot(path.join(artifacts, `account_pages-${name}.png`));
}

describe('account pages', () => {
  const fresh = [];
  let home; // the new user's, signed in once the first test has run
  after(async () => {
    for (const f of fresh) {
      await stopAgent(f);
      await f.remove();
    }
  });

  it('registers, onboards and reaches the shell, then starts signed in', async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome();
    fresh.push(home);
    // As make run starts it: the dev agent serves the account backend too.
    home.env.TELMOR_DEV_AGENT_ARGS += ' --backend-port 0';

    // Everything a person does here goes through the X server: the pointer and the keys.
    let session = await startSession(binary, { env: home.env });
    try {
      const x = await XInput.attach(session);
      const activeIs = (css) => session.execute(`return document.activeElement === document.querySelector(${JSON.stringify(css)});`);
      await waitFor(async () => (await text(session, '.onboarding-title')) === 'Create your account',
        { timeoutMs: 20000, what: 'the sign-in gate' });
      const placed = await x.geometry();
      // Presses inside the card belong to its fields and buttons: none moves the window.
      await x.click('.onboarding-input[type=text]');
      await x.type('Dana Scully');
      await x.click('.onboarding-input[type=email]');
      await x.type('dana@example.com');
      await x.click('.onboarding-input[type=password]');
      await x.type('a-long-password');
      const typed = () => session.execute('return [...document.querySelectorAll(".onboarding-input")].map((e) => e.value);');
      await waitFor(async () => JSON.stringify(await typed()) === JSON.stringify(['Dana Scully', 'dana@example.com', 'a-long-password']),
        { what: 'the typed texts' }).catch(async (err) => { throw new Error(`${err.message}: ${JSON.stringify(await typed())}`); });
      await shot(session, 'register');
      await x.click({ css: '.onboarding-primary-btn', text: 'Create Account' });

      await waitFor(async () => (await text(session, '.onboarding-title')) === "What's your name?",
        { timeoutMs: 20000, what: 'the onboarding gate' });
      // Each step's field takes the focus as it appears: typing needs no click.
      await waitFor(() => activeIs('.onboarding-input[type=text]'), { what: 'the focus in the name field' });
      await x.type('Dana');
      await x.click({ css: '.onboarding-primary-btn', text: 'Continue' });
      await waitFor(async () => (await text(session, '.onboarding-title')) === 'Your email', { what: 'the e-mail step' });
      await waitFor(() => activeIs('.onboarding-input[type=email]'), { what: 'the focus in the e-mail field' });
      await x.type('dana@example.com');
      await x.click({ css: '.onboarding-primary-btn', text: 'Continue' });
      await waitFor(async () => (await text(session, '.onboarding-title')) === 'What do you do?', { what: 'the roles step' });
      await x.click('.onboarding-role-chip');
      await waitFor(() => session.execute('return document.querySelectorAll(".onboarding-role-chip.selected").length === 1;'),
        { what: 'a chosen role' });
      assert.deepEqual(await x.geometry(), placed, 'no press inside the cards moved the window');
      // A press on the backdrop itself does: the window follows the pointer.
      await x.drag('.onboarding-backdrop', 40, 30, { at: [0.02, 0.02], handled: true });
      await waitFor(async () => {
        const moved = await x.geometry();
        return moved.x === placed.x + 40 && moved.y === placed.y + 30;
      }, { what: 'the window to follow the drag' });
      await shot(session, 'roles');
      await x.click({ css: '.onboarding-primary-btn', text: 'Get Started' });

      await waitFor(async () => (await text(session, '.topbar-title')) === 'Telmor',
        { timeoutMs: 20000, what: 'the shell' });
      assert.equal(await text(session, '.profile-initial'), 'D');
      await shot(session, 'shell');

      // A first chat from the landing view, sent with the button.
      await x.click('.landing-input-area .chat-input-field');
      await x.type('Hello from a new user');
      await x.click('.landing-input-area .chat-send-btn');
      await session.waitForElement('.pane.focused .chat-panel[data-session-id]', 20000);
      await shot(session, 'first-chat');
      await waitFor(() => session.execute(`return [...document.querySelectorAll('.pane.focused .chat-msg.user')]
        .some((e) => e.textContent.includes('Hello from a new user'));`), { timeoutMs: 20000, what: 'the first message shown' });
      // Named after its first message.
      await waitFor(() => session.execute(`return [...document.querySelectorAll('.session-item-title')]
        .some((e) => e.textContent === 'Hello from a new user');`), { timeoutMs: 20000, what: 'the chat named in the list' });

      // Split with the keys, then drag the divider with the pointer.
      await x.click('.pane.focused .chat-input-field');
      await x.key('ctrl+d');
      await waitFor(async () => (await session.execute('return document.querySelectorAll(".pane").length;')) === 2,
        { what: 'two panes' });
      const share = () => session.execute(`return document.getElementById('split-root').children[0].getAttribute('style');`);
      const even = await share();
      await x.drag('#split-root > .pane-divider', -150, 0,
        { ready: () => session.execute("return document.body.hasAttribute('data-pane-drag');") });
      // The page follows the moves behind the pointer (on a busy machine, well behind): the
      // divider moves with the first one it handles, but has gone the whole way only once the
      // release is handled, after every move. The program then takes the drag's ratio and
      // forgets the drag.
      await waitFor(() => session.execute('return Object.keys(window.__telmor_drags || {}).length === 0;'),
        { what: 'the drag to be taken' });
      assert.notEqual(await share(), even, 'the divider moved');
      const widths = await session.execute(`const c = document.getElementById('split-root').children;
        return [c[0].getBoundingClientRect().width, c[2].getBoundingClientRect().width];`);
      assert.ok(widths[0] < widths[1] - 100, `the left pane narrower after the drag: ${widths}`);
      await shot(session, 'split-dragged');
    } finally {
      await session.close();
    }

    session = await startSession(binary, { env: home.env });
    try {
      await waitFor(async () => (await text(session, '.topbar-title')) === 'Telmor',
        { timeoutMs: 20000, what: 'the shell after a restart' });
      assert.equal(await text(session, '.onboarding-title'), null);
      assert.equal(await text(session, '.profile-initial'), 'D');
      await shot(session, 'restarted');
    } finally {
      await session.close();
    }
  });

  it('pairs a node with a code and shows it in the node switcher', async () => {
    assert.ok(home, 'the first test left a signed-in user');
    const session = await startSession(binary, { env: home.env });
    try {
      await waitForText(session, '.topbar-title', 'Telmor', 'the shell');
      await (await session.waitForElement('.node-badge')).click();
      await clickText(session, '.node-add-btn', '+ Add Node');
      await waitForText(session, '.add-node-header h2', 'Add a Node', 'the add-node page');
      await clickText(session, '.add-node-next-btn', 'Next: Pair your node \u2192');
      // The page gives up on the account backend after its 10-second bound and shows why; a code
      // cannot come later, so wait for an outcome and show the error when it is not a code.
      await waitFor(async () => (await text(session, '.add-node-code-value')) !== null
        || (await text(session, '.add-node-step-body .settings-msg')) !== null,
      { timeoutMs: 20000, what: 'the answer to the code request' });
      const code = await text(session, '.add-node-code-value');
      assert.ok(code !== null, `no pairing code: ${await text(session, '.add-node-step-body .settings-msg')}`);
      assert.match(code, /^[A-Z0-9]+-[A-Z0-9]+$/);
      const command = await text(session, '.add-node-instruction code');
      assert.match(command, new RegExp(`^telmor node pair --code ${code} --backend-url http://127\\.0\\.0\\.1:\\d+$`));
      await shot(session, 'pair');
      await clickText(session, '.settings-btn', 'Verify Connection \u2192');
      await waitFor(() => session.execute('return document.querySelector(".add-node-success") !== null;'),
        { timeoutMs: 20000, what: 'the paired node' });
      const done = await text(session, '.add-node-success .add-node-desc');
      const name = /^Node "(.+)" has been paired and is ready to use\.$/.exec(done)?.[1];
      assert.ok(name, done);
      await shot(session, 'paired');
      await clickText(session, '.add-node-done-btn', 'Start using your node');

      // The switcher's list comes from the agent's node list, which the pairing added to.
      await (await session.waitForElement('.node-badge')).click();
      await waitFor(() => session.execute(
        `return [...document.querySelectorAll('.node-popover-list .node-name')].some((e) => e.textContent === ${JSON.stringify(name)});`),
      { timeoutMs: 20000, what: `"${name}" in the node switcher` });
      await shot(session, 'node-switcher');
    } finally {
      await session.close();
    }
  });

  it('connects to a second agent over TCP with its key and back to the local agent', async () => {
    assert.ok(home, 'the first test left a signed-in user');
    const key = 'e2e-remote-key-7f3a9c';
    const remote = await startRemoteAgent(['--port', '0', '--api-key', key]);
    let session;
    try {
      // Inside the try: a program that fails to start must not leave the second agent running,
      // which would hold the run open until its time limit.
      session = await startSession(binary, { env: home.env });
      await waitForText(session, '.topbar-title', 'Telmor', 'the shell');
      await (await session.waitForElement('.profile-btn')).click();
      await clickText(session, '.user-menu-item', 'Settings');
      await session.waitForElement('#agent-url', 20000);

      await retype(session, '#agent-url', remote.url);
      await retype(session, '#agent-key', key);
      await clickText(session, '.settings-btn', 'Save & Connect');
      await waitForText(session, '.settings-msg', 'Connected to remote agent', 'the remote agent connected');
      assert.equal(await text(session, '.settings-value'), remote.url);
      // The page now reads the remote agent, which let it in with the key.
      await waitFor(async () => (await remote.requests()).some((r) => r.target === '/api/action'
        && r.headers.some(([n, v]) => n.toLowerCase() === 'authorization' && v === `Bearer ${key}`)),
      { timeoutMs: 20000, what: 'an action on the remote agent with the key' });
      // The key field never shows the stored key in full.
      const shown = await session.execute('return document.querySelector("#agent-key").value;');
      assert.ok(!shown.includes(key), shown);
      await shot(session, 'remote');

      await retype(session, '#agent-url', '');
      await retype(session, '#agent-key', '');
      await clickText(session, '.settings-btn', 'Save & Connect');
      await waitForText(session, '.settings-msg', 'Switched to local agent', 'the local agent again');
      await shot(session, 'local');
    } finally {
      if (session) await session.close();
      await remote.stop();
    }
  });
});
