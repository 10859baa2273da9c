// The context panel in the real window: the status bar opens a service's log, new lines arrive
// while it is shown, the level buttons narrow it, and closing its last tab closes the panel. Code,
// diff, Markdown and record tabs open through the panel demo's scripted openers, against the same
// agent.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { XInput } from '../lib/xinput.mjs';
import { agentAction } from '../lib/agent.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';
import { reachSignInGate, storeAccount } from '../lib/signed_in.mjs';
import { text, texts } from '../lib/dom.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const panelDemo = process.env.TELMOR_E2E_PANEL_DEMO;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

// Shoots once no animation runs (a hover's fading), so the picture shows the panel standing.
async function shoot(session, name) {
  await waitFor(() => session.execute('return document.getAnimations().length === 0;'),
    { what: 'the transitions to end' });
  await session.screenshot(path.join(artifacts, `context_panel-${name}.png`));
}

describe('context panel', () => {
  const fresh = [];
  after(async () => {
    for (const f of fresh) {
      await stopAgent(f);
      await f.remove();
    }
  });

  it('shows service logs from the status bar with new lines arriving, and every other kind of tab', async () => {
    await mkdir(artifacts, { recursive: true });
    const home = await freshHome();
    fresh.push(home);

    // A first start brings the agent up; then an account and onboarding are stored.
    await reachSignInGate(binary, home, { timeoutMs: 20000 });
    const info = await storeAccount(home);
    // A service's own log, with markup in one message that must show as text.
    await agentAction(info.socket, 'service.restart', { name: 'web' });

    let session = await startSession(binary, { env: home.env });
    try {
      await waitFor(async () => (await text(session, '.statusbar-left'))?.includes('services'),
        { timeoutMs: 20000, what: 'the status bar with the services' });
      assert.equal(await text(session, '.context-panel'), '');

      // The agent's own service: its action log merged with the client's own events.
      await (await session.find('.statusbar-left > .status-item.clickable:last-child')).click();
      await session.waitForElement('.svc-popover');
      const services = await texts(session, '.svc-popover-item');
      const own = services.findIndex((s) => s.includes('telmor'));
      assert.ok(own >= 0, `the agent's own service is listed: ${services}`);
      await (await session.find(`.svc-popover-list > .svc-popover-item:nth-child(${own + 1})`)).click();
      await waitFor(async () => (await text(session, '.ctx-tab.active')) === 'telmor logs×',
        { what: 'the service log tab' });
      assert.match(await session.execute('return document.querySelector(".context-panel").className;'), /open/);

      const rows = () => texts(session, '.ctx-log-line');
      const first = await waitFor(async () => {
        const shown = await rows();
        return shown.length > 0 ? shown : null;
      }, { timeoutMs: 20000, what: 'the first log rows' });
      await shoot(session, 'telmor-logs');

      // The client keeps talking to the agent (status polls), which the agent logs: within a
      // few refreshes the newest row is one that was not there before.
      const grown = await waitFor(async () => {
        const shown = await rows();
        return shown.length > 0 && shown.some((row) => !first.includes(row)) ? shown : null;
      }, { timeoutMs: 20000, what: 'new log lines to arrive' });
      assert.ok(grown.length >= 1);
      const levels = await texts(session, '.ctx-log-level');
      assert.ok(levels.every((l) => l.length > 0));
      await shoot(session, 'telmor-logs-grown');

      // A level button narrows the list and shows the count of what it kept.
      await (await session.find('.ctx-log-filter:nth-child(2)')).click();
      await waitFor(async () => /^\d+\/\d+$/.test((await text(session, '.ctx-logs-match-count')) ?? ''),
        { what: 'the match count' });
      assert.equal(await text(session, '.ctx-log-filter.active'), 'ERROR');
      await shoot(session, 'telmor-logs-errors');

      // Another service's tab beside it; its log holds the restart the agent wrote above.
      await (await session.find('.statusbar-left > .status-item.clickable:last-child')).click();
      await session.waitForElement('.svc-popover');
      const web = services.findIndex((s) => s.includes('web'));
      assert.ok(web >= 0, `the web service is listed: ${services}`);
      await (await session.find(`.svc-popover-list > .svc-popover-item:nth-child(${web + 1})`)).click();
      await waitFor(async () => (await text(session, '.ctx-tab.active')) === 'web logs×',
        { what: 'the web log tab' });
      await (await session.find('.ctx-log-filter:nth-child(1)')).click();
      const webRows = await waitFor(async () => {
        const shown = await rows();
        return shown.some((r) => r.includes('service started')) ? shown : null;
      }, { timeoutMs: 20000, what: "the web service's log" });
      assert.ok(webRows.some((r) => r.includes('restarting')));
      assert.deepEqual(await texts(session, '.ctx-tab-title'), ['telmor logs', 'web logs']);
      await shoot(session, 'web-logs');

      // Narrowed by the real pointer to its minimum (240 px), the panel still gives each log
      // message a usable width: the message goes under the time, level and source columns
      // rather than being squeezed to a letter per line.
      const pointer = await XInput.attach(session);
      await pointer.drag('.context-panel-resize', 800, 0,
        { ready: () => session.execute('return document.querySelector(".ctx-drag-overlay") !== null;') });
      await waitFor(async () => (await session.execute(
        'return document.querySelector(".context-panel").getBoundingClientRect().width;')) <= 241,
      { what: 'the panel at its minimum width' });
      // Released beyond the window's edge, the drag is over once the pointer is back.
      await pointer.moveTo('body');
      await waitFor(() => session.execute('return document.querySelector(".ctx-drag-overlay") === null;'),
        { what: 'the drag to end' });
      await waitFor(() => session.execute('return document.getAnimations().length === 0;'), { what: 'the panel to stand' });
      const messages = await session.execute(`const list = document.querySelector('.ctx-logs-content').getBoundingClientRect();
        return { list: list.width, widths: [...document.querySelectorAll('.ctx-log-msg')]
          .filter((m) => m.textContent.length > 20).map((m) => m.getBoundingClientRect().width) };`);
      assert.ok(messages.widths.length > 0, 'log lines with a message');
      for (const w of messages.widths) {
        assert.ok(w >= messages.list * 0.75, `a message ${w} px wide in a ${messages.list} px list`);
      }
      // Nothing in the list is wider than the list (no sideways scrolling to read a line).
      const wide = await session.execute(`const list = document.querySelector('.ctx-logs-content');
        const edge = list.getBoundingClientRect().right;
        return { over: list.scrollWidth - list.clientWidth, culprits: [...list.querySelectorAll('*')]
          .filter((e) => e.getBoundingClientRect().right > edge + 0.5).slice(0, 3).map((e) => e.className + ' ' + e.getBoundingClientRect().right) };`);
      assert.ok(wide.over <= 0, `the log list scrolls sideways by ${wide.over} px: ${wide.culprits} (edge)`);
      // Every level button stays whole inside the toolbar.
      assert.equal(await session.execute(`const bar = document.querySelector('.ctx-logs-toolbar').getBoundingClientRect();
        return [...document.querySelectorAll('.ctx-log-filter')].filter((b) => b.getBoundingClientRect().right > bar.right).length;`), 0);
      await shoot(session, 'web-logs-narrow');

      // Closing both tabs closes the panel.
      for (let i = 0; i < 2; i += 1) await (await session.find('.ctx-tab-close')).click();
      await waitFor(async () => (await session.execute(
        'return document.querySelector(".context-panel").className;')) === 'context-panel',
      { what: 'the panel to close' });
      assert.equal(await session.execute('return document.querySelector(".context-panel").childElementCount;'), 0);
      await shoot(session, 'closed');
    } finally {
      await session.close();
    }

    // The agent the program started is still up; the demo window talks to it.
    session = await startSession(panelDemo, { env: home.env });
    try {
      await (await session.waitForElement('#open-code')).click();
      await waitFor(async () => (await texts(session, '.ctx-code-ln')).length > 0,
        { timeoutMs: 20000, what: 'the code view' });
      assert.match(await text(session, '.ctx-code-meta'), /^\d+ lines$/);
      assert.ok(await session.execute('return document.querySelectorAll(".ctx-code-text .hl-kw").length > 0;'),
        'keywords are highlighted');
      await shoot(session, 'code');

      await (await session.find('#open-diff')).click();
      await waitFor(async () => (await texts(session, '.ctx-diff-line.hunk')).length > 0,
        { timeoutMs: 20000, what: 'the diff view' });
      assert.ok((await texts(session, '.ctx-diff-line.added, .ctx-diff-line.removed')).length > 0);
      await shoot(session, 'diff');

      await (await session.find('#open-markdown')).click();
      await waitFor(() => session.execute('return document.querySelector(".markdown-body h1") !== null;'),
        { timeoutMs: 20000, what: 'the Markdown preview' });
      await shoot(session, 'markdown');

      // A file holding markup that would run script shows it, and runs nothing.
      await writeFile(path.join(info.workspace, 'markup.md'), '# Markup\n\n' +
        '<img id="probe" src="missing.png" onerror="window.__ran = 1">\n\n<script>window.__ran = 2</script>\n');
      await (await session.find('#open-markup')).click();
      // The image stays, without the file's id, its handler or an address the page may load.
      await waitFor(() => session.execute(
        'const i = document.querySelector(".markdown-body img"); return i !== null && i.complete;'),
      { timeoutMs: 20000, what: 'the image of the markup file' });
      assert.equal(await session.execute('return document.querySelector("#probe, [onerror]") === null;'), true);
      assert.equal(await session.execute('return window.__ran === undefined;'), true);
      await shoot(session, 'markup');

      await (await session.find('#open-record')).click();
      await waitFor(() => text(session, '.artifact-title'), { timeoutMs: 20000, what: 'the record' });
      assert.equal(await text(session, '.ctx-artifact-id'), 'ISS-1');
      await shoot(session, 'record');

      assert.deepEqual(await texts(session, '.ctx-tab-title'), ['feature.js', 'README.md', 'README.md', 'markup.md', 'ISS-1']);

      // Seven tabs, two more by the real pointer: titles stay readable and the strip scrolls;
      // the tab just activated is in full view, clear of the pinned close button; two files of
      // one name are told apart by the full path their tab's title (tooltip) shows.
      await mkdir(path.join(info.workspace, 'docs'), { recursive: true });
      await writeFile(path.join(info.workspace, 'docs', 'README.md'), '# Docs\n\nThe docs folder.\n');
      const x = await XInput.attach(session);
      const strip = () => session.execute(`const s = document.querySelector('.context-panel-tabs');
        const close = document.querySelector('.context-panel-close').getBoundingClientRect();
        const box = s.getBoundingClientRect();
        const tabs = [...s.querySelectorAll('.ctx-tab')].map((t) => {
          const r = t.getBoundingClientRect();
          const title = t.querySelector('.ctx-tab-title');
          return { text: title.textContent, hint: t.title, active: t.classList.contains('active'), left: r.left, right: r.right,
            width: r.width, cut: title.scrollWidth > title.clientWidth };
        });
        return { left: box.left, closeLeft: close.left, scrolls: s.scrollWidth > s.clientWidth, tabs };`);
      const activeInView = async (what) => {
        const s = await strip();
        const active = s.tabs.find((t) => t.active);
        assert.ok(active, `an active tab after ${what}`);
        assert.ok(active.left >= s.left - 0.5 && active.right <= s.closeLeft + 0.5,
          `after ${what} the active tab "${active.text}" (${active.left}-${active.right}) is in view (${s.left}-${s.closeLeft})`);
        await x.pointOf({ css: '.ctx-tab.active .ctx-tab-title', text: active.text }, { timeoutMs: 5000 });
        return s;
      };
      await x.click('#open-code-short');
      await x.click('#open-docs-readme');
      await waitFor(() => session.execute('return document.querySelector(".markdown-body h1")?.textContent === "Docs";'),
        { timeoutMs: 20000, what: 'docs/README.md shown' });
      await waitFor(() => session.execute('return document.getAnimations().length === 0;'), { what: 'the panel to stand' });
      let shown = await activeInView('opening docs/README.md');
      assert.equal(shown.tabs.length, 7);
      assert.ok(shown.scrolls, 'seven tabs make the strip scroll');
      for (const t of shown.tabs) {
        // A title is cut only at the tab's ceiling, never squeezed below its text.
        assert.ok(!t.cut || t.width >= 199, `tab "${t.text}" is ${t.width} px wide and cut`);
      }
      const hints = shown.tabs.filter((t) => t.text === 'README.md').map((t) => t.hint);
      assert.ok(hints.includes('README.md') && hints.includes('docs/README.md'), `README.md tabs' titles: ${hints}`);
      await shoot(session, 'seven-tabs');

      // From the strip's far end, activating the first tab again (its opener) brings it in view;
      // a tab half under the close button, clicked on its visible part, is in full view after.
      await session.execute('document.querySelector(".context-panel-tabs").scrollLeft = 1e6;');
      await x.click('#open-code');
      await waitFor(async () => (await strip()).tabs[0].active, { what: 'the first tab active' });
      await activeInView('re-opening the first tab');
      for (const name of ['ISS-1', 'markup.md', 'short.js']) {
        await session.execute(`const s = document.querySelector('.context-panel-tabs');
          const t = [...s.querySelectorAll('.ctx-tab')].find((e) => e.querySelector('.ctx-tab-title').textContent === ${JSON.stringify(name)});
          s.scrollLeft = t.offsetLeft - s.offsetLeft + t.offsetWidth * 0.6 - (s.clientWidth - 32);`);
        await x.click({ css: '.ctx-tab-title', text: name }, { at: [0.1, 0.5] });
        await waitFor(async () => (await strip()).tabs.some((t) => t.active && t.text === name), { what: `${name} active` });
        await waitFor(async () => {
          try { await activeInView(`a click on ${name}`); return true; } catch { return false; }
        }, { timeoutMs: 3000, what: `${name} in view` });
      }
      await shoot(session, 'tab-clicked');
      // Back to the five tabs the rest of the test has.
      for (const name of ['short.js', 'README.md']) {
        const hint = name === 'README.md' ? 'docs/README.md' : 'src/short.js';
        await session.execute(`[...document.querySelectorAll('.ctx-tab')].find((t) => t.title === ${JSON.stringify(hint)})
          .querySelector('.ctx-tab-close').click();`);
      }
      await waitFor(async () => (await strip()).tabs.length === 5, { what: 'five tabs again' });
      // Back to the code tab: a fresh view that loads the file again.
      // With more tabs than the strip holds it scrolls sideways (tabs keep a readable width, so
      // the first one has gone off its start); scrolled back, its bar must leave them clickable.
      await session.execute('document.querySelector(".ctx-tab").scrollIntoView({ block: "nearest", inline: "nearest" });');
      await (await session.find('.ctx-tab-title')).click();
      await waitFor(async () => (await texts(session, '.ctx-code-ln')).length > 0, { what: 'the code view again' });

      // Dragging the handle to the left with the pointer widens the panel, up to its bound.
      const width = () => session.execute('return document.querySelector(".context-panel").getBoundingClientRect().width;');
      const before = await width();
      // However many tabs, the panel's own close button stays in reach, right of the strip.
      assert.equal(await session.execute('return document.querySelectorAll(".ctx-tab").length;'), 5);
      await x.pointOf('.context-panel-close', { timeoutMs: 5000 });
      await x.drag('.context-panel-resize', -100, 0,
        { ready: () => session.execute('return document.querySelector(".ctx-drag-overlay") !== null;') });
      await waitFor(async () => Math.abs((await width()) - (before + 100)) <= 2,
        { what: `the panel to widen by 100 from ${before}` });
      await shoot(session, 'resized');

      await x.click('.context-panel-close');
      await waitFor(async () => (await session.execute(
        'return document.querySelector(".context-panel").className;')) === 'context-panel',
      { what: 'the panel to close by its button' });
    } finally {
      await session.close();
    }
  });
});
