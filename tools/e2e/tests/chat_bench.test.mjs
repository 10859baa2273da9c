// Figures of the chat page in the real window, printed for the notes (times are never asserted):
// key-to-echo in one pane's composer while another pane streams 30 chunks per second into a
// session of 5,000 messages (against the same typing with nothing streaming), frame times while a
// divider is dragged for 2 seconds, and resident memory of the program and its web process with
// four panes open on sessions of 2,000 messages each. What is asserted is that each step really
// happened: every key echoed, every chunk shown, the split resized, four sessions on screen.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { Key, startSession, waitFor } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { signIn } from '../lib/signed_in.mjs';
import { pageQueries } from '../lib/dom.mjs';
import { processesUnder } from '../lib/processes.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const BACKSPACE = '\uE003';

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const f = (x) => x.toFixed(1);
const spread = (name, values) =>
  `${name} (${values.length}): p50 ${f(quantile(values, 0.5))} ms, p95 ${f(quantile(values, 0.95))} ms, max ${f(Math.max(...values))} ms`;

function residentMb(root) {
  const rss = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)?.[1] ?? 0) / 1024;
  const { client, web } = processesUnder(root, 'telmor-client');
  const sum = (pids) => pids.reduce((a, p) => a + rss(p), 0);
  return { client: sum(client), web: sum(web) };
}

// `count` messages for a session, as the agent broadcasts them: questions and Markdown answers
// in turn.
function broadcasts(prefix, sessionId, count) {
  const frames = [];
  for (let i = 0; i < count; i += 1) {
    const k = Math.floor(i / 2);
    const user = i % 2 === 0;
    frames.push({
      type: 'event', request_id: '',
      data: {
        kind: 'new_message', session_id: sessionId, message_id: `${prefix}-${i}`, role: user ? 'user' : 'assistant',
        content: user ? `Question ${k}: how does part ${k} work?`
          : `Answer ${k}: part **${k}** reads the \`config\` first, then\n\n- checks the input\n- writes the result`,
        ...(user ? {} : { agent_id: 'claude-code' }),
      },
    });
  }
  return frames;
}

