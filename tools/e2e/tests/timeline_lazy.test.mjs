// A long answer in the timeline (the timeline demo over the dev agent): past its first blocks,
// its converted Markdown is laid out only near the view, also after a width change (counted in
// the page, never timed); the gaps between its blocks are those of a short answer; and scrolling
// up through it, what the user reads never jumps as parts above the view are laid out at heights
// that differ from their estimates; and the timeline follows those changes, so the space that
// stands for the answer once it leaves the window is its real height.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { scrollUntilAnchored } from '../lib/dom.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const BLOCKS = 700;

// Short blocks of a few kinds in a fixed order, so that group boundaries (every 32 blocks) fall
// between each kind of pair: one-line paragraphs are much taller than their estimate.
function markdown() {
  const blocks = [];
  for (let i = 0; i < BLOCKS; i += 1) {
    if (i % 5 === 0) blocks.push(`## Heading ${i}`);
    else if (i % 7 === 0) blocks.push(`- item ${i}\n- another item ${i}`);
    else if (i % 11 === 0) blocks.push(`\`\`\`\ncode ${i}\n\`\`\``);
    else blocks.push(`Line ${i} of the long answer.`);
  }
  return `${blocks.join('\n\n')}\n`;
}


const answer = `[...document.querySelectorAll('.chat-msg.agent')].at(-1)`;
// Whether a group's content is laid out (a box laid out only near the view is skipped out of it).
const laidOut = `(g) => g.querySelector('.md-block > *').checkVisibility({ contentVisibilityAuto: true })`;

