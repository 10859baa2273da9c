// Names the agent gives stay honest in the real window: files, a branch, a session title and a
// project name holding right-to-left overrides, isolates and zero-width characters show those
// characters written out (`\u202E`) in muted spans of their own wherever the page shows the
// names, tooltips hold the written-out name, and no text or attribute in the page holds such a
// character raw. Links in an answer show their real target on hover.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { Key, waitFor } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

// Each spoofed name, what it poses as, and how the page must show it.
const FILE_RLO = 'invoice\u202Etxt.exe'; // poses as "invoiceexe.txt"
const FILE_ZWSP = 'README\u200B.md'; // poses as a second "README.md"
const BRANCH = 'h6\u202Eniam'; // poses as "h6main"
const TITLE = 'Notes \u2067about\u2069 money'; // an isolate
const PROJECT = 'demo\u202Eppa'; // poses as "demoapp"
const shown = (name) => name.replace(/[\u200B-\u200F\u202A-\u202E\u2060-\u206F\uFEFF]/g,
  (c) => `\\u${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`);

// Everything in the page that holds a bidi control or an invisible character as it is: text
// nodes (with the class of their element) and attribute values.
const RAW_IN_PAGE = `
  const raw = /[\\u061C\\u200B-\\u200F\\u202A-\\u202E\\u2060-\\u206F\\uFEFF]/;
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n !== null; n = walker.nextNode()) {
    if (raw.test(n.data)) found.push('text in .' + (n.parentElement?.className || n.parentElement?.tagName));
  }
  for (const e of document.body.querySelectorAll('*')) {
    for (const a of e.attributes) {
      if (raw.test(a.value)) found.push(a.name + ' of .' + (e.className || e.tagName));
    }
  }
  return found;`;