describe('chat page figures', () => {
  let home;
  let session;
  let sessionIds;

  async function start() {
    session = await startSession(binary, { env: home.env });
    await session.waitForElement('.pane-container .pane', 30000);
    await session.command('POST', '/timeouts', { script: 120000 });
  }

  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    // A first start brings the agent up; then the account, onboarding and two more sessions are
    // stored, so the next start shows the shell with four sessions in the sidebar.
    const info = await signIn(binary, home);
    const listed = await agentAction(info.socket, 'chat.sessions.list', {});
    const project = listed.data.sessions[0].project_id;
    for (let i = 0; i < 2; i += 1) {
      const made = await agentAction(info.socket, 'chat.sessions.create', { model: 'claude-sonnet-4', project_id: project });
      assert.equal(made.success, true);
      // The sidebar lists a session once it has a title or messages.
      const named = await agentAction(info.socket, 'chat.sessions.rename', { session_id: made.data.id, title: `Figures ${i + 1}` });
      assert.equal(named.success, true);
    }
    sessionIds = (await agentAction(info.socket, 'chat.sessions.list', {})).data.sessions.map((s) => s.id);
    assert.ok(sessionIds.length >= 4, 'four sessions to open');
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `chat_bench-${name}.png`));
  const { count } = pageQueries(() => session);

  // Opens the `index`-th session of the sidebar in the focused pane and fills it with `messages`
  // broadcast by the agent; waits for the last answer.
  async function openSession(index, messages) {
    const rows = await session.execute(`return document.querySelectorAll('.sidebar-chats .session-item').length;`);
    assert.ok(rows > index, `session row ${index}`);
    await session.execute(`document.querySelectorAll('.sidebar-chats .session-item')[${index}].click(); return true;`);
    const id = await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-panel')?.getAttribute('data-session-id');`),
      { what: `session ${index} in the pane` });
    // A broadcast lands in a session the window holds: typing gives it one.
    const field = await session.find('.pane.focused .chat-input-field');
    await field.click();
    await field.sendKeys('x');
    await field.sendKeys(BACKSPACE);
    const frames = broadcasts(`s${index}`, id, messages);
    for (let at = 0; at < frames.length; at += 500) {
      await control(home, 'POST', '/control/ws/send', { frames: frames.slice(at, at + 500) });
    }
    const lastAnswer = `Answer ${messages / 2 - 1}:`;
    try {
      await waitFor(() => session.execute(`return [...document.querySelectorAll('.pane.focused .chat-msg.agent')]
        .some((m) => m.textContent.includes(${JSON.stringify(lastAnswer)}));`), { timeoutMs: 120000, what: `session ${index} filled` });
    } catch (err) {
      await shot(`session-${index}-not-filled`);
      throw err;
    }
  }

  async function split() {
    const before = await count('.pane');
    await (await session.find('.pane.focused .chat-panel')).click();
    await session.pressKeys(['d'], [Key.CONTROL]);
    await waitFor(async () => (await count('.pane')) === before + 1, { what: 'a new pane' });
  }

  async function composer(paneIndex) {
    const fields = await session.command('POST', '/elements', { using: 'css selector', value: '.pane .chat-input-field' });
    return session.wrap(fields[paneIndex]);
  }

  // Watches the composer of the pane `paneIndex`: for each key, from its keydown to the frame
  // after the program's render of it reached the page (the field's container gains or loses
  // "has-text"), and to the page's next frame.
  async function watchComposer(paneIndex) {
    await session.execute(`
      const pane = document.querySelectorAll('.pane')[${paneIndex}];
      const field = pane.querySelector('.chat-input-field');
      window.__echo = { program: [], frame: [] };
      const hasText = () => pane.querySelector('.chat-input-container').classList.contains('has-text');
      if (window.__echoField !== field) {
        window.__echoField = field;
        window.__echoState = {};
        field.addEventListener('keydown', () => {
          const state = window.__echoState;
          state.t0 = performance.now();
          state.want = !hasText();
          const t0 = state.t0;
          requestAnimationFrame(() => window.__echo.frame.push(performance.now() - t0));
        }, true);
      }
      if (window.__echoObserver) window.__echoObserver.disconnect();
      window.__echoObserver = new MutationObserver(() => {
        const state = window.__echoState;
        if (state.t0 === undefined || hasText() !== state.want) return;
        const t0 = state.t0;
        state.t0 = undefined;
        requestAnimationFrame(() => window.__echo.program.push(performance.now() - t0));
      });
      window.__echoObserver.observe(pane.querySelector('.chat-input-area'), { attributes: true, subtree: true, childList: true });
      return true;`);
  }

  // The page's frame times over `ms` milliseconds with nothing asked of it: this machine's floor.
  function idleFrames(ms) {
    return session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const frames = [];
        let last = performance.now();
        const end = last + ${ms};
        const step = (now) => { frames.push(now - last); last = now; if (now < end) requestAnimationFrame(step); else done(frames.slice(1)); };
        requestAnimationFrame(step);`,
      args: [],
    });
  }

  // Types `keys` characters into the pane's composer, alternating a letter and Backspace, each
  // after the previous one came back from the program. Answers the two latencies per key.
  async function typeAndMeasure(paneIndex, keys) {
    await watchComposer(paneIndex);
    const target = await composer(paneIndex);
    await target.click();
    for (let i = 0; i < keys; i += 1) {
      await target.sendKeys(i % 2 === 0 ? 'x' : BACKSPACE);
      await waitFor(async () => (await session.execute('return window.__echo.program.length;')) >= i + 1,
        { timeoutMs: 10000, intervalMs: 5, what: `key ${i} echoed` });
    }
    return session.execute('return window.__echo;');
  }

  it('measures typing while another pane streams into 5,000 messages, and a divider drag', async () => {
    await start();
    await openSession(0, 5000);
    await split();
    await openSession(1, 100);
    assert.equal(await count('.pane'), 2);

    // Nothing streaming: the baseline of the same run.
    const quiet = await typeAndMeasure(1, 60);

    // A turn in the first pane that streams as long as the test sends chunks.
    await control(home, 'POST', '/control/ws/turns', { frames: [], end: 'none', store: false });
    const streamField = await composer(0);
    await streamField.click();
    await streamField.sendKeys('stream please');
    await session.pressKeys([Key.ENTER]);
    const rid = await waitFor(async () => {
      const { frames } = await control(home, 'GET', '/control/frames');
      return frames.map((x) => JSON.parse(x.text)).filter((x) => x.action === 'chat.send').at(-1)?.request_id;
    }, { what: 'the turn' });

    let typing = true;
    let sent = 0;
    const streaming = (async () => {
      const begun = Date.now();
      while (typing) {
        const text = sent % 20 === 19 ? `\n\n\`\`\`js\nconst x${sent} = ${sent};\n\`\`\`\n\nchunk-${sent} ` : `word chunk-${sent} `;
        await control(home, 'POST', '/control/ws/send', { frames: [{ type: 'chunk', request_id: rid, data: { text } }] });
        sent += 1;
        // 30 a second on average, whatever one send took.
        const due = begun + (sent * 1000) / 30;
        if (due > Date.now()) await sleep(due - Date.now());
      }
    })();
    const loaded = await typeAndMeasure(1, 60);
    typing = false;
    await streaming;
    const seconds = sent / 30;
    await waitFor(() => session.execute(`return [...document.querySelectorAll('.pane')][0].textContent.includes('chunk-${sent - 1}');`),
      { timeoutMs: 20000, what: 'every chunk shown' });
    await shot('streaming');
    await control(home, 'POST', '/control/ws/send', { frames: [{ type: 'done', request_id: rid, data: { message_id: 'bench-done', cancelled: false } }] });
    await waitFor(() => session.execute(`return document.querySelector('.chat-send-btn.streaming') === null;`), { what: 'the turn to end' });

    const idle = await idleFrames(2000);
    // A 2-second drag of the divider between the panes, the page's frames recorded meanwhile.
    const shareBefore = await session.execute(`return document.getElementById('split-root').children[0].getAttribute('style');`);
    await session.execute(`window.__frames = []; window.__recording = true;
      let last = performance.now();
      const step = (now) => { window.__frames.push(now - last); last = now; if (window.__recording) requestAnimationFrame(step); };
      requestAnimationFrame(step); return true;`);
    const divider = await session.find('#split-root > .pane-divider');
    const moves = [];
    for (let i = 0; i < 120; i += 1) {
      moves.push({ type: 'pointerMove', origin: 'pointer', x: i < 60 ? -3 : 2, y: 0, duration: 16 });
    }
    const dragStart = Date.now();
    await session.command('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: divider.ref(), x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }],
      }],
    });
    const dragMs = Date.now() - dragStart;
    await session.command('DELETE', '/actions');
    const frames = await session.execute('window.__recording = false; return window.__frames.slice(1);');
    await waitFor(async () => (await session.execute(`return document.getElementById('split-root').children[0].getAttribute('style');`)) !== shareBefore,
      { what: 'the split resized' });
    await shot('dragged');

    assert.equal(quiet.program.length, 60);
    assert.equal(loaded.program.length, 60);
    console.log(spread('key to program echo, nothing streaming', quiet.program));
    console.log(spread(`key to program echo, another pane streaming 30/s into 5,000 messages (${sent} chunks in ${f(seconds)} s)`, loaded.program));
    console.log(spread('key to next frame, nothing streaming', quiet.frame));
    console.log(spread('key to next frame, streaming', loaded.frame));
    console.log(`key to program echo, streaming against quiet: p50 ${(quantile(loaded.program, 0.5) / quantile(quiet.program, 0.5)).toFixed(2)}x, p95 ${(quantile(loaded.program, 0.95) / quantile(quiet.program, 0.95)).toFixed(2)}x`);
    console.log(spread('frames with nothing to do (this machine\'s floor)', idle));
    console.log(`${spread('divider drag frames', frames)}; drag took ${dragMs} ms; p95 against the floor ${(quantile(frames, 0.95) / quantile(idle, 0.95)).toFixed(2)}x`);
  });

  it('measures memory with four panes on sessions of 2,000 messages each', async () => {
    await session.close();
    session = undefined;
    await start();
    // The layout of the last run may come back: start from one pane.
    for (let panes = await count('.pane'); panes > 1; panes -= 1) {
      await (await session.find('.pane-close-btn')).click();
      await waitFor(async () => (await count('.pane')) === panes - 1, { what: 'a pane closed' });
    }
    const settle = async () => { await sleep(1500); return residentMb(session.program.pid); };
    const empty = await settle();
    await openSession(0, 2000);
    for (let i = 1; i < 4; i += 1) {
      await split();
      await openSession(i, 2000);
    }
    assert.equal(await count('.pane .chat-panel'), 4);
    const full = await settle();
    await shot('four-panes');
    console.log(`resident memory, one empty pane: client ${f(empty.client)} MB, web ${f(empty.web)} MB`);
    console.log(`resident memory, four panes of 2,000 messages: client ${f(full.client)} MB, web ${f(full.web)} MB; growth ${f(full.client + full.web - empty.client - empty.web)} MB`);
  });
});
