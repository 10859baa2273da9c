// The landing view of an empty pane in the real program, over the dev agent: the overview, a
// list and a record's detail; a new session started from its composer, streaming in the same
// pane; a chat about a record whose first message carries the record. Each step leaves a
// screenshot.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { Key, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';
import { pageQueries } from '../lib/dom.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

describe('landing view', () => {
  let home;
  let session;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    // A first start brings the agent up; then the account and onboarding are stored so the
    // second start shows the shell.
    ({ session } = await startSignedIn(binary, home));
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `landing-${name}.png`));
  const { count, texts, clickText } = pageQueries(() => session);
  const sends = async () => (await control(home, 'GET', '/control/frames')).frames
    .map((f) => JSON.parse(f.text)).filter((f) => f.action === 'chat.send');

  it('shows the project overview, a list with its filter and a record', async () => {
    await session.waitForElement('.pane.focused .landing-layout');
    await waitFor(async () => (await count('.pane.focused .activity-title')) === 5, { timeoutMs: 20000, what: 'the recent activity' });
    await waitFor(async () => (await count('.pane.focused .nav-tree-node')) === 3, { what: 'the trees' });
    assert.equal((await texts('.overview-sub'))[0], 'demo');
    assert.deepEqual(await texts('.stat-value'), ['3', '3', '3']);
    // A title holding markup shows as text.
    assert.ok((await texts('.activity-title')).includes('Comment preview runs <img src=x onerror=alert(1)> as markup'));
    await shot('overview');

    assert.ok(await clickText('.vtab', 'Problems'));
    await waitFor(async () => (await count('.list-row')) === 4, { what: 'the problems' });
    await (await session.find('.list-filter')).click();
    await session.waitForElement('.landing-filter-dropdown');
    await shot('filter');
    assert.ok(await clickText('.landing-filter-option', 'open'));
    await waitFor(async () => (await count('.list-row')) === 2, { what: 'the open problems (either case)' });
    await shot('list');

    await (await session.find('.list-row')).click();
    await session.waitForElement('.landing-detail-start');
    assert.match((await texts('.artifact-back'))[0], /Back to Problems/);
    await shot('detail');
    await (await session.find('.artifact-back')).click();
    await session.waitForElement('.list-row');
    assert.ok(await clickText('.vtab', 'Overview'));
  });

  it('starts a new session with a first message and streams it in the same pane', async () => {
    await control(home, 'POST', '/control/ws/turns', { chunks: 30, chunk_text: 'streamed ', delay_ms: 40 });
    const field = await session.find('.pane.focused .landing-input .chat-input-field');
    await field.click();
    await field.sendKeys('Hello from the landing view');
    await shot('composer');
    await session.pressKeys([Key.ENTER]);
    await session.waitForElement('.pane.focused .chat-panel[data-session-id]', 20000);
    assert.equal(await count('.pane'), 1, 'the same pane, no new one');
    assert.equal(await count('.landing-layout'), 0);
    await waitFor(async () => (await texts('.pane.focused .chat-msg.agent .markdown-body')).some((t) => t.includes('streamed streamed')),
      { timeoutMs: 20000, what: 'the answer streaming' });
    await shot('new-session-streaming');
    const sent = (await sends()).at(-1);
    assert.equal(sent.params.message, 'Hello from the landing view');
    const shown = await session.execute(`return document.querySelector('.pane.focused .chat-panel').getAttribute('data-session-id');`);
    assert.equal(sent.params.session_id, shown);
    assert.ok((await texts('.pane.focused .chat-msg.user')).some((t) => t.includes('Hello from the landing view')));
    await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') === null;`),
      { timeoutMs: 20000, what: 'the turn to end' });
    await shot('new-session-answered');
  });

  it('starts a chat about a record with the record in its first message', async () => {
    await (await session.find('.pane.focused .chat-input-field')).click();
    await session.pressKeys(['d'], [Key.CONTROL]);
    await waitFor(async () => (await count('.pane')) === 2, { what: 'a second pane' });
    await session.waitForElement('.pane.focused .landing-layout');
    await waitFor(() => clickText('.pane.focused .vtab', 'Issues'), { what: 'the Issues tab' });
    await waitFor(async () => (await count('.pane.focused .list-row')) > 0, { what: 'the issues' });
    await shot('issues');
    const before = (await sends()).length;
    await control(home, 'POST', '/control/ws/turns', { chunks: 5, chunk_text: 'on it ', delay_ms: 20 });
    const first = (await texts('.pane.focused .list-row-id'))[0];
    await (await session.find('.pane.focused .landing-row-start')).click();
    await session.waitForElement('.pane.focused .chat-panel[data-session-id]', 20000);
    const sent = await waitFor(async () => {
      const all = await sends();
      return all.length > before ? all.at(-1) : null;
    }, { what: 'the record chat message' });
    assert.match(sent.params.message, new RegExp(`^I'm working on issue ".*" \\(ID: ${first}\\)\\.\\n\\nContext:\\n\\{\\n  "`));
    assert.ok(sent.params.message.includes(`"id": "${first}"`));
    assert.match(sent.request_id, /^ctx-/);
    assert.match(sent.params.message_id, /^msg-/);
    await waitFor(async () => (await texts('.pane.focused .chat-msg.user')).some((t) => t.includes('Context:')),
      { what: 'the record message shown' });
    await waitFor(async () => (await texts('.pane.focused .chat-msg.agent .markdown-body')).some((t) => t.includes('on it on it')),
      { timeoutMs: 20000, what: 'the answer' });
    await shot('record-chat');
  });
});
