// The timeline of a long conversation while its pane changes size, in the real program over the
// dev agent: right after Ctrl+D no frame shows the pane without a message in view (frames are
// counted in the page, never timed), and a pane at the bottom that gets narrower or shorter by a
// divider drag still shows its newest message.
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
const BACKSPACE = '\uE003';
const MESSAGES = 2000;
const LAST_ANSWER = `Answer ${MESSAGES / 2 - 1}:`;

// `count` messages of a session as the agent broadcasts them: questions and answers in turn.
function broadcasts(sessionId, count) {
  const frames = [];
  for (let i = 0; i < count; i += 1) {
    const k = Math.floor(i / 2);
    const user = i % 2 === 0;
    frames.push({
      type: 'event', request_id: '',
      data: {
        kind: 'new_message', session_id: sessionId, message_id: `resize-${i}`, role: user ? 'user' : 'assistant',
        content: user ? `Question ${k}: how does part ${k} work?`
          : `Answer ${k}: part **${k}** reads the \`config\` first, then\n\n- checks the input\n- writes the result`,
        ...(user ? {} : { agent_id: 'claude-code' }),
      },
    });
  }
  return frames;
}

describe('timeline across pane size changes', () => {
  let home;
  let session;
  let sessionId;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    ({ session } = await startSignedIn(binary, home));
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `timeline_resize-${name}.png`));
  const { count } = pageQueries(() => session);
  const list = () => `document.querySelector('.chat-panel[data-session-id=${JSON.stringify(sessionId)}] .chat-messages')`;
  // How far the conversation's view is from its end, in pixels.
  const offEnd = () => session.execute(`const m = ${list()};
    return m ? m.scrollHeight - m.clientHeight - m.scrollTop : null;`);
  const showsLastAnswer = () => session.execute(`const m = ${list()}; if (!m) return false;
    const box = m.getBoundingClientRect();
    return [...m.querySelectorAll('.chat-msg.agent')].some((e) => {
      const r = e.getBoundingClientRect();
      return e.textContent.includes(${JSON.stringify(LAST_ANSWER)}) && r.bottom > box.top && r.top < box.bottom;
    });`);

  async function atTheEnd(what) {
    try {
      await waitFor(async () => (await offEnd()) <= 2 && (await showsLastAnswer()), { timeoutMs: 5000, what });
    } catch (err) {
      await shot('not-at-the-end');
      throw new Error(`${err.message}: ${await offEnd()} px above the end`);
    }
  }

  async function split(modifiers) {
    const before = await count('.pane');
    await (await session.find('.pane.focused .chat-panel')).click();
    await session.pressKeys(['d'], modifiers);
    await waitFor(async () => (await count('.pane')) === before + 1, { what: 'a new pane' });
  }

  async function dragDivider(dx, dy) {
    const divider = await session.find('#split-root > .pane-divider');
    const steps = [];
    for (let i = 1; i <= 8; i += 1) {
      steps.push({ type: 'pointerMove', origin: 'pointer', x: Math.round(dx / 8), y: Math.round(dy / 8), duration: 16 });
    }
    await session.command('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: divider.ref(), x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }],
      }],
    });
    await session.command('DELETE', '/actions');
    await waitFor(async () => (await session.execute('return Object.keys(window.__telmor_drags || {}).length;')) === 0,
      { what: 'the drag to be taken' });
  }

  it('opens a conversation of 2,000 messages at its end', async () => {
    await (await session.find('.sidebar-chats .session-item')).click();
    sessionId = await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-panel')?.getAttribute('data-session-id');`),
      { what: 'the session in the pane' });
    // A broadcast lands in a session the window holds: typing gives it one.
    const field = await session.find('.pane.focused .chat-input-field');
    await field.click();
    await field.sendKeys('x');
    await field.sendKeys(BACKSPACE);
    const frames = broadcasts(sessionId, MESSAGES);
    for (let at = 0; at < frames.length; at += 500) {
      await control(home, 'POST', '/control/ws/send', { frames: frames.slice(at, at + 500) });
    }
    await waitFor(showsLastAnswer, { timeoutMs: 120000, what: 'the last answer' });
    await atTheEnd('the end of the conversation');
  });

  it('shows messages in every frame after Ctrl+D', async () => {
    // Each frame of the page from here on: whether the conversation's timeline has a message in
    // its view, as the frame is about to be painted. The page's own scrolls due before this frame
    // (a pinned list's end) are done first, as they are before the frame is laid out: this
    // callback may run before theirs.
    await session.execute(`window.__split = { frames: 0, empty: 0, recording: true };
      const shown = () => {
        const m = ${list()};
        if (!m || getComputedStyle(m).visibility !== 'visible') return false;
        const box = m.getBoundingClientRect();
        return [...m.querySelectorAll(':scope > .chat-msg')].some((e) => {
          const r = e.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        });
      };
      const step = () => {
        const split = window.__split;
        if (!split.recording) return;
        split.frames += 1;
        window.__telmorBridge.nodeAt(0, 0);
        if (!shown()) split.empty += 1;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
      return true;`);
    await split([Key.CONTROL]);
    await atTheEnd('the end after the split');
    // Well past the re-measure of the new pane's items.
    const seen = await session.execute('return window.__split.frames;');
    await waitFor(async () => (await session.execute('return window.__split.frames;')) >= seen + 30, { what: '30 more frames' });
    const counted = await session.execute('window.__split.recording = false; return window.__split;');
    await shot('split');
    console.log(`frames after Ctrl+D in a ${MESSAGES}-message conversation: ${counted.frames}, of them without a message in view: ${counted.empty}`);
    assert.ok(counted.frames >= 30, `${counted.frames} frames counted`);
    assert.equal(counted.empty, 0, `${counted.empty} of ${counted.frames} frames without a message in view`);
  });

  // After each case the second pane is closed again, so the next starts from one pane.
  const cases = [
    { name: 'narrower', modifiers: [Key.CONTROL], dx: -250, dy: 0 },
    { name: 'shorter', modifiers: [Key.CONTROL, Key.SHIFT], dx: 0, dy: -150 },
  ];
  for (const c of cases) {
    it(`keeps the newest message in view when the pane gets ${c.name}`, async () => {
      if ((await count('.pane')) === 1) await split(c.modifiers);
      await atTheEnd('the end before the drag');
      const size = () => session.execute(`const m = ${list()}; return [m.clientWidth, m.clientHeight];`);
      const [width, height] = await size();
      await dragDivider(c.dx, c.dy);
      const [w, h] = await size();
      assert.ok(c.dx ? w < width : h < height, `the pane got ${c.name}: ${width}x${height} to ${w}x${h}`);
      await atTheEnd(`the end once ${c.name}`);
      await shot(c.name);
      const close = await session.execute(`return [...document.querySelectorAll('.pane')]
        .find((p) => !p.contains(${list()})).querySelector('.pane-close-btn');`);
      await close.click();
      await waitFor(async () => (await count('.pane')) === 1, { what: 'one pane again' });
    });
  }
});