describe('agent names', () => {
  let home;
  let session;
  let info;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    ({ session, info } = await startSignedIn(binary, home, {
      preferences: { roles: ['developer'] },
      ready: '.session-sidebar .session-item',
      seed: async ({ socket, workspace }) => {
        await writeFile(path.join(workspace, FILE_RLO), 'MZ not really\n');
        await writeFile(path.join(workspace, FILE_ZWSP), '# a second readme\n');
        execFileSync('git', ['checkout', '-q', '-b', BRANCH], { cwd: workspace });
        const sessions = (await agentAction(socket, 'chat.sessions.list', {})).data.sessions;
        const renamed = await agentAction(socket, 'chat.sessions.rename', { session_id: sessions[0].id, title: TITLE });
        assert.equal(renamed.success, true);
        // The project's name as the agent lists it.
        const { projects } = (await agentAction(socket, 'telmor.project.list', {})).data;
        await control(home, 'POST', '/control/replies', {
          action: 'telmor.project.list',
          reply: { body: { success: true, data: { projects: projects.map((p) => ({ ...p, name: PROJECT })) } }, persist: true },
        });
      },
    }));
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `agent_names-${name}.png`));
  const rawInPage = () => session.execute(RAW_IN_PAGE);
  // How each element of `css` shows its name: its text, the texts of its written-out spans, and
  // whether those spans look apart from the name (another colour, a monospace face).
  const names = (css) => session.execute(`return [...document.querySelectorAll(${JSON.stringify(css)})].map((e) => {
      const spans = [...e.querySelectorAll('.name-escape')];
      const own = getComputedStyle(e);
      return { text: e.textContent, spans: spans.map((s) => s.textContent),
        apart: spans.every((s) => { const st = getComputedStyle(s); return st.color !== own.color && /mono/i.test(st.fontFamily); }) };
    });`);
  const mode = async (name) => {
    const buttons = await session.execute(`return [...document.querySelectorAll('.nav-btn')].map((e) => e.textContent);`);
    await (await session.execute(`return document.querySelectorAll('.nav-btn')[${buttons.indexOf(name)}];`)).click();
  };

  it('writes out the hidden characters of a session title, the project and the branch', async () => {
    await waitFor(async () => (await names('.session-item-title')).some((n) => n.text === shown(TITLE)),
      { timeoutMs: 20000, what: 'the renamed chat in the list' });
    const title = (await names('.session-item-title')).find((n) => n.text === shown(TITLE));
    assert.deepEqual(title, { text: 'Notes \\u2067about\\u2069 money', spans: ['\\u2067', '\\u2069'], apart: true });

    assert.deepEqual(await names('.project-selector-name'), [{ text: 'demo\\u202Eppa ·', spans: ['\\u202E'], apart: true }]);
    // The landing view of the empty pane shows the project by name too.
    await session.execute(`document.querySelector('.project-selector').click();`);
    await waitFor(async () => (await names('.pane.focused .overview-sub')).length === 1, { timeoutMs: 20000, what: 'the overview' });
    assert.deepEqual(await names('.pane.focused .overview-sub'), [{ text: 'demo\\u202Eppa', spans: ['\\u202E'], apart: true }]);

    await waitFor(async () => (await names('.sb-branch-trigger')).length === 1, { timeoutMs: 20000, what: 'the branch in the status bar' });
    assert.deepEqual(await names('.sb-branch-trigger > span:nth-child(2)'), [{ text: 'h6\\u202Eniam', spans: ['\\u202E'], apart: true }]);
    await shot('status-and-list');
    assert.deepEqual(await rawInPage(), []);
  });

  it('writes out the hidden characters of file names in the explorer, the git panel and the panel', async () => {
    await mode('Files');
    await waitFor(async () => (await names('.fe-name')).some((n) => n.text === shown(FILE_RLO)),
      { timeoutMs: 20000, what: 'the files in the explorer' });
    const explorer = await names('.fe-name');
    assert.deepEqual(explorer.find((n) => n.text.startsWith('invoice')), { text: 'invoice\\u202Etxt.exe', spans: ['\\u202E'], apart: true });
    assert.deepEqual(explorer.filter((n) => n.text.startsWith('README')).sort((m, n) => m.spans.length - n.spans.length),
      [{ text: 'README.md', spans: [], apart: true }, { text: 'README\\u200B.md', spans: ['\\u200B'], apart: true }]);

    // Opened, the file's tab and header show the written-out name; their tooltips hold it too.
    await (await session.execute(`return [...document.querySelectorAll('.fe-node')].find((e) => e.querySelector('.fe-name').textContent.startsWith('invoice'));`)).click();
    await waitFor(async () => (await names('.ctx-tab.active .ctx-tab-title')).length === 1, { timeoutMs: 20000, what: 'the file tab' });
    assert.deepEqual(await names('.ctx-tab.active .ctx-tab-title'), [{ text: 'invoice\\u202Etxt.exe', spans: ['\\u202E'], apart: true }]);
    await waitFor(async () => (await names('.ctx-code-path')).length === 1, { timeoutMs: 20000, what: 'the file view' });
    const titles = await session.execute(`return [document.querySelector('.ctx-tab.active').title, document.querySelector('.ctx-code-path').title];`);
    assert.ok(titles.every((t) => t.endsWith('invoice\\u202Etxt.exe')), JSON.stringify(titles));
    assert.deepEqual((await names('.ctx-code-path'))[0].spans, ['\\u202E']);
    await shot('explorer');
    assert.deepEqual(await rawInPage(), []);

    await mode('Git');
    await waitFor(async () => (await names('.gc-file-name')).some((n) => n.text === shown(FILE_ZWSP)),
      { timeoutMs: 20000, what: 'the new files in the git panel' });
    const rows = await session.execute(`return [...document.querySelectorAll('.gc-file')].map((e) => e.title);`);
    assert.ok(rows.includes('invoice\\u202Etxt.exe') && rows.includes('README\\u200B.md'), JSON.stringify(rows));
    assert.deepEqual((await names('.gc-file-name')).find((n) => n.text.startsWith('invoice')),
      { text: 'invoice\\u202Etxt.exe', spans: ['\\u202E'], apart: true });
    assert.deepEqual(await names('.gc-branch > span:nth-child(2)'), [{ text: 'h6\\u202Eniam', spans: ['\\u202E'], apart: true }]);
    await shot('git');
    assert.deepEqual(await rawInPage(), []);
  });

  it('shows where a link in an answer goes on hover, whatever its text says', async () => {
    await mode('Chats');
    await (await session.find('.sidebar-chats .session-item')).click();
    await session.waitForElement('.pane.focused .chat-panel[data-session-id]', 20000);
    const links = [
      '[https://example.com/docs](https://attacker.example/collect)',
      '[write to us](mailto:help@example.com?subject=Hi&attach=/etc/passwd&cc=all@example.com&body=x)',
      '<a href="http://example.com@127.0.0.1:8080/">http://example.com</a>',
      '[plain](https://example.com/a?b=1#c)',
    ].join('\n\n');
    await control(home, 'POST', '/control/ws/turns', { chunks: 1, chunk_text: `${links}\n\nEnd of links.` });
    const field = await session.find('.pane.focused .chat-input-field');
    await field.click();
    await field.sendKeys('Links please');
    await session.pressKeys([Key.ENTER]);
    const LAST = `[...document.querySelectorAll('.pane.focused .chat-msg.agent .markdown-body')].at(-1)`;
    await waitFor(() => session.execute(`return (${LAST})?.textContent.trim().endsWith('End of links.') ?? false;`),
      { timeoutMs: 20000, what: 'the answer with links' });
    const shownLinks = await session.execute(`return [...${LAST}.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href'), a.title]);`);
    assert.deepEqual(shownLinks, [
      ['https://example.com/docs', 'https://attacker.example/collect', 'https://attacker.example/collect'],
      ['write to us', 'mailto:help@example.com?subject=Hi&body=x', 'mailto:help@example.com?subject=Hi&body=x'],
      // User information before the host: no target at all, so nothing to click through to.
      ['http://example.com', null, ''],
      ['plain', 'https://example.com/a?b=1#c', 'https://example.com/a?b=1#c'],
    ]);
    await shot('links');
  });
});
