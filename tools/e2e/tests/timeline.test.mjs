// The message timeline in the real window, over the chat engine and the dev agent: a streamed
// answer with tool cards appears live, cards toggle, copy is exact, the view follows the end, a
// session of 5,000 messages scrolls to its first message; then the figures of the benchmarks.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { scrollUntilAnchored } from '../lib/dom.mjs';
import { processesUnder } from '../lib/processes.mjs';
import { XInput } from '../lib/xinput.mjs';
import { clipboardAfter, markClipboard } from '../lib/clipboard.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const SESSION = 'timeline-demo';

function rssKb(pid) {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
  return m ? Number(m[1]) : 0;
}


const atBottom = (session) => session.execute(`const m = document.querySelector('.chat-messages');
  return m.scrollTop + m.clientHeight >= m.scrollHeight - 2;`);

describe('message timeline', () => {
  let home;
  let session;
  let x; // the real pointer and keys
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    session = await startSession(binary, { env: home.env });
    await waitFor(() => session.execute(`return document.querySelector('#demo-state[data-connected="true"]') !== null;`),
      { timeoutMs: 30000, what: 'the engine connected to the dev agent' });
    x = await XInput.attach(session);
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `timeline-${name}.png`));

  // Starts a turn that waits for the test's frames; answers its request id.
  async function startTurn(text) {
    // The agent sends nothing of its own: every frame of the turn comes from the test.
    await control(home, 'POST', '/control/ws/turns', { frames: [], end: 'none', store: false });
    const input = await session.find('#demo-input');
    await input.sendKeys(text);
    await session.pressKeys(['\uE007']);
    return waitFor(async () => {
      const { frames: got } = await control(home, 'GET', '/control/frames');
      const sent = got.map((f) => JSON.parse(f.text)).filter((f) => f.action === 'chat.send' && f.params?.message === text);
      return sent.length ? sent.at(-1).request_id : null;
    }, { what: 'the turn' });
  }
  const send = (frames) => control(home, 'POST', '/control/ws/send', { frames });
  const chunk = (rid, text) => ({ type: 'chunk', request_id: rid, data: { text } });
  const toolStart = (rid, tool, input) => ({ type: 'event', request_id: rid, data: { kind: 'tool_call_start', tool_name: tool, input } });
  const toolEnd = (rid, tool, ms, result) => ({ type: 'event', request_id: rid, data: { kind: 'tool_call_end', tool_name: tool, duration_ms: ms, success: true, result } });
  async function endTurn(rid) {
    await send([{ type: 'done', request_id: rid, data: { message_id: `done-${rid}`, cancelled: false } }]);
  }

  it('shows a streamed answer with two tool cards live, and runs nothing from hostile HTML', async () => {
    await session.execute('window.__ran = 0; window.__start = location.href;');
    const rid = await startTurn('Look at the project');
    await waitFor(() => session.execute(`return document.querySelector('.chat-msg.user .msg-text')?.textContent ?? null;`), { what: 'the user message' });
    await send([chunk(rid, 'Reading the **README** first.\n\n')]);
    await waitFor(() => session.execute(`return [...document.querySelectorAll('.chat-msg.agent strong')].some((e) => e.textContent === 'README');`), { what: 'the first chunk' });
    await send([toolStart(rid, 'read_file', { path: 'README.md' })]);
    await waitFor(() => session.execute(`return document.querySelector('.tool-call.running .tool-call-desc')?.textContent ?? null;`), { what: 'a running card' });
    await send([toolEnd(rid, 'read_file', 1234, '# Demo\nline two'), chunk(rid, 'Now the status.\n\n'),
      toolStart(rid, 'shell', { command: 'git status --short' }), toolEnd(rid, 'shell', 87, ' M README.md')]);
    const cards = await waitFor(async () => {
      const c = await session.execute(`return [...document.querySelectorAll('.tool-call')].map((e) => [e.className, e.querySelector('.tool-call-desc').textContent, e.querySelector('.tool-call-dur')?.textContent ?? '']);`);
      return c.length === 2 && c.every(([cls]) => cls.includes('success')) ? c : null;
    }, { what: 'two finished cards' });
    assert.deepEqual(cards.map(([, desc, dur]) => [desc, dur]), [['Read README.md', '1.2s'], ['Shell git status --short', '87ms']]);

    const hostile = 'Hostile: <script>window.__ran++</script><img src="x" onerror="window.__ran++">' +
      '<iframe src="javascript:parent.__ran++"></iframe> [js](javascript:window.__ran++) <a id="away" href="https://example.com/">away</a>\n';
    await send([chunk(rid, hostile)]);
    const away = `.markdown-body a[href="https://example.com/"]`;
    await waitFor(() => session.execute(`return document.querySelector('${away}') !== null;`), { what: 'the hostile text' });
    // The link stays a link, but names from outside never reach the page.
    assert.equal(await session.execute(`return document.querySelector('#away');`), null);
    await session.frames();
    await (await session.find(away)).click();
    await session.execute(`for (const a of document.querySelectorAll('.markdown-body a')) a.click();`);
    await session.frames();
    assert.equal(await session.execute('return window.__ran;'), 0);
    assert.equal(await session.execute('return location.href === window.__start;'), true);
    await shot('streamed-answer');
    await endTurn(rid);
    await waitFor(() => session.execute(`return document.querySelector('.chat-live-status') === null;`), { what: 'the turn to end' });
  });

  it('opens and closes a card on click', async () => {
    const open = () => session.execute(`const c = [...document.querySelectorAll('.tool-call')].at(-1); return [c.classList.contains('open'), getComputedStyle(c.querySelector('.tool-call-body')).display];`);
    const before = await open();
    const header = await session.execute(`return [...document.querySelectorAll('.tool-call')].at(-1).querySelector('.tool-call-header');`);
    await x.click(header);
    await waitFor(async () => ((await open())[0] !== before[0] ? true : null), { what: 'the card to toggle' });
    const toggled = await open();
    assert.notEqual(toggled[1] === 'none', before[1] === 'none');
    await shot('card-toggled');
    await session.execute(`[...document.querySelectorAll('.tool-call')].at(-1).click();`);
    await waitFor(async () => ((await open())[0] === before[0] ? true : null), { what: 'the card to toggle back' });
  });

  it('copies the exact text of a message', async () => {
    const tricky = 'Copy me: `tick` ${HOME} \\back\\slash "dq" \'sq\'\nsecond line\u2028after separator';
    const rid = await startTurn('copy test');
    await send([chunk(rid, tricky)]);
    await endTurn(rid);
    await waitFor(() => session.execute(`return [...document.querySelectorAll('.chat-msg.agent')].some((m) => m.textContent.includes('after separator'));`), { what: 'the tricky text' });
    await session.execute(`const m = [...document.querySelectorAll('.chat-msg.agent')].at(-1); m.querySelector('.msg-copy-btn').click();`);
    const pasted = await waitFor(async () => {
      const text = await session.command('POST', '/execute/async', {
        script: `const done = arguments[0];
          navigator.clipboard.readText().then(done, () => {
            const t = document.createElement('textarea'); document.body.appendChild(t); t.focus();
            document.execCommand('paste'); const v = t.value; t.remove(); done(v);
          });`, args: [] });
      return text && text.includes('after separator') ? text : null;
    }, { what: 'the clipboard' });
    assert.equal(pasted, tricky);
  });

  it('stays at the bottom while streaming and stays put when scrolled up', async () => {
    const rid = await startTurn('stream a lot');
    for (let i = 0; i < 40; i++) {
      await send([chunk(rid, `line ${i} of a long answer\n\n`)]);
      await waitFor(() => session.execute(`return [...document.querySelectorAll('.chat-msg.agent')].some((m) => m.textContent.includes('line ${i} of'));`), { what: `chunk ${i}` });
      await waitFor(async () => ((await atBottom(session)) ? true : null), { what: `the bottom after chunk ${i}` });
    }
    await shot('following-the-end');
    await session.execute(`document.querySelector('.chat-messages').scrollTop = 0;`);
    await waitFor(() => session.execute(`return document.querySelector('#demo-state').dataset.atBottom === 'false';`), { what: 'at_bottom to drop' });
    for (let i = 40; i < 50; i++) await send([chunk(rid, `line ${i} of a long answer\n\n`)]);
    await send([{ type: 'event', request_id: '', data: { kind: 'new_message', session_id: SESSION, message_id: 'bc-1', role: 'user', content: 'from elsewhere' } }]);
    await waitFor(() => session.execute(`return document.querySelector('#demo-state').dataset.newBelow === 'true';`), { what: 'the new-content state' });
    await session.frames();
    assert.equal(await session.execute(`return document.querySelector('.chat-messages').scrollTop;`), 0);
    await shot('scrolled-up-new-below');
    await endTurn(rid);
  });

  it('scrolls a session of 5,000 messages to its first message, and keeps a toggled card', async () => {
    const started = await session.execute(`window.__t0 = performance.now(); document.querySelector('#demo-fill').click(); return true;`);
    assert.ok(started);
    // The previous test left the view scrolled up: go to the end as a user would.
    await waitFor(async () => {
      await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = m.scrollHeight; return true;`);
      await session.frames();
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 4999'));`)) || null;
    }, { timeoutMs: 30000, what: 'the last message' });
    await shot('5000-at-end');
    const count = await session.execute(`return document.querySelectorAll('.chat-messages > *').length;`);
    assert.ok(count < 300, `${count} children in the page`);
    async function scrollTop(top) {
      await session.execute(`document.querySelector('.chat-messages').scrollTop = ${top};`);
      await session.frames();
    }
    // Up to the top, as a user would drag the scrollbar there; the window follows each move.
    await waitFor(async () => {
      await scrollTop(0);
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg.user')].some((m) => m.textContent.includes('Question 0:'));`)) || null;
    }, { timeoutMs: 20000, what: 'the first message' });
    await shot('first-message');
    const firstCard = `[...document.querySelectorAll('.tool-call')][0]`;
    const wasOpen = await session.execute(`return ${firstCard}.classList.contains('open');`);
    await session.execute(`${firstCard}.click();`);
    await waitFor(async () => ((await session.execute(`return ${firstCard}.classList.contains('open');`)) !== wasOpen ? true : null), { what: 'the toggle' });
    const desc = await session.execute(`return ${firstCard}.querySelector('.tool-call-desc').textContent;`);
    await waitFor(async () => {
      await scrollTop(1e9);
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 4999'));`)) || null;
    }, { timeoutMs: 20000, what: 'the end again' });
    await waitFor(async () => {
      await scrollTop(0);
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg.user')].some((m) => m.textContent.includes('Question 0:'));`)) || null;
    }, { timeoutMs: 20000, what: 'the top again' });
    assert.equal(await session.execute(`return ${firstCard}.querySelector('.tool-call-desc').textContent;`), desc);
    assert.equal(await session.execute(`return ${firstCard}.classList.contains('open');`), !wasOpen);
  });

  // The page holds only the messages near the view: a copy must still give every selected one.
  it('copies all 5,000 messages with select all, and a selection from the first to the last', async () => {
    const questions = (text) => [...text.matchAll(/Question (\d+):/g)].map((m) => Number(m[1]));
    const everyQuestion = (from) => Array.from({ length: (4998 - from) / 2 + 1 }, (_, i) => from + i * 2);
    // The first message's text, scrolled to.
    const firstMessage = async () => {
      await waitFor(async () => {
        await session.execute(`document.querySelector('.chat-messages').scrollTop = 0;`);
        await session.frames();
        return (await session.execute(`return [...document.querySelectorAll('.chat-msg.user')].some((m) => m.textContent.includes('Question 0:'));`)) || null;
      }, { timeoutMs: 20000, what: 'the first message' });
      return session.execute(`return [...document.querySelectorAll('.chat-msg.user .msg-text')].find((m) => m.textContent.includes('Question 0:'));`);
    };
    let first = await firstMessage();
    await x.click(first, { at: [0.5, 0.5] });
    await x.key('ctrl+a');
    let mark = await markClipboard(session);
    await x.key('ctrl+c');
    const all = await clipboardAfter(session, mark);
    assert.deepEqual(questions(all), everyQuestion(0));
    for (const part of ['Answer 1. It walks', 'That is all for message 2501.', 'Answer 4999. It walks']) {
      assert.ok(all.includes(part), `"${part}" copied`);
    }

    // From inside the first message to inside the last: the press, the end, a press with Shift.
    // The page's text of the item from (or up to) the selection's end there.
    const around = (el, end, fromEnd) => waitFor(() => session.execute(`const s = getSelection();
      const item = arguments[0].closest('[data-row]');
      if (s.rangeCount === 0 || !item.contains(s.${end}Node)) return null;
      const r = document.createRange(); r.selectNodeContents(item);
      r.${fromEnd ? 'setStart' : 'setEnd'}(s.${end}Node, s.${end}Offset);
      return r.toString();`, el), { what: `the selection's ${end} in the item` });
    // A press inside the selection only ends it: first a press outside the list.
    await x.click('#demo-input');
    first = await firstMessage();
    await x.click(first, { at: [0.5, 0.5] });
    const firstTail = await around(first, 'anchor', true);
    await waitFor(async () => {
      await session.execute(`document.querySelector('.chat-messages').scrollTop = 1e9;`);
      await session.frames();
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 4999'));`)) || null;
    }, { timeoutMs: 20000, what: 'the last message' });
    await shot('copy-range-end');
    const last = await session.execute(`return [...document.querySelectorAll('.chat-msg.agent')].at(-1).querySelector('.md-block p');`);
    await x.click(last, { at: [0.1, 0.5], holding: 'shift' });
    const lastHead = await around(last, 'focus', false);
    mark = await markClipboard(session);
    await x.key('ctrl+c');
    const range = await clipboardAfter(session, mark);
    const got = questions(range);
    // The press fell inside "Question 0: ...", before or after its number.
    assert.deepEqual(got, everyQuestion(got[0] === 0 ? 0 : 2));
    assert.ok(range.includes('That is all for message 4997.'));
    assert.ok(range.startsWith(`${firstTail}\n\n`), range.slice(0, 80));
    assert.ok(range.endsWith(`\n\n${lastHead}`), range.slice(-80));
  });

  it('keeps what the user reads in place while items above it change height', async () => {
    await session.command('POST', '/timeouts', { script: 120000 });
    // From the middle of the 5,000 messages upwards, as a user scrolls: every few steps the
    // window brings items into the page above the view, whose real heights differ from the
    // estimates their spacer held.
    await scrollUntilAnchored(session, 'm.scrollHeight / 2');
    const scrolled = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const list = document.querySelector('.chat-messages');
        const items = () => [...list.children].filter((c) => !c.hasAttribute('data-anchor-skip'));
        // The first item wholly in view, and its offset from the top of the view.
        const reading = () => {
          const top = list.getBoundingClientRect().top;
          for (const c of items()) {
            const y = c.getBoundingClientRect().top - top;
            if (y >= 0) return { item: c, y };
          }
          return null;
        };
        const jumps = [];
        let windows = 0;
        let frame = 0;
        let last = reading();
        let first = items()[0];
        const step = () => {
          frame += 1;
          // The reading is taken after this script's own scrolling, so between two frames only
          // the page's batches ran: what the user reads must be where it was.
          if (last !== null && last.item.isConnected) {
            const now = last.item.getBoundingClientRect().top - list.getBoundingClientRect().top;
            if (Math.abs(now - last.y) > 1) jumps.push({ frame, was: last.y, now });
          }
          if (items()[0] !== first) {
            windows += 1;
            first = items()[0];
          }
          if (frame === 400) {
            done({ jumps, windows, scrollTop: list.scrollTop });
            return;
          }
          if (frame % 8 === 0) list.scrollTop -= 350;
          last = reading();
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);`, args: [] });
    assert.ok(scrolled.windows >= 5, `the window moved ${scrolled.windows} times`);
    assert.ok(scrolled.scrollTop > 0);
    assert.deepEqual(scrolled.jumps, []);

    // A card above the view opens: what is in view stays.
    const toggled = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const list = document.querySelector('.chat-messages');
        const top = list.getBoundingClientRect().top;
        const card = [...list.querySelectorAll(':scope > .tool-call')].filter((c) => c.getBoundingClientRect().bottom < top).at(-1);
        if (!card) { done(null); return; }
        const inView = [...list.children].find((c) => !c.hasAttribute('data-anchor-skip') && c.getBoundingClientRect().top >= top);
        const y = inView.getBoundingClientRect().top - top;
        const scrollTop = list.scrollTop;
        const wasOpen = card.classList.contains('open');
        const height = card.getBoundingClientRect().height;
        card.click();
        const check = () => {
          if (card.classList.contains('open') === wasOpen) { requestAnimationFrame(check); return; }
          requestAnimationFrame(() => requestAnimationFrame(() => done({
            grew: card.getBoundingClientRect().height - height,
            moved: inView.getBoundingClientRect().top - list.getBoundingClientRect().top - y,
            scrolled: list.scrollTop - scrollTop,
          })));
        };
        requestAnimationFrame(check);`, args: [] });
    assert.ok(toggled, 'a card above the view');
    assert.notEqual(Math.round(toggled.grew), 0);
    assert.ok(Math.abs(toggled.moved) <= 1, `the view moved ${toggled.moved} px`);
    // The list scrolls by all that changed above the view: the card, and whatever the same
    // render changed in the window (heights measured since the last render, items brought in).
    assert.ok(Math.abs(toggled.scrolled) >= 1, JSON.stringify(toggled));
  });

  it('shows a finished answer past the converted size in pieces laid out near the view, each as tall out of view as in it', async () => {
    await session.command('POST', '/timeouts', { script: 120000 });
    const rid = await startTurn('a long tail');
    // Past the converted size the text is shown as it is: short lines, and one far wider than
    // the view, which must scroll sideways rather than wrap or be cut off.
    const lines = [];
    for (let i = 0; lines.join('').length < 480 * 1024; i++) {
      lines.push(i === 9000 ? `wide line ${'w'.repeat(3000)}\n` : `tail line ${i} of the answer\n`);
    }
    const text = lines.join('');
    for (let at = 0; at < text.length; at += 60000) await send([chunk(rid, text.slice(at, at + 60000))]);
    await endTurn(rid);
    // The test before left the view in the middle of the session: to its end, as a user scrolls.
    await waitFor(async () => {
      await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = m.scrollHeight; return true;`);
      await session.frames();
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg.agent')].at(-1)?.textContent.includes('tail line 0 ') ?? false;`)) || null;
    }, { timeoutMs: 30000, what: 'the long answer shown' });
    const pieces = `[...document.querySelectorAll('.chat-msg.agent')].at(-1).querySelectorAll('.md-rest > .md-rest-piece')`;
    await waitFor(() => session.execute(`const last = [...document.querySelectorAll('.chat-msg.agent')].at(-1);
      return last.querySelector('.md-pending') === null && last.querySelector('.md-rest') !== null;`), { what: 'the answer converted whole' });
    const shown = await session.execute(`const all = [...${pieces}];
      return { texts: all.map((p) => p.textContent), answer: [...document.querySelectorAll('.chat-msg.agent')].at(-1).textContent };`);
    assert.ok(shown.texts.length > 5, `${shown.texts.length} pieces`);
    shown.texts.forEach((t, i) => {
      assert.ok(t.length <= 64 * 1024, `piece ${i}: ${t.length} characters`);
      if (i + 1 < shown.texts.length) assert.ok(t.endsWith('\n'), `piece ${i} ends at a line break`);
    });
    assert.ok(text.endsWith(shown.texts.join('')));
    // Nothing lost or shown twice.
    assert.equal(shown.answer.split('tail line ').length - 1, lines.length - 1);

    // Each piece, out of view and then scrolled into it: the height of its lines either way.
    const heights = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const all = [...${pieces}];
        const pre = all[0].parentElement;
        const lineHeight = parseFloat(getComputedStyle(pre).lineHeight);
        const out = all.map((p) => p.getBoundingClientRect().height);
        const lines = all.map((p) => p.textContent.split('\\n').length - (p.textContent.endsWith('\\n') ? 1 : 0));
        const seen = [];
        let wide = 0;
        let i = 0;
        const next = () => {
          if (i === all.length) { done({ out, seen, lines, lineHeight, wide }); return; }
          all[i].scrollIntoView();
          requestAnimationFrame(() => requestAnimationFrame(() => {
            seen.push(all[i].getBoundingClientRect().height);
            wide = Math.max(wide, pre.scrollWidth - pre.clientWidth);
            i += 1;
            next();
          }));
        };
        next();`, args: [] });
    assert.ok(heights.lineHeight > 10);
    assert.deepEqual(heights.seen, heights.out);
    assert.deepEqual(heights.out, heights.lines.map((n) => n * heights.lineHeight));
    assert.ok(heights.wide > 1000, `the wide line scrolls sideways by ${heights.wide} px`);
  });
});
