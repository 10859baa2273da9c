// The real program under a fresh HOME: "Starting..." gives way to the sign-in gate; with a
// stored account key and onboarding flag the shell shows the agent's services in the status bar.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { processesUnder } from '../lib/processes.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';
import { storeAccount } from '../lib/signed_in.mjs';
import { text } from '../lib/dom.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

// Each element the head names, with whether it loaded, once `count` are there and none is
// still loading (scripts go in after the first frame).
function headResources(session, count) {
  return waitFor(async () => {
    const heads = await session.execute(`return [...document.head.querySelectorAll('[data-telmor-head]')]
      .map((e) => [e.getAttribute('href') || e.getAttribute('src') || e.dataset.telmorHref,
        e.dataset.telmorHead]);`);
    return heads.length >= count && heads.every(([, state]) => state !== 'loading') ? heads : null;
  }, { what: 'the head resources' });
}

// Classes shown under #main that no rule of the page's stylesheets names.
function unstyledClasses(session) {
  return session.execute(`
    const named = new Set();
    const collect = (rules) => {
      for (const rule of rules) {
        if (rule.selectorText) for (const m of rule.selectorText.matchAll(/\.([A-Za-z0-9_-]+)/g)) named.add(m[1]);
        if (rule.cssRules) collect(rule.cssRules);
      }
    };
    for (const sheet of document.styleSheets) collect(sheet.cssRules);
    const missing = new Set();
    for (const e of document.querySelectorAll('#main *')) {
      for (const c of e.classList) if (!named.has(c)) missing.add(c);
    }
    return [...missing].sort();`);
}

// The tree as the page shows it: every element's tag and attributes, in document order.
function pageStructure(session) {
  return session.execute(`return [...document.querySelectorAll('#main *')]
    .map((e) => [e.tagName, ...[...e.attributes].map((a) => a.name + '=' + a.value)].join(' '))
    .join('\\n');`);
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

      // Every stylesheet and script of the head loaded: the stylesheets came inside the page, the
      // scripts from the program's own scheme, the charting library before viz.js, which found it.
      assert.deepEqual(await headResources(session, 4), [
        ['main.css', 'loaded'], ['chat.css', 'loaded'],
        ['vendor/node_modules/d3/dist/d3.min.js', 'loaded'], ['viz.js', 'loaded'],
      ]);
      assert.match(await session.execute('return window.d3.version;'), /^7\./);
      assert.equal(await session.execute('return window.telmorViz.d3Version;'),
        await session.execute('return window.d3.version;'));
      assert.deepEqual(await unstyledClasses(session), []);
    } finally {
      await session.close();
    }

    await storeAccount(home);

    session = await startSession(binary, { env: home.env });
    try {
      await waitFor(async () => (await text(session, '.statusbar-left'))?.includes('2 services'),
        { timeoutMs: 20000, what: 'the status bar with the services' });
      assert.equal(await text(session, '.topbar-title'), 'Telmor');
      assert.equal(await text(session, '.project-selector-name'), 'demo ·');
      assert.equal(await text(session, '.profile-initial'), 'D');
      assert.match(await text(session, '.statusbar-version'), /^nightly v\S+ \(.+\)$/);
      assert.equal(await text(session, '.node-badge'), 'Local▴');
      assert.deepEqual(await unstyledClasses(session), []);
      await session.screenshot(path.join(artifacts, 'app_shell-shell.png'));

      await (await session.find('.statusbar-left > .status-item.clickable:last-child')).click();
      await session.waitForElement('.svc-popover');
      assert.equal(await text(session, '.svc-popover-count'), '3 configured');
      assert.equal(await text(session, '.svc-popover-title'), 'Services');
      assert.deepEqual(await unstyledClasses(session), []);
      await session.screenshot(path.join(artifacts, 'app_shell-services.png'));

      // Choosing a service shows its log and closes the popover.
      await (await session.find('.svc-popover-item')).click();
      await waitFor(async () => (await text(session, '.ctx-tab.active .ctx-tab-title')) === 'telmor logs',
        { what: 'the service log tab' });
      await waitFor(async () => (await text(session, '.svc-popover')) === null,
        { what: 'the services popover to close' });
      // The log grows every refresh; a search that matches nothing holds the tree still for the
      // comparison across the reload below.
      await (await session.find('.ctx-logs-search')).sendKeys('zzz no such entry');
      await waitFor(async () => (await text(session, '.ctx-logs-empty')) === 'No matching entries',
        { what: 'the log filtered to nothing' });
      await (await session.find('.node-badge')).click();
      await session.waitForElement('.node-popover');
      await waitFor(async () => (await text(session, '.node-popover-list'))?.includes('✖'),
        { timeoutMs: 20000, what: 'the probe of the dead node' });
      assert.equal(await text(session, '.node-popover-title'), 'Nodes');
      assert.equal(await text(session, '.svc-popover'), null);
      assert.deepEqual(await unstyledClasses(session), []);
      // The context panel opening for the log slides in: shoot once it stands.
      await waitFor(() => session.execute('return document.getAnimations().length === 0;'),
        { what: 'the transitions to end' });
      await session.screenshot(path.join(artifacts, 'app_shell-nodes.png'));

      // The page lost (loaded again, or its process killed) comes back with the whole tree as
      // it stands, the open popover included.
      const shown = await pageStructure(session);
      assert.match(shown, /class=node-popover-title/);
      assert.match(shown, /class=context-panel open style=width: \d+px;/);
      // A mark the new page does not have.
      const markPage = () => session.execute('window.__e2eOldPage = true;');
      const newPageShows = async () => {
        const fresh = await session.execute('return window.__e2eOldPage === undefined;');
        return fresh && (await pageStructure(session)) === shown;
      };
      await markPage();
      await session.command('POST', '/refresh', {});
      await waitFor(newPageShows, { timeoutMs: 20000, what: 'the tree after a reload' });
      await session.screenshot(path.join(artifacts, 'app_shell-after-reload.png'));
      const treeSize = (log) => [...log.matchAll(/showing the tree afresh nodes=(\d+)/g)].map((m) => Number(m[1]));
      const [reloadedSize] = treeSize(session.output());
      assert.ok(reloadedSize > 50, `the whole tree went to the reloaded page: ${reloadedSize}`);

      // WebKit ends a WebDriver session whose page's process dies, so from here the program's
      // log tells: it loads the page again and gives it the whole tree, as it stood.
      const webProcesses = processesUnder(session.program.pid).web;
      assert.ok(webProcesses.length > 0, 'the page has a web process');
      const logged = session.output().length;
      for (const pid of webProcesses) process.kill(pid, 'SIGKILL');
      const recovered = await waitFor(() => {
        const after = session.output().slice(logged);
        return after.includes("the page's process ended; loading the page again") && treeSize(after).length > 0
          ? treeSize(after)[0] : null;
      }, { timeoutMs: 20000, what: 'the page loaded again after the web process was killed' });
      assert.equal(recovered, reloadedSize);
      const newProcesses = await waitFor(() => {
        const now = processesUnder(session.program.pid).web;
        return now.length > 0 ? now : null;
      }, { what: 'a new web process' });
      assert.ok(newProcesses.every((pid) => !webProcesses.includes(pid)));
    } finally {
      await session.close();
    }
  });
});
