// The workspace sidebar in the real window, against the dev agent's real git workspace: a changed
// file opens as a diff tab, a commit from the git panel leaves the status clean, a rename from
// the explorer's menu is followed by the tree, and the chat list holds the active project's chats
// alone. Each step leaves a screenshot.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { waitFor } from '../lib/webdriver.mjs';
import { agentAction } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';
import { pageQueries } from '../lib/dom.mjs';
import { XInput } from '../lib/xinput.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

describe('sidebar', () => {
  let home;
  let session;
  let info;
  let workspace;
  let x; // the real pointer and keys
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome();
    // A first start brings the agent up; then the account, onboarding and the developer role are
    // stored, and a second project with a chat of its own is made, so the second start shows
    // the shell with the git and file modes.
    ({ session, info } = await startSignedIn(binary, home, {
      preferences: { roles: ['developer'] },
      ready: '.session-sidebar .session-item',
      seed: async ({ socket }) => {
        const second = await agentAction(socket, 'telmor.project.init', { name: 'second', source: '.' });
        assert.equal(second.success, true);
        const chat = await agentAction(socket, 'chat.sessions.create',
          { model: 'claude-sonnet-4', project_id: second.data.project_id });
        await agentAction(socket, 'chat.sessions.rename', { session_id: chat.data.id, title: 'Chat of the second project' });
      },
    }));
    workspace = info.workspace;
    x = await XInput.attach(session);
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `sidebar-${name}.png`));
  const { text, texts } = pageQueries(() => session);
  // The element of class `css` whose child `part` reads `name`, as an index into its class.
  const indexOf = async (css, part, name) => {
    const all = await session.execute(`return [...document.querySelectorAll(${JSON.stringify(css)})]
      .map((e) => e.querySelector(${JSON.stringify(part)})?.textContent ?? null);`);
    return all.indexOf(name);
  };
  const nth = (css, index) => session.execute(
    `return document.querySelectorAll(${JSON.stringify(css)})[${index}];`);
  const mode = async (name) => {
    const buttons = await texts('.nav-btn');
    await (await nth('.nav-btn', buttons.indexOf(name))).click();
  };

  it('opens a changed file as a diff tab and commits until the status is clean', async () => {
    await mode('Git');
    await waitFor(async () => (await texts('.gc-section-header > span')).length === 2,
      { timeoutMs: 20000, what: 'the staged and changed sections' });
    assert.deepEqual(await texts('.gc-section-header > span'), ['Staged (1)', 'Changes (3)']);
    await shot('git-changes');

    await (await nth('.gc-file', await indexOf('.gc-file', '.gc-file-name', 'README.md'))).click();
    await waitFor(async () => (await text('.ctx-tab.active'))?.startsWith('README.md'),
      { what: 'the diff tab' });
    await session.waitForElement('.context-panel.open');
    await shot('diff-tab');

    await x.click('.gc-section-action[title="Stage all"]');
    await waitFor(async () => JSON.stringify(await texts('.gc-section-header > span')) === '["Staged (4)"]',
      { timeoutMs: 20000, what: 'everything staged' });
    await x.click('.gc-commit-input');
    await x.type('Everything the demo had');
    await waitFor(async () => !(await session.execute(`return document.querySelector('.gc-btn-commit').disabled;`)),
      { what: 'the commit button enabled' });
    await x.click('.gc-btn-commit');
    await waitFor(async () => (await text('.gc-empty')) === 'Working tree clean',
      { timeoutMs: 20000, what: 'a clean working tree' });
    assert.equal(await text('.gc-status-msg.gc-status-ok'), 'Committed');
    await shot('committed');

    // The repository itself agrees: nothing is left to commit in the shown checkout.
    assert.equal(execFileSync('git', ['status', '--porcelain'], { cwd: workspace, encoding: 'utf8' }), '');
  });

  it('renames a file from the explorer and the tree follows', async () => {
    await mode('Files');
    await waitFor(async () => (await texts('.fe-name')).includes('notes.txt'),
      { timeoutMs: 20000, what: 'the tree' });
    const row = await nth('.fe-node', await indexOf('.fe-node', '.fe-name', 'notes.txt'));
    await x.rightClick(row);
    await session.waitForElement('.fe-context-menu');
    await shot('entry-menu');
    await x.click({ css: '.fe-context-item', text: 'Rename' });
    await session.waitForElement('.fe-rename-input');
    // The field takes the focus as it appears: the keys alone do the rest.
    await waitFor(() => session.execute(`return document.activeElement === document.querySelector('.fe-rename-input');`),
      { what: 'the focus in the rename field' });
    await x.key('ctrl+a');
    await x.type('notes-renamed.txt');
    await x.key('Return');
    await waitFor(async () => {
      const names = await texts('.fe-name');
      return names.includes('notes-renamed.txt') && !names.includes('notes.txt');
    }, { timeoutMs: 20000, what: 'the tree to show the new name' });
    assert.ok(existsSync(path.join(workspace, 'notes-renamed.txt')));
    assert.ok(!existsSync(path.join(workspace, 'notes.txt')));
    await shot('renamed');

    // A click on the renamed file opens it as a file tab showing what is on disk.
    await (await nth('.fe-node', await indexOf('.fe-node', '.fe-name', 'notes-renamed.txt'))).click();
    await waitFor(async () => (await text('.ctx-tab.active .ctx-tab-title')) === 'notes-renamed.txt',
      { what: 'the file tab' });
    await waitFor(async () => (await texts('.ctx-code-line')).join('\n').includes('Things to remember.'),
      { timeoutMs: 20000, what: 'the file in the tab' });
    await shot('file-tab');
  });

  it('lists the chats of the active project and nothing above them', async () => {
    await mode('Chats');
    await session.waitForElement('.sidebar-chats');
    const titles = await texts('.session-item-title');
    assert.ok(titles.length > 0, 'the demo project has chats');
    assert.ok(!titles.includes('Chat of the second project'));
    // No control leads to another project: the list starts with the first chat.
    assert.equal(await session.execute(`
      const list = document.querySelector('.sidebar-chats');
      const first = [...list.querySelectorAll('*')].find((e) => !e.matches('.sidebar-sessions, .session-spacer'));
      return first.classList.contains('session-item');`), true);
    await shot('chats');
  });
});
