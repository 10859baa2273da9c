// The landing view in a short pane, in the real program over the dev agent, with the real pointer
// and keys: split downwards (Ctrl+Shift+D) at the window's default size and at its minimum, and
// with the divider dragged to make one half as short as it goes. In each pane the composer
// never lies over the overview's counters, and both the counters and the composer's field can be
// brought into view inside the pane and pointed at. Each case leaves a screenshot.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { waitFor } from '../lib/webdriver.mjs';
import { XInput } from '../lib/xinput.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';
import { pageQueries } from '../lib/dom.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

// Per landing pane: its box, and for each counter and the composer's field, once scrolled into
// view as a user would scroll to it: its box, the composer's box at that moment, and whether
// the point at its centre is the element itself (nothing covers it there).
const MEASURE = `const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
return [...document.querySelectorAll('.pane')].map((pane) => {
  const composer = pane.querySelector('.landing-input-area');
  const seen = (e, name) => {
    e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = box(e);
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return { ...r, name, composer: box(composer), reachable: hit !== null && e.contains(hit) };
  };
  return {
    pane: box(pane),
    stats: [...pane.querySelectorAll('.stat')].map((s) => seen(s, s.querySelector('.stat-label').textContent)),
    field: seen(pane.querySelector('.landing-input-area .chat-input-field'), 'the composer field'),
  };
});`;

const overlaps = (a, b) => a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;

describe('landing view in a short pane', () => {
  let home;
  let session;
  let x;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome();
    ({ session } = await startSignedIn(binary, home));
    x = await XInput.attach(session);
  });
  after(() => endProgram(session, home));

  const { count } = pageQueries(() => session);

  async function check(name) {
    await waitFor(() => session.execute('return document.getAnimations().length === 0;'), { what: 'the slides to end' });
    const panes = await session.execute(MEASURE);
    await session.screenshot(path.join(artifacts, `landing_short_pane-${name}.png`));
    assert.equal(panes.length, 2);
    for (const { pane, stats, field } of panes) {
      const tall = `a ${Math.round(pane.bottom - pane.top)} px pane`;
      assert.equal(stats.length, 3);
      for (const stat of stats) {
        assert.ok(!overlaps(stat, stat.composer),
          `in ${tall} the composer (${stat.composer.top}-${stat.composer.bottom}) covers "${stat.name}" (${stat.top}-${stat.bottom})`);
        assert.ok(stat.reachable, `"${stat.name}" can be pointed at in ${tall}`);
      }
      assert.ok(field.top >= pane.top - 0.5 && field.bottom <= pane.bottom + 0.5,
        `in ${tall} (${pane.top}-${pane.bottom}) the composer's field (${field.top}-${field.bottom}) is inside it`);
      assert.ok(field.reachable, `the composer's field can be pointed at in ${tall}`);
    }
  }

  it('splits downwards with Ctrl+Shift+D', async () => {
    await session.waitForElement('.pane.focused .landing-layout');
    await waitFor(async () => (await count('.pane.focused .stat')) === 3, { timeoutMs: 20000, what: 'the counters' });
    await x.click('.pane.focused .landing-input-area .chat-input-field');
    await x.key('ctrl+shift+d');
    await waitFor(async () => (await count('.pane .landing-layout')) === 2, { what: 'two landing panes' });
    await waitFor(async () => (await count('.pane .stat')) === 6, { timeoutMs: 20000, what: 'the counters of both' });
    const [top, bottom] = await session.execute(`return [...document.querySelectorAll('.pane')]
      .map((p) => p.getBoundingClientRect()).map((r) => [r.top, r.bottom]);`);
    assert.ok(top[1] <= bottom[0], `one pane above the other: ${top} ${bottom}`);
  });

  for (const [width, height] of [[1400, 900], [1000, 650]]) {
    it(`keeps each half's composer clear of the counters in a ${width}x${height} window`, async () => {
      await x.resize(width, height);
      await check(`${width}x${height}`);
    });
  }

  for (const [which, dy] of [['lower', 600], ['upper', -600]]) {
    it(`keeps the ${which} pane usable when the divider makes it as short as it goes`, async () => {
      const heights = () => session.execute(`return [...document.querySelectorAll('.pane')]
        .map((p) => Math.round(p.getBoundingClientRect().height));`);
      const before = await heights();
      await x.drag('#split-root > .pane-divider', 0, dy);
      await waitFor(async () => {
        const now = await heights();
        return (which === 'lower' ? now[1] : now[0]) < (which === 'lower' ? before[1] : before[0]) / 2;
      }, { what: `the ${which} pane shorter` });
      await check(`shortest-${which}`);
    });
  }
});
