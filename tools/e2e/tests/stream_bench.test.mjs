// Figures of one long answer streamed in small chunks, in the real window, printed for the notes
// (times are never asserted): the client's CPU time for a turn of 50,000 chunks against one of
// 5,000 chunks of the same text, and from a key's keydown in the composer to the frame after its
// echo while an answer streams 50,000 chunks as fast as the agent can send them, against the same
// typing with nothing streaming. Each figure is taken TELMOR_BENCH_REPEATS times in one run and
// its ratios repeat by repeat (min/median/max). What is asserted is that the work happened: every
// chunk of each answer is in the page and each key typed echoed, keys typed throughout the stream.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Key, startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { signIn } from '../lib/signed_in.mjs';
import { cpuSeconds, processesUnder } from '../lib/processes.mjs';
import { minMedianMax, quantile, repeats } from '../lib/figures.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const BACKSPACE = '\uE003';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const f = (x) => x.toFixed(1);
const spread = (name, values) =>
  `${name} (${values.length}): p50 ${f(quantile(values, 0.5))} ms, p95 ${f(quantile(values, 0.95))} ms, max ${f(Math.max(...values))} ms`;


describe('streaming figures', () => {
  let home;
  let session;
  let pids;

  before(async () => {
    home = await freshHome({ control: true });
    await signIn(binary, home);
    session = await startSession(binary, { env: home.env });
    await session.waitForElement('.sidebar-chats .session-item', 60000);
    await session.command('POST', '/timeouts', { script: 120000 });
    await session.execute(`document.querySelector('.sidebar-chats .session-item').click(); return true;`);
    await session.waitForElement('.pane.focused .chat-input-field', 30000);
    pids = processesUnder(session.program.pid, 'telmor-client');
    assert.equal(pids.client.length, 1, 'one client process');
  });
  after(() => endProgram(session, home));

  const field = () => session.find('.pane.focused .chat-input-field');
  const streaming = () => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') !== null;`);
  // How many chunks of turn `turn` the newest answer in the page holds: each turn streams its
  // own word of the same length.
  const word = (turn) => `z${String.fromCharCode(97 + turn)}`;
  const chunksShown = (turn) => session.execute(`const last = [...document.querySelectorAll('.pane.focused .chat-msg.agent')].at(-1);
    return last ? (last.textContent.match(/${word(turn)}/g) ?? []).length : 0;`);

  // Scripts the next turn as `chunks` chunks of a few bytes, `delayMs` apart, and sends a
  // message; answers the turn's number once the agent has the message.
  let turns = 0;
  let enterMs = 0;
  async function startTurn(chunks, delayMs) {
    turns += 1;
    await control(home, 'POST', '/control/ws/turns', { chunks, chunk_text: `${word(turns)} `, delay_ms: delayMs });
    const text = `turn ${turns}: answer in ${chunks} chunks`;
    const input = await field();
    await input.click();
    await input.sendKeys(text);
    // How long the window held the Enter that sends: while it holds it no key can be typed.
    const enterAt = Date.now();
    await session.pressKeys([Key.ENTER]);
    enterMs = Date.now() - enterAt;
    await waitFor(async () => {
      const { frames } = await control(home, 'GET', '/control/frames');
      return frames.map((x) => JSON.parse(x.text)).some((x) => x.action === 'chat.send' && JSON.stringify(x).includes(text));
    }, { what: `turn ${turns} sent` });
    return turns;
  }

  async function turnDone(turn, chunks) {
    await waitFor(async () => !(await streaming()) && (await chunksShown(turn)) === chunks,
      { timeoutMs: 600000, intervalMs: 50, what: `all ${chunks} chunks shown and the turn ended` });
  }

  // The client's and the web process's CPU time for a turn of `chunks` chunks sent as fast as
  // the socket takes them, from the send to the answer shown whole.
  async function turnCpu(chunks) {
    await sleep(1000);
    const before = { client: cpuSeconds(pids.client), web: cpuSeconds(pids.web) };
    const started = Date.now();
    const turn = await startTurn(chunks, 0);
    await turnDone(turn, chunks);
    return {
      client: cpuSeconds(pids.client) - before.client,
      web: cpuSeconds(pids.web) - before.web,
      ms: Date.now() - started,
    };
  }

  // Watches the focused composer: for each key, from its keydown to the frame after the
  // program's render of it reached the page (the field's container gains or loses "has-text").
  async function watchComposer() {
    await session.execute(`
      const area = document.querySelector('.pane.focused .chat-input-area');
      const input = area.querySelector('.chat-input-field');
      const hasText = () => area.querySelector('.chat-input-container').classList.contains('has-text');
      window.__echo = [];
      if (window.__echoField !== input) {
        window.__echoField = input;
        window.__echoState = {};
        input.addEventListener('keydown', () => { window.__echoState.t0 = performance.now(); window.__echoState.want = !hasText(); }, true);
      }
      if (window.__echoObserver) window.__echoObserver.disconnect();
      window.__echoObserver = new MutationObserver(() => {
        const state = window.__echoState;
        if (state.t0 === undefined || hasText() !== state.want) return;
        const t0 = state.t0;
        state.t0 = undefined;
        requestAnimationFrame(() => window.__echo.push(performance.now() - t0));
      });
      window.__echoObserver.observe(area, { attributes: true, subtree: true, childList: true });
      return true;`);
  }

  // Types a letter and Backspace in turn, each key after the previous one echoed, until
  // `more()` says stop (checked after each pair). Answers the key-to-echo times.
  async function typeWhile(more) {
    await watchComposer();
    const input = await field();
    await input.click();
    let keys = 0;
    do {
      for (const key of ['x', BACKSPACE]) {
        await input.sendKeys(key);
        keys += 1;
        await waitFor(async () => (await session.execute('return window.__echo.length;')) >= keys,
          { timeoutMs: 60000, intervalMs: 5, what: `key ${keys} echoed` });
      }
    } while (await more(keys));
    return session.execute('return window.__echo;');
  }

  it('measures CPU per turn length and typing while a long answer streams', async () => {
    const keys = 60;
    // Enough for a 95th percentile; a full-speed stream lasts a few seconds.
    const minKeysWhileStreaming = 20;
    const total = 50000;
    const figures = { p95: [], p50: [], cpu: [], web: [] };
    // Three turns a repeat, each with its own letter in its word.
    for (let repeat = 1; repeat <= Math.min(repeats(), 8); repeat += 1) {
      const quiet = await typeWhile(async (typed) => typed < keys);

      const small = await turnCpu(5000);
      const large = await turnCpu(50000);

      // 50,000 chunks sent as fast as the agent can, typed into throughout.
      const turn = await startTurn(total, 0);
      const streamEnter = enterMs;
      const shownAtStart = await chunksShown(turn);
      let typedWhileStreaming = 0;
      const loaded = await typeWhile(async (typed) => {
        const on = await streaming();
        if (on) typedWhileStreaming = typed;
        return on;
      });
      await turnDone(turn, total);

      const during = loaded.slice(0, typedWhileStreaming);
      console.log(`repeat ${repeat}:`);
      console.log(spread('key to echo painted, nothing streaming', quiet));
      if (during.length > 0) {
        console.log(spread(`key to echo painted, one answer streaming ${total} chunks of 3 bytes at full speed`, during));
        figures.p50.push(quantile(during, 0.5) / quantile(quiet, 0.5));
        figures.p95.push(quantile(during, 0.95) / quantile(quiet, 0.95));
        console.log(`key to echo painted, streaming against quiet: p50 ${figures.p50.at(-1).toFixed(2)}x, p95 ${figures.p95.at(-1).toFixed(2)}x`);
      }
      console.log(`the Enter that started the ${total}-chunk full-speed turn returned after ${streamEnter} ms; ${shownAtStart} chunks were shown when typing began; ${typedWhileStreaming} keys typed while it streamed`);
      console.log(`turn of 5,000 chunks: client CPU ${f(small.client * 1000)} ms, web process CPU ${f(small.web * 1000)} ms, ${small.ms} ms from send to shown`);
      console.log(`turn of 50,000 chunks: client CPU ${f(large.client * 1000)} ms, web process CPU ${f(large.web * 1000)} ms, ${large.ms} ms from send to shown`);
      figures.cpu.push(large.client / small.client);
      figures.web.push(large.web / small.web);
      console.log(`client CPU, 50,000 against 5,000 chunks: ${figures.cpu.at(-1).toFixed(2)}x (web process ${figures.web.at(-1).toFixed(2)}x)`);

      assert.equal(quiet.length, keys);
      assert.ok(typedWhileStreaming >= minKeysWhileStreaming, `${typedWhileStreaming} keys typed while the answer streamed (the Enter that started it returned after ${streamEnter} ms)`);
      assert.ok(shownAtStart < total / 2, `the typing began early in the stream (${shownAtStart} chunks shown)`);
    }
    console.log(`key to echo painted p95, streaming at full speed against quiet: ${minMedianMax(figures.p95, 'x')}`);
    console.log(`key to echo painted p50, streaming at full speed against quiet: ${minMedianMax(figures.p50, 'x')}`);
    console.log(`client CPU, 50,000 against 5,000 chunks: ${minMedianMax(figures.cpu, 'x')}`);
    console.log(`web process CPU, 50,000 against 5,000 chunks: ${minMedianMax(figures.web, 'x')}`);
  });
});
