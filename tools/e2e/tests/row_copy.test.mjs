// Copy from the views that keep only the rows near the view in the page (a long file, a long
// diff): a selection made with the real pointer across more rows than the page holds, and select
// all, put every selected row on the clipboard, not only the rows the page holds.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';
import { reachSignInGate } from '../lib/signed_in.mjs';
import { XInput } from '../lib/xinput.mjs';
import { clipboardAfter, markClipboard } from '../lib/clipboard.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const panelDemo = process.env.TELMOR_E2E_PANEL_DEMO;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

// Distinct lines, some empty, some with markup and characters beyond ASCII.
const fileLines = Array.from({ length: 3000 }, (_, i) => (i % 7 === 3 ? ''
  : `const line_${i} = "<b>${i}</b> \u00e9\u4e2d"; // ${'x'.repeat(i % 30)}`));
const diffLines = ['diff --git a/README.md b/README.md', '--- a/README.md', '+++ b/README.md',
  ...Array.from({ length: 1200 }, (_, i) => (i % 50 === 0 ? `@@ -${i},50 +${i},50 @@`
    : `${'+- '[i % 3]}diff line ${i}`))];

describe('copy across the rows the page does not hold', () => {
  let home;
  let session;
  let x;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    // The program brings the agent up; the panel demo then talks to it.
    await reachSignInGate(binary, home);
    await control(home, 'POST', '/control/replies',
      { action: 'fs.read', reply: { body: { success: true, data: { content: `${fileLines.join('\n')}\n` } } } });
    await control(home, 'POST', '/control/replies',
      { action: 'git.diff', reply: { body: { success: true, data: { diff: diffLines.join('\n') } } } });
    session = await startSession(panelDemo, { env: home.env });
    x = await XInput.attach(session);
  });
  after(async () => {
    if (session) await session.close();
    if (home) {
      await stopAgent(home);
      await home.remove();
    }
  });

  const shot = (name) => session.screenshot(path.join(artifacts, `row_copy-${name}.png`));
  const rowsInPage = (css) => session.execute(`return document.querySelectorAll(${JSON.stringify(css)}).length;`);

  // Where the caret or the selection's end is, once the page has put it in the text part of row
  // `row` of the list `list` (after a press): an offset into that text.
  const offsetIn = (list, row, part, end) => waitFor(() => session.execute(`
    const s = document.getSelection();
    const text = document.querySelector(${JSON.stringify(`${list} [data-row="${row}"]`)})?.querySelector(${JSON.stringify(part)});
    if (!text || s.rangeCount === 0 || !text.contains(s.${end}Node)) return null;
    const r = document.createRange(); r.selectNodeContents(text);
    r.setEnd(s.${end}Node, s.${end}Offset);
    return r.toString().length;`), { what: `the selection's ${end} in row ${row}` });

  // Scrolls the list's content to its end and waits for its last row.
  async function scrollToEnd(list, lastRow) {
    await session.execute(`const c = document.querySelector(${JSON.stringify(list)}); c.scrollTop = c.scrollHeight;`);
    await waitFor(() => session.execute(`return document.querySelector(${JSON.stringify(`${list} [data-row="${lastRow}"]`)}) !== null;`),
      { what: `row ${lastRow} in the page` });
  }

  it('copies a selection from a row near the top of a long file to one near its end', async () => {
    await x.click('#open-code');
    await waitFor(() => session.execute(`return document.querySelector('.ctx-code-meta')?.textContent === '3000 lines';`),
      { timeoutMs: 20000, what: 'the code view' });
    const list = '.ctx-code-content';
    const held = await rowsInPage(`${list} .ctx-code-line`);
    assert.ok(held < 1000, `the page holds only the rows near the view: ${held}`);

    // A press in the middle of line 5's text, then, scrolled to the end, a press with Shift in
    // line 2991: the selection runs from one to the other.
    await x.click(`${list} [data-row="4"] .ctx-code-text`);
    const from = await offsetIn(list, 4, '.ctx-code-text', 'anchor');
    assert.ok(from > 0 && from < fileLines[4].length, `a press inside line 5: ${from}`);
    await scrollToEnd(list, 2999);
    assert.equal(await session.execute(`return document.querySelector('${list} [data-row="4"]');`), null);
    await x.click(`${list} [data-row="2990"] .ctx-code-text`, { holding: 'shift' });
    const to = await offsetIn(list, 2990, '.ctx-code-text', 'focus');
    assert.ok(to > 0, `a press inside line 2991: ${to}`);
    await shot('code-selected');

    const mark = await markClipboard(session);
    await x.key('ctrl+c');
    const copied = await clipboardAfter(session, mark);
    const expected = [fileLines[4].slice(from), ...fileLines.slice(5, 2990), fileLines[2990].slice(0, to)].join('\n');
    assert.equal(copied.split('\n').length, expected.split('\n').length, 'every selected line');
    assert.equal(copied, expected);

    // Select all after a press in the file: the whole file, as it was read.
    await x.key('ctrl+a');
    const again = await markClipboard(session);
    await x.key('ctrl+c');
    assert.equal(await clipboardAfter(session, again), fileLines.join('\n'));
  });

  it('copies the whole of a long diff with select all', async () => {
    await x.click('#open-diff');
    const list = '.ctx-diff-content';
    await waitFor(() => session.execute(`return document.querySelector('${list} [data-row="0"]') !== null;`),
      { timeoutMs: 20000, what: 'the diff view' });
    assert.ok((await rowsInPage(`${list} [data-row]`)) < diffLines.length);
    await x.click(`${list} [data-row="3"] .ctx-diff-text`);
    await x.key('ctrl+a');
    await shot('diff-all');
    const mark = await markClipboard(session);
    await x.key('ctrl+c');
    assert.equal(await clipboardAfter(session, mark), diffLines.join('\n'));

    // And a selection from the end back up to the start: the order of the presses does not
    // matter.
    await scrollToEnd(list, diffLines.length - 1);
    // A press inside the selection only ends it: first a press beside the panel.
    await x.click('#openers', { at: [0.5, 0.9] });
    await x.click(`${list} [data-row="${diffLines.length - 2}"] .ctx-diff-text`);
    const from = await offsetIn(list, diffLines.length - 2, '.ctx-diff-text', 'anchor');
    await session.execute(`document.querySelector('${list}').scrollTop = 0;`);
    await waitFor(() => session.execute(`return document.querySelector('${list} [data-row="1"]') !== null;`),
      { what: 'the first rows again' });
    await x.click(`${list} [data-row="1"] .ctx-diff-text`, { holding: 'shift' });
    const to = await offsetIn(list, 1, '.ctx-diff-text', 'focus');
    const again = await markClipboard(session);
    await x.key('ctrl+c');
    const expected = [diffLines[1].slice(to), ...diffLines.slice(2, diffLines.length - 2),
      diffLines[diffLines.length - 2].slice(0, from)].join('\n');
    assert.equal(await clipboardAfter(session, again), expected);
  });
});
