// Figures of the landing view in the real window, printed for the notes (never asserted as
// times), over a project with 5,000 records of each kind: from a new pane's mount to its
// overview painted, and from a change of the status filter to the list page painted.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { Key, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const RUNS = 7;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}, ${values.length} runs)`;

describe('landing view figures', () => {
  let home;
  let session;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    ({ session } = await startSignedIn(binary, home, {
      ready: '.pane-container .pane .landing-layout',
      seed: async () => {
        const added = await control(home, 'POST', '/control/records', { count: 5000 });
        assert.equal(added.added.problems, 5000);
      },
    }));
    await session.command('POST', '/timeouts', { script: 120000 });
  });
  after(() => endProgram(session, home));

  // Splits the focused pane (a landing view mounts in the new one) and answers the time from the
  // key press, and from the new view's first element, to the frame after its overview is
  // complete: counts, five activity items and both trees.
  async function mountToOverview() {
    const before = await session.execute(`return document.querySelectorAll('.landing-layout').length;`);
    await session.execute(`window.__landing = { pressed: null, mounted: null, painted: null };
      document.addEventListener('keydown', () => { if (window.__landing.pressed === null) window.__landing.pressed = performance.now(); }, { capture: true, once: true });
      const obs = new MutationObserver(() => {
        const views = document.querySelectorAll('.pane.focused .landing-layout');
        const all = document.querySelectorAll('.landing-layout');
        if (all.length <= ${before} || views.length === 0) return;
        const view = views[0];
        if (window.__landing.mounted === null) window.__landing.mounted = performance.now();
        const done = view.querySelectorAll('.activity-title').length === 5
          && view.querySelector('.stat-value').textContent !== '0'
          && view.querySelectorAll('.nav-tree-node').length >= 200;
        if (!done) return;
        obs.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(() => { window.__landing.painted = performance.now(); }));
      });
      obs.observe(document.body, { childList: true, subtree: true, characterData: true });
      return true;`);
    await (await session.find('.pane.focused .landing-input .chat-input-field')).click();
    await session.pressKeys(['d'], [Key.CONTROL]);
    const t = await waitFor(() => session.execute(`return window.__landing.painted !== null ? window.__landing : null;`),
      { timeoutMs: 60000, what: 'the overview painted' });
    return { fromKey: t.painted - t.pressed, fromMount: t.painted - t.mounted };
  }

  // Chooses a status in the open list's filter and answers the time from the click to the frame
  // after the first page of the refetched list is shown.
  async function filterToPage(status) {
    await (await session.find('.pane.focused .list-filter')).click();
    await session.waitForElement('.pane.focused .landing-filter-dropdown');
    return session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const view = document.querySelector('.pane.focused .list-view');
        const option = [...view.querySelectorAll('.landing-filter-option')].find((o) => o.textContent === ${JSON.stringify(status)});
        let t0;
        let fetching = false;
        const obs = new MutationObserver(() => {
          const button = view.querySelector('.list-filter');
          if (!button || button.textContent !== ${JSON.stringify(status)} + ' \u25BE') return;
          // The page of the new answer: after the list's own "Loading...".
          if (view.querySelector('.landing-list-loading')) { fetching = true; return; }
          if (!fetching || view.querySelectorAll('.list-row').length !== 20) return;
          obs.disconnect();
          requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        });
        obs.observe(view, { childList: true, subtree: true, characterData: true });
        t0 = performance.now();
        option.click();`,
      args: [],
    });
  }

  it('measures', async () => {
    const fromKey = [];
    const fromMount = [];
    for (let i = 0; i < RUNS; i++) {
      const t = await mountToOverview();
      fromKey.push(t.fromKey);
      fromMount.push(t.fromMount);
      if (i === 0) await session.screenshot(path.join(artifacts, 'landing-bench-overview.png'));
      // Back to one pane for the next run.
      await (await session.find('.pane.focused .landing-input .chat-input-field')).click();
      await session.pressKeys(['w'], [Key.CONTROL]);
      await waitFor(async () => (await session.execute(`return document.querySelectorAll('.pane').length;`)) === 1, { what: 'one pane' });
    }

    await session.execute(`[...document.querySelectorAll('.pane.focused .vtab')].find((e) => e.textContent.startsWith('Problems')).click(); return true;`);
    await waitFor(() => session.execute(`return document.querySelectorAll('.pane.focused .list-row').length === 20;`),
      { timeoutMs: 60000, what: 'the problems list' });
    const filter = [];
    const statuses = ['open', 'resolved', 'investigating'];
    for (let i = 0; i < RUNS; i++) filter.push(await filterToPage(statuses[i % statuses.length]));
    await session.screenshot(path.join(artifacts, 'landing-bench-list.png'));

    const report = [
      'landing view, 5,000 records of each kind:',
      `  new pane's key press to overview painted: ${spread(fromKey)}`,
      `  landing view's first element to overview painted: ${spread(fromMount)}`,
      `  status filter click to list page painted (5,004 problems fetched, filtered, sorted): ${spread(filter)}`,
    ].join('\n');
    console.log(report);
  });
});