describe('a long answer in the timeline', () => {
  let home;
  let session;
  before(async () => {
    home = await freshHome({ control: true });
    session = await startSession(binary, { env: home.env });
    await waitFor(() => session.execute(`return document.querySelector('#demo-state[data-connected="true"]') !== null;`),
      { timeoutMs: 30000, what: 'the engine connected to the dev agent' });
    await session.command('POST', '/timeouts', { script: 120000 });
    await control(home, 'POST', '/control/ws/turns', { frames: [], end: 'none', store: false });
    const input = await session.find('#demo-input');
    await input.sendKeys('a long answer');
    await session.pressKeys(['\uE007']);
    const rid = await waitFor(async () => {
      const { frames: got } = await control(home, 'GET', '/control/frames');
      const sent = got.map((f) => JSON.parse(f.text)).filter((f) => f.action === 'chat.send');
      return sent.length ? sent.at(-1).request_id : null;
    }, { what: 'the turn' });
    const text = markdown();
    const frame = (data) => control(home, 'POST', '/control/ws/send', { frames: [{ request_id: rid, ...data }] });
    for (let at = 0; at < text.length; at += 4000) await frame({ type: 'chunk', data: { text: text.slice(at, at + 4000) } });
    await frame({ type: 'done', data: { message_id: 'done-long', cancelled: false } });
    await waitFor(() => session.execute(`const last = ${answer};
      return last !== undefined && last.querySelector('.md-pending') === null && last.textContent.includes('Line ${BLOCKS - 1} of');`),
    { timeoutMs: 30000, what: 'the long answer converted whole' });
    await session.frames();
  });
  after(() => endProgram(session, home));

  // The answer's groups laid out only near the view: how many there are, and which are laid out
  // though far from the view or skipped though in it.
  const groups = () => session.execute(`const list = document.querySelector('.chat-messages');
    const view = list.getBoundingClientRect();
    const all = [...${answer}.querySelectorAll('.md-group.md-lazy')];
    const laid = all.filter(${laidOut});
    const far = laid.filter((g) => { const r = g.getBoundingClientRect(); return r.bottom < view.top - 2 * view.height || r.top > view.bottom + 2 * view.height; });
    const skipped = all.filter((g) => { const r = g.getBoundingClientRect(); return r.bottom > view.top && r.top < view.bottom; }).filter((g) => !laid.includes(g));
    return { all: all.length, laid: laid.length, far: far.length, skipped: skipped.length };`);

  it('lays out its converted blocks only near the view, also after a width change', async () => {
    await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = m.scrollHeight; return true;`);
    await session.frames();
    const atEnd = await groups();
    assert.equal(atEnd.all, Math.ceil((BLOCKS - 128) / 32));
    assert.ok(atEnd.laid >= 1 && atEnd.laid <= 4, `${atEnd.laid} of ${atEnd.all} groups laid out at the end`);
    assert.equal(atEnd.far, 0);
    assert.equal(atEnd.skipped, 0);

    // Scrolled into the middle, then narrower: the groups in view are laid out at the new
    // width, and still none far from it.
    await session.execute(`const list = document.querySelector('.chat-messages');
      ${answer}.querySelectorAll('.md-group.md-lazy')[8].scrollIntoView(); return true;`);
    await session.frames();
    const before = await groups();
    await session.execute(`document.getElementById('timeline-demo').style.width = '55%'; return true;`);
    await session.frames();
    await session.frames();
    const narrow = await groups();
    await session.execute(`document.getElementById('timeline-demo').style.width = ''; return true;`);
    await session.frames();
    for (const [name, seen] of [['in the middle', before], ['narrower', narrow]]) {
      assert.ok(seen.laid >= 1 && seen.laid <= 6, `${name}: ${seen.laid} of ${seen.all} groups laid out`);
      assert.equal(seen.far, 0, name);
      assert.equal(seen.skipped, 0, name);
    }
  });

  it('keeps what the user reads in place while scrolling up through it', async () => {
    // From the end upwards, as a user scrolls: parts are laid out as they come into the view,
    // at heights that differ from their estimates (first: later, they keep their real heights).
    await scrollUntilAnchored(session, 'm.scrollHeight - m.clientHeight - 300');
    const scrolled = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const list = document.querySelector('.chat-messages');
        const groups = [...${answer}.querySelectorAll('.md-group.md-lazy')];
        const heights = () => groups.map((g) => g.getBoundingClientRect().height);
        const first = heights();
        // The first block shown whole at the top of the view, and its offset from it (a part
        // not laid out shows nothing).
        const blocks = [...${answer}.querySelectorAll('.md-block > *')];
        const reading = () => {
          const box = list.getBoundingClientRect();
          for (const el of blocks) {
            if (!el.checkVisibility({ contentVisibilityAuto: true })) continue;
            const y = el.getBoundingClientRect().top - box.top;
            if (y >= 0 && y < box.height) return { el, y };
          }
          return null;
        };
        // A step up by 250 px moves what the user reads down by as much, and by no more.
        const jumps = [];
        let steps = 0;
        const step = () => {
          if (list.scrollTop === 0 || steps === 400) {
            const last = heights();
            done({ jumps, steps, changed: first.filter((h, i) => Math.abs(last[i] - h) > 20).length, groups: groups.length });
            return;
          }
          steps += 1;
          const was = reading();
          const from = list.scrollTop;
          list.scrollTop -= 250;
          const by = from - list.scrollTop;
          requestAnimationFrame(() => requestAnimationFrame(() => {
            if (was !== null && was.el.isConnected) {
              const now = was.el.getBoundingClientRect().top - list.getBoundingClientRect().top;
              if (Math.abs(now - was.y - by) > 1) jumps.push({ step: steps, was: was.y, scrolled: by, now });
            }
            step();
          }));
        };
        requestAnimationFrame(step);`, args: [] });
    assert.ok(scrolled.steps < 400, 'the top reached');
    assert.ok(scrolled.changed >= scrolled.groups / 2, `${scrolled.changed} of ${scrolled.groups} groups laid out at another height than they had`);
    assert.deepEqual(scrolled.jumps, []);
  });
  it('keeps the gaps between its blocks, across groups as within them', async () => {
    // Through the whole answer a view at a time, the gap between each two blocks laid out, by
    // their kinds, and whether a group's edge lies between them.
    const gaps = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const list = document.querySelector('.chat-messages');
        const body = ${answer}.querySelector('.markdown-body');
        const seen = {};
        const step = () => {
          const shown = [...body.querySelectorAll(':scope .md-block > *')];
          for (let i = 1; i < shown.length; i += 1) {
            const a = shown[i - 1];
            const b = shown[i];
            if (!a.checkVisibility({ contentVisibilityAuto: true }) || !b.checkVisibility({ contentVisibilityAuto: true })) continue;
            const gap = Math.round((b.getBoundingClientRect().top - a.getBoundingClientRect().bottom) * 2) / 2;
            const across = a.closest('.md-group:not(:has(.md-group))') !== b.closest('.md-group:not(:has(.md-group))');
            const key = a.tagName + '>' + b.tagName;
            seen[key] ??= { gaps: [], across: 0 };
            if (!seen[key].gaps.includes(gap)) seen[key].gaps.push(gap);
            if (across) seen[key].across += 1;
          }
          if (list.scrollTop === 0) { done(seen); return; }
          list.scrollTop -= list.clientHeight;
          requestAnimationFrame(() => requestAnimationFrame(step));
        };
        list.scrollTop = list.scrollHeight;
        requestAnimationFrame(() => requestAnimationFrame(step));`, args: [] });
    for (const pair of ['P>H2', 'H2>P', 'P>P', 'UL>P']) {
      assert.ok(gaps[pair], `${pair} seen: ${JSON.stringify(gaps)}`);
      assert.ok(gaps[pair].across > 0, `${pair} across a group's edge: ${JSON.stringify(gaps)}`);
    }
    for (const [pair, { gaps: all }] of Object.entries(gaps)) {
      assert.equal(all.length, 1, `${pair}: gaps ${all.join(', ')}`);
    }
  });

  it('gives the timeline the height the answer has once laid out, for the space that stands for it', async () => {
    // By now every part of the answer was laid out once (the test before went through all of
    // it), so its height in the page is its real one; the timeline measured it again as its
    // parts changed size, never from a change of the message.
    await session.frames();
    const shown = await session.execute(`const list = document.querySelector('.chat-messages');
      const items = [...list.children].filter((c) => !c.hasAttribute('data-anchor-skip'));
      return { items: items.length, height: items.slice(0, 2).reduce((sum, i) => sum + i.getBoundingClientRect().height, 0) };`);
    assert.equal(shown.items, 2, 'the question and the long answer');
    // A question and a long answer after it: the window at the end no longer holds the first two.
    // Paced, so the question is in the page while the answer is still short.
    await control(home, 'POST', '/control/ws/turns', { chunks: 150, chunk_text: 'More text after it.\n\n', delay_ms: 20, store: false });
    const input = await session.find('#demo-input');
    await input.sendKeys('after it');
    await session.pressKeys(['\uE007']);
    // The question's height, taken while the answer is still short: the window holds it then.
    const question = await waitFor(() => session.execute(`const list = document.querySelector('.chat-messages'); list.scrollTop = list.scrollHeight;
      const q = list.querySelector('[data-row="2"]'); return q ? q.getBoundingClientRect().height : null;`), { what: 'the question in the page' });
    await waitFor(() => session.execute(`const list = document.querySelector('.chat-messages'); list.scrollTop = list.scrollHeight;
      return ${answer}.textContent.split('More text after it.').length - 1 === 150;`), { timeoutMs: 30000, what: 'the answer after the long one' });
    const above = await waitFor(async () => {
      await session.frames();
      return session.execute(`const list = document.querySelector('.chat-messages'); list.scrollTop = list.scrollHeight;
        const first = [...list.children].find((c) => c.hasAttribute('data-row'));
        const row = Number(first.getAttribute('data-row'));
        return row >= 2 ? { row, height: list.firstElementChild.getBoundingClientRect().height } : null;`);
    }, { what: 'the long answer out of the window' });
    assert.ok(above.row <= 3, JSON.stringify(above));
    const expected = shown.height + (above.row === 3 ? question : 0);
    assert.ok(Math.abs(above.height - expected) <= 1, `the space above the window ${above.height} px, the items it stands for ${expected} px`);
  });
});
