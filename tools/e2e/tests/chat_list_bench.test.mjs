// Figures of typing with a long chat list, printed for the notes (times are never asserted): from
// a key's keydown in the composer to the frame after its echo reached the page while an answer
// streams at full speed in the session typed into (every chunk changes that session's row state),
// with 10 sessions in the sidebar and again with 10,000 (one titled with 100,000 characters), in
// the same run, TELMOR_BENCH_REPEATS pairs (min/median/max of the pair ratios). The agent's
// session list is scripted; the session typed into is a real one. What is asserted is that each
// key echoed, that keys were typed while the answer streamed, and that the long list holds only a
// window of rows in the page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { Key, startSession, waitFor } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { signIn } from '../lib/signed_in.mjs';
import { minMedianMax, quantile, repeats } from '../lib/figures.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const BACKSPACE = '\uE003';

const f = (x) => x.toFixed(1);

describe('chat list figures', () => {
  let home;
  let session;
  let real;

  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    const info = await signIn(binary, home);
    real = (await agentAction(info.socket, 'chat.sessions.list', {})).data.sessions;
    assert.ok(real.length > 0, 'a seeded session to type into');
  });
  after(() => endProgram(session, home));

  // The agent lists the real sessions followed by made-up ones, `count` in all.
  async function listSessions(count) {
    const sessions = [...real];
    for (let i = sessions.length; i < count; i += 1) {
      sessions.push({
        id: `bench-${i}`, title: i === 5 ? 'T'.repeat(100000) : `Bench session ${i}`,
        agent_model: real[0].agent_model, project_id: real[0].project_id,
        created_at: real[0].created_at, updated_at: real[0].updated_at,
      });
    }
    await control(home, 'DELETE', '/control/replies');
    await control(home, 'POST', '/control/replies', {
      action: 'chat.sessions.list', persist: true,
      reply: { body: { success: true, data: { sessions } } },
    });
  }

  // Starts the program, opens the first (real) session, starts an answer of `chunks` chunks sent
  // as fast as the agent can and types into its composer while it streams, a letter and Backspace
  // in turn, each after the previous one echoed. Answers the key-to-echo times of the keys typed
  // while the answer streamed and the number of chat-list rows in the page.
  async function typeWith(count, chunks) {
    await listSessions(count);
    session = await startSession(binary, { env: home.env });
    await session.waitForElement('.sidebar-chats .session-item', 60000);
    await session.command('POST', '/timeouts', { script: 120000 });
    await session.execute(`document.querySelector('.sidebar-chats .session-item').click(); return true;`);
    const field = await session.waitForElement('.pane.focused .chat-input-field', 30000);
    const rows = await session.execute(`return document.querySelectorAll('.sidebar-chats .session-item').length;`);
    const streaming = () => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') !== null;`);
    await control(home, 'POST', '/control/ws/turns', { chunks, chunk_text: 'zz ', delay_ms: 0 });
    await field.click();
    await field.sendKeys(`answer in ${chunks} chunks`);
    // How long the window held the Enter that sends: while it holds it no key can be typed.
    const enterAt = Date.now();
    await session.pressKeys([Key.ENTER]);
    const enterMs = Date.now() - enterAt;
    // A window that is free shows the answer streaming soon after the Enter; one
    // that held the Enter for the whole answer never does.
    const started = await waitFor(streaming, { timeoutMs: 30000, intervalMs: 5, what: 'the answer streaming' })
      .then(() => true, () => false);
    assert.ok(started, `${count} sessions: no answer streaming after the Enter that sent it, which returned after ${enterMs} ms; no key could be typed while it streamed`);
    await session.execute(`
      const area = document.querySelector('.pane.focused .chat-input-area');
      const f = area.querySelector('.chat-input-field');
      const hasText = () => area.querySelector('.chat-input-container').classList.contains('has-text');
      window.__echo = [];
      const state = {};
      f.addEventListener('keydown', () => { state.t0 = performance.now(); state.want = !hasText(); }, true);
      new MutationObserver(() => {
        if (state.t0 === undefined || hasText() !== state.want) return;
        const t0 = state.t0;
        state.t0 = undefined;
        requestAnimationFrame(() => window.__echo.push(performance.now() - t0));
      }).observe(area, { attributes: true, subtree: true, childList: true });
      return true;`);
    let typedWhileStreaming = 0;
    for (let i = 0; ; i += 1) {
      await field.sendKeys(i % 2 === 0 ? 'x' : BACKSPACE);
      await waitFor(async () => (await session.execute('return window.__echo.length;')) >= i + 1,
        { timeoutMs: 30000, intervalMs: 5, what: `key ${i} echoed` });
      if (!(await streaming())) break;
      typedWhileStreaming = i + 1;
    }
    const times = (await session.execute('return window.__echo;')).slice(0, typedWhileStreaming);
    await session.screenshot(path.join(artifacts, `chat_list_bench-${count}.png`));
    await session.close();
    session = undefined;
    return { times, rows, enterMs };
  }

  it('measures key to echo while an answer streams, with 10 and with 10,000 sessions in the list', async () => {
    // Enough for a 95th percentile; a full-speed answer of this length streams for seconds.
    const minKeys = 20;
    const chunks = 50000;
    const p95 = (t) => quantile(t, 0.95);
    const ratios = [];
    for (let repeat = 1; repeat <= repeats(); repeat += 1) {
      // Each turn adds an answer to the session typed into: the order alternates, so neither
      // case always meets the longer history.
      let few;
      let many;
      if (repeat % 2 === 1) {
        few = await typeWith(10, chunks);
        many = await typeWith(10000, chunks);
      } else {
        many = await typeWith(10000, chunks);
        few = await typeWith(10, chunks);
      }
      assert.ok(few.times.length >= minKeys, `${few.times.length} keys typed while the answer streamed, 10 sessions`);
      assert.ok(many.times.length >= minKeys, `${many.times.length} keys typed while the answer streamed, 10,000 sessions`);
      assert.ok(many.rows < 200, `rows in the page with 10,000 sessions: ${many.rows}`);
      console.log(`repeat ${repeat}: key to echo while streaming, 10 sessions (${few.times.length}): p50 ${f(quantile(few.times, 0.5))} ms, p95 ${f(p95(few.times))} ms; ${few.rows} rows in the page; Enter held ${few.enterMs} ms`);
      console.log(`repeat ${repeat}: key to echo while streaming, 10,000 sessions (${many.times.length}): p50 ${f(quantile(many.times, 0.5))} ms, p95 ${f(p95(many.times))} ms; ${many.rows} rows in the page; Enter held ${many.enterMs} ms`);
      ratios.push(p95(many.times) / p95(few.times));
      console.log(`repeat ${repeat}: 10,000 vs 10 sessions, ratio of p95: ${ratios.at(-1).toFixed(2)}`);
    }
    console.log(`key to echo while an answer streams, 10,000 vs 10 sessions, ratio of p95: ${minMedianMax(ratios, 'x')}`);
  });
});
