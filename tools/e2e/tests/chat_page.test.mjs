// The chat page in the real program, over the dev agent: split panes with Ctrl+D and
// Ctrl+Shift+D, drag dividers (the inner one of a nested split too, and a press without movement
// that must keep the ratio), close panes, send and watch an answer stream, queue a second
// message, cancel with Escape, attach a file through the dialog, run a command in a shell pane.
// Each step leaves a screenshot.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { Key, startSession, waitFor } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';
import { pageQueries } from '../lib/dom.mjs';
import { XInput } from '../lib/xinput.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

describe('chat page', () => {
  let home;
  let session;
  let x; // the real pointer and keys
  const attached = path.join('/tmp', `telmor-e2e-attach-${process.pid}.txt`);
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    await writeFile(attached, 'attached by the e2e test\n');
    home = await freshHome({ control: true });
    home.env.TELMOR_AUTOMATION_CHOSEN_FILES = attached;
    // A first start brings the agent up; then the account and onboarding are stored so the
    // second start shows the shell.
    ({ session } = await startSignedIn(binary, home));
    x = await XInput.attach(session);
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `chat_page-${name}.png`));
  const { count } = pageQueries(() => session);
  const share = (id) => session.execute(`const c = document.getElementById(${JSON.stringify(id)});
    return c ? c.children[0].getAttribute('style') : null;`);
  const focusedPane = () => session.execute(`return document.querySelector('.pane.focused') !== null;`);
  const dragsPending = () => session.execute('return Object.keys(window.__telmor_drags || {}).length;');

  // Holds the real pointer's button on the divider of the split `id`, moves it by (dx, dy) in
  // steps, releases. `held`, when given, runs while the button is still down.
  async function dragDivider(id, dx, dy, held) {
    // Moves count once the page follows the drag (it marks the body).
    await x.drag(`#${id} > .pane-divider`, dx, dy,
      { held, ready: () => session.execute("return document.body.hasAttribute('data-pane-drag');") });
    // The drag's poll takes the ratio once the release is seen, then forgets the drag.
    await waitFor(async () => (await dragsPending()) === 0, { what: 'the drag to be taken' });
  }

  // Each timeline's overflow and scroll offset, and whether the body carries the drag's mark.
  const timelines = () => session.execute(`return {
    marked: document.body.hasAttribute('data-pane-drag'),
    lists: [...document.querySelectorAll('.chat-messages')].map((m) => [getComputedStyle(m).overflowY, m.scrollTop]),
  };`);

  async function openSessionInFocusedPane() {
    await (await session.find('.sidebar-chats .session-item')).click();
    await session.waitForElement('.pane.focused .chat-panel[data-session-id]');
  }

  it('splits with Ctrl+D and Ctrl+Shift+D and resizes by the dividers', async () => {
    assert.equal(await count('.pane'), 1);
    assert.equal(await count('.pane-close-btn'), 0);
    await openSessionInFocusedPane();
    await shot('one-pane');

    await x.click('.pane.focused .chat-input-field');
    await x.key('ctrl+d');
    await waitFor(async () => (await count('.pane')) === 2, { what: 'two panes' });
    assert.match(await session.execute(`return document.getElementById('split-root').getAttribute('style');`), /flex-direction:row/);
    assert.ok(await focusedPane());
    await shot('split-right');

    await x.key('ctrl+shift+d');
    await waitFor(async () => (await count('.pane')) === 3, { what: 'three panes' });
    assert.match(await session.execute(`return document.getElementById('split-2').getAttribute('style');`), /flex-direction:column/);
    await shot('split-down');

    // The outer divider, then the inner one: each resizes its own split.
    assert.match(await share('split-root'), /calc\(50% - 1px\)/);
    // While the button is held the timelines are no scrolling layers (resizing those cost a
    // frame per move), keeping their offsets; the release makes them scroll again.
    const before = await timelines();
    assert.ok(before.lists.length >= 1);
    assert.deepEqual(before.lists.map(([overflow]) => overflow), before.lists.map(() => 'auto'));
    let during;
    await dragDivider('split-root', -200, 0, async () => {
      await waitFor(async () => (await timelines()).marked, { what: 'the drag to mark the body' });
      during = await timelines();
    });
    assert.deepEqual(during.lists, before.lists.map(([, top]) => ['hidden', top]));
    assert.deepEqual(await timelines(), before);
    const outer = await share('split-root');
    assert.doesNotMatch(outer, /calc\(50% - 1px\)/);
    assert.match(await share('split-2'), /calc\(50% - 1px\)/);
    await dragDivider('split-2', 0, 120);
    const inner = await share('split-2');
    assert.doesNotMatch(inner, /calc\(50% - 1px\)/);
    assert.equal(await share('split-root'), outer);
    await shot('dragged');

    // A press and release without movement keeps the split's ratio (no ratio of the last drag).
    await dragDivider('split-root', 0, 0);
    assert.equal(await share('split-root'), outer);
    assert.equal(await share('split-2'), inner);
    assert.equal(await session.execute('return document.body.style.cursor;'), '');
  });

  it('closes panes with the button and with Ctrl+W', async () => {
    const buttons = await session.execute(`return document.querySelectorAll('.pane-close-btn');`);
    assert.equal(buttons.length, 3);
    await (await session.find('#split-2 .pane-close-btn')).click();
    await waitFor(async () => (await count('.pane')) === 2, { what: 'two panes after the button' });
    await (await session.find('.pane.focused')).click();
    await session.pressKeys(['w'], [Key.CONTROL]);
    await waitFor(async () => (await count('.pane')) === 1, { what: 'one pane after Ctrl+W' });
    assert.equal(await count('.pane-close-btn'), 0);
    await shot('closed');
  });

  const sends = async () => (await control(home, 'GET', '/control/frames')).frames
    .map((f) => JSON.parse(f.text)).filter((f) => f.action === 'chat.send');
  // The focused pane's messages top to bottom: "user:", "user waiting:" or "agent:", then the text.
  const transcript = () => session.execute(`return [...document.querySelectorAll('.pane.focused .chat-msg')]
    .map((e) => (e.classList.contains('user') ? (e.classList.contains('waiting') ? 'user waiting:' : 'user:') : 'agent:') + e.textContent);`);
  const agentTexts = () => session.execute(`return [...document.querySelectorAll('.pane.focused .chat-msg.agent .markdown-body')].map((e) => e.textContent);`);

  it('sends a message and shows the answer as it streams, then queues a second one', async () => {
    if (!(await session.execute(`return document.querySelector('.pane.focused .chat-panel[data-session-id]') !== null;`))) {
      await openSessionInFocusedPane();
    }
    await control(home, 'POST', '/control/ws/turns', { chunks: 40, chunk_text: 'streamed ', delay_ms: 50, hold: 'first-turn' });
    await control(home, 'POST', '/control/ws/turns', { chunks: 3, chunk_text: 'second ', delay_ms: 20 });
    const field = await session.find('.pane.focused .chat-input-field');
    await x.click(field);
    await x.type('Hello from the e2e test');
    await x.key('Return');
    await session.waitForElement('.pane.focused .chat-send-btn.streaming');
    await waitFor(async () => (await agentTexts()).some((t) => t.includes('streamed streamed')), { what: 'the answer streaming' });
    await shot('streaming');

    // While it runs: the second message is queued, shown at once, sent when the first ends.
    await x.type('And a second one');
    await x.key('Return');
    await waitFor(async () => (await field.property('value')) === '', { what: 'the field emptied by Enter' });
    await waitFor(() => session.execute(`return [...document.querySelectorAll('.pane.focused .chat-msg.user')].some((e) => e.textContent.includes('And a second one'));`),
      { what: 'the queued message shown' });
    assert.equal((await sends()).length, 1, 'the second waits for the first turn');
    // It waits below the running answer, marked as queued, and the answer streams on above it.
    const waiting = await transcript();
    assert.match(waiting.at(-1), /^user waiting:You\s*Queued.*And a second one/s);
    assert.match(waiting.at(-2), /^agent:.*streamed/s);
    await shot('queued');
    // The first turn ends only now, however slow the machine was up to here.
    await control(home, 'POST', '/control/release', { hold: 'first-turn' });
    await waitFor(async () => (await sends()).length === 2, { timeoutMs: 20000, what: 'the queued message sent' });
    await waitFor(async () => (await agentTexts()).some((t) => t.includes('second second second')), { timeoutMs: 20000, what: 'the second answer' });
    await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') === null;`), { what: 'the turn to end' });
    // Each answer right below its own question.
    const answered = await transcript();
    const second = answered.findIndex((m) => m.startsWith('user:') && m.includes('And a second one'));
    assert.ok(second > 0, `the second question shown: ${answered}`);
    assert.match(answered[second - 1], /^agent:.*streamed/s);
    assert.match(answered[second + 1], /^agent:.*second second second/s);
    assert.equal(await count('.pane.focused .chat-msg.waiting'), 0);
    await shot('answered');
  });

  it('copies a message from its menu, opened with the right button', async () => {
    const readClipboard = () => session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        navigator.clipboard.readText().then(done, () => {
          const t = document.createElement('textarea'); document.body.appendChild(t); t.focus();
          document.execCommand('paste'); const v = t.value; t.remove(); done(v);
        });`, args: [] });
    await session.command('POST', '/execute/async', {
      script: 'const done = arguments[0]; navigator.clipboard.writeText("something else").then(() => done(true), () => done(false));', args: [] });
    const bubble = await session.execute(`return [...document.querySelectorAll('.pane.focused .chat-msg.agent .chat-bubble')].at(-1);`);
    const answer = await session.execute('return arguments[0].textContent;', bubble);
    await x.rightClick(bubble);
    await session.waitForElement('.ctx-menu');
    await shot('message-menu');
    await x.click({ css: '.ctx-menu-item', text: 'Copy' });
    await waitFor(() => session.execute(`return document.querySelector('.ctx-menu') === null;`), { what: 'the menu to close' });
    const copied = await waitFor(async () => {
      const text = await readClipboard();
      return text && text !== 'something else' ? text : null;
    }, { what: 'the clipboard' });
    assert.equal(copied.trim(), answer.trim());
  });

  it('cancels a running turn with Escape', async () => {
    await control(home, 'POST', '/control/ws/turns', { chunks: 2, chunk_text: 'waiting ', end: 'stall' });
    const field = await session.find('.pane.focused .chat-input-field');
    await field.sendKeys('Run until I stop you');
    await session.pressKeys([Key.ENTER]);
    await session.waitForElement('.pane.focused .chat-send-btn.streaming');
    await session.pressKeys(['\uE00C']);
    await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') === null;`), { what: 'the stop' });
    await waitFor(async () => (await control(home, 'GET', '/control/ws')).running_turns.length === 0, { what: 'the agent told to stop' });
    await shot('cancelled');
  });

  it('attaches a file through the dialog and sends it', async () => {
    await (await session.find('.pane.focused .chat-action-btn')).click();
    await session.waitForElement('.pane.focused .attachment-chip');
    assert.equal(await session.execute(`return document.querySelector('.attachment-chip-name').getAttribute('title');`), attached);
    await shot('attached');
    await control(home, 'POST', '/control/ws/turns', { chunks: 1, chunk_text: 'got it' });
    const before = (await sends()).length;
    await x.click('.pane.focused .chat-send-btn');
    const sent = await waitFor(async () => {
      const all = await sends();
      return all.length > before ? all.at(-1) : null;
    }, { what: 'the message with the file' });
    assert.equal(await count('.chat-input-area .attachment-chip'), 0);
    assert.ok(JSON.stringify(sent).includes(path.basename(attached)));
  });

  it('runs a command in a shell pane beside the chat', async () => {
    // Nothing in the client makes a shell pane: a session whose id marks a shell does, once the
    // agent lists one and its row is clicked. The list is asked again by a new start.
    const socket = (await home.agentInfo()).socket;
    const project = (await agentAction(socket, 'telmor.project.list', {})).data.projects[0];
    const listed = (await agentAction(socket, 'chat.sessions.list', {})).data.sessions;
    const long_ago = '2020-01-01T00:00:00.000Z';
    await control(home, 'POST', '/control/replies', {
      action: 'chat.sessions.list',
      reply: { body: { success: true, data: { sessions: [...listed, {
        id: 'shell-e2e', title: 'A shell', agent_model: 'shell', project_id: project.id,
        created_at: long_ago, updated_at: long_ago,
      }] } } },
    });
    await session.close();
    session = await startSession(binary, { env: home.env });
    await session.waitForElement('.pane-container .pane', 30000);
    await waitFor(() => session.execute(`return [...document.querySelectorAll('.session-item-title')].some((e) => e.textContent === 'A shell');`),
      { what: 'the shell session listed' });
    const chats = await session.execute(`return [...document.querySelectorAll('.sidebar-chats .session-item-title')].map((e) => e.textContent);`);
    const chat = chats.findIndex((t) => t !== 'A shell');
    await (await session.execute(`return document.querySelectorAll('.sidebar-chats .session-item')[${chat}];`)).click();
    await session.waitForElement('.pane.focused .chat-panel[data-session-id]');
    await (await session.find('.pane.focused .chat-input-field')).click();
    await session.pressKeys(['d'], [Key.CONTROL]);
    await waitFor(async () => (await count('.pane')) === 2, { what: 'a second pane' });
    await control(home, 'POST', '/control/replies', {
      action: 'chat.history', reply: { body: { success: true, data: { messages: [] } } },
    });
    const titles = await session.execute(`return [...document.querySelectorAll('.session-item-title')].map((e) => e.textContent);`);
    await (await session.execute(`return document.querySelectorAll('.sidebar-chats .session-item')[${titles.indexOf('A shell')}];`)).click();
    const shell = await session.waitForElement('.pane.focused .pane-shell');
    // The sidebar lists the shell pane as a row of its own.
    await waitFor(() => session.execute(`return [...document.querySelectorAll('.session-item-meta')].some((e) => e.textContent === 'terminal');`),
      { what: 'the shell row' });
    await shell.click();
    await waitFor(() => session.execute(`return document.querySelector('.pane-shell-pre').textContent.trim().length > 0;`),
      { timeoutMs: 15000, what: 'the shell prompt' });
    await session.pressKeys([...'echo telmor-$((6*7))', Key.ENTER]);
    await waitFor(() => session.execute(`return document.querySelector('.pane-shell-pre').textContent.includes('telmor-42');`),
      { timeoutMs: 15000, what: 'the command output' });
    await shot('shell');
  });
});
