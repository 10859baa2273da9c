// Figures of one long answer streamed in small chunks, in the real window, printed for the notes
// (times are never asserted): the client's CPU time for a turn of 50,000 chunks against one of
// 5,000 chunks of the same text, and from a key's keydown in the composer to the frame after its
// echo while an answer streams 50,000 chunks as fast as the agent can send them (over as many such
// answers as it takes to type 40 keys), against the same typing with nothing streaming. The keys,
// and the Enter that sends the streamed turn, go through the X server and are timed in the page,
// which the test reads once the typing is over: WebDriver's answers are not what a person waits
// for. Each figure is taken TELMOR_BENCH_REPEATS times in one
// run and its ratios repeat by repeat (min/median/max). What is asserted is that the work
// happened: every chunk of each answer is in the page, each key typed with nothing streaming
// echoed, and keys were typed while the answer streamed.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { Key, startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { OWN_COMPOSITING, compositingMode, endProgram, freshHome } from '../lib/program_env.mjs';
import { signIn } from '../lib/signed_in.mjs';
import { cpuSeconds, processesUnder } from '../lib/processes.mjs';
import { minMedianMax, repeats } from '../lib/figures.mjs';
import { XInput } from '../lib/xinput.mjs';
import { describeSpread, echoSpread, typeAndTime, watchTurnEnd } from '../lib/key_echo.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
// Between keys typed: about what a quick typist leaves, and longer than a key takes to echo in a
// quiet window, so each key's echo is seen apart.
const gapMs = 120;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const f = (x) => x.toFixed(1);

describe('streaming figures', () => {
  let home;
  let session;
  let pids;
  let x;

  before(async () => {
    home = await freshHome({ control: true });
    await signIn(binary, home);
    session = await startSession(binary, { env: { ...home.env, ...OWN_COMPOSITING } });
    await session.waitForElement('.sidebar-chats .session-item', 60000);
    await session.command('POST', '/timeouts', { script: 120000 });
    console.log(`the program's window: ${compositingMode(session)}`);
    await session.execute(`document.querySelector('.sidebar-chats .session-item').click(); return true;`);
    await session.waitForElement('.pane.focused .chat-input-field', 30000);
    pids = processesUnder(session.program.pid, 'telmor-client');
    assert.equal(pids.client.length, 1, 'one client process');
    x = await XInput.attach(session);
  });
  after(() => endProgram(session, home));

  const field = () => session.find('.pane.focused .chat-input-field');
  const streaming = () => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') !== null;`);
  // How many chunks of turn `turn` the newest answer in the page holds: each turn streams its
  // own word of the same length (two letters: "za", "zb", ... then "ya", ...). Spaces aside: the
  // part of a long block past the converted size may begin inside a word, in an element of its own.
  const word = (turn) => String.fromCharCode(122 - Math.floor(turn / 26), 97 + (turn % 26));
  const chunksShown = (turn) => session.execute(`const last = [...document.querySelectorAll('.pane.focused .chat-msg.agent')].at(-1);
    return last ? (last.textContent.replace(/\\s+/g, '').match(/${word(turn)}/g) ?? []).length : 0;`);
  // Letters and Backspaces typed in pairs leave the field as it was: anything else is a key lost.
  const fieldText = () => session.execute(`return document.querySelector('.pane.focused .chat-input-field').value;`);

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

  // Types through the X server into the focused composer (see typeAndTime).
  async function typeWhile(more, { first = [] } = {}) {
    await (await field()).click();
    return typeAndTime(session, x, more, { first, gapMs });
  }

  it('measures CPU per turn length and typing while a long answer streams', async () => {
    const keys = 60;
    // Enough for a 95th percentile. A full-speed stream lasts a few seconds (under 3 s on a quiet
    // machine: about 20 keys at this pace), so the typed turn is repeated until enough keys
    // went in while one streamed.
    const minKeysWhileStreaming = 40;
    const mostTypedTurns = 5;
    const total = 50000;
    const figures = { p95: [], p50: [], sentP95: [], enter: [], enterPainted: [], cpu: [], web: [] };
    const ms = (v) => (Number.isFinite(v) ? `${f(v)} ms` : 'never painted');
    // Up to seven turns a repeat (two timed, the rest typed into), each with its own word.
    for (let repeat = 1; repeat <= Math.min(repeats(), 8); repeat += 1) {
      const quiet = await typeWhile((sent) => sent < keys);

      const small = await turnCpu(5000);
      const smallEnter = enterMs;
      const large = await turnCpu(50000);
      const largeEnter = enterMs;

      // 50,000 chunks sent as fast as the agent can, typed into throughout: the Enter that sends
      // it goes through the X server too, and the keys after it until the turn is over. Each
      // typed turn's keys count; the letters and Backspaces typed in pairs must leave the field
      // empty after each.
      const during = [];
      const enters = [];
      let typedCount = 0;
      let typedTurns = 0;
      while (during.length < minKeysWhileStreaming && typedTurns < mostTypedTurns) {
        typedTurns += 1;
        turns += 1;
        await control(home, 'POST', '/control/ws/turns', { chunks: total, chunk_text: `${word(turns)} `, delay_ms: 0 });
        await (await field()).sendKeys(`turn ${turns}: answer in ${total} chunks, typed into`);
        const end = watchTurnEnd(session, home);
        const loaded = await typeWhile((sent) => !end.ended && sent < 2000, { first: ['Return'] });
        await end.done;
        await turnDone(turns, total);
        const [enter, ...typed] = loaded;
        assert.equal(enter.key, 'Enter', 'the first key is the Enter');
        assert.equal(await fieldText(), '', 'the letters and Backspaces typed while the answer streamed left the field empty');
        enters.push(enter);
        typedCount += typed.length;
        during.push(...typed.filter((t) => t.streaming));
      }
      const [enter] = enters;
      const q = echoSpread(quiet);
      const d = echoSpread(during);
      const qs = echoSpread(quiet, 'sent');
      const ds = echoSpread(during, 'sent');
      console.log(`repeat ${repeat}:`);
      console.log(`key to echo painted, nothing streaming, from keydown: ${describeSpread(q)}; from the key sent: ${describeSpread(qs)}`);
      if (during.length > 0) {
        console.log(`key to echo painted, one answer streaming ${total} chunks of 3 bytes at full speed, from keydown: ${describeSpread(d)}; from the key sent: ${describeSpread(ds)}`);
        figures.p50.push(d.p50 / q.p50);
        figures.p95.push(d.p95 / q.p95);
        figures.sentP95.push(ds.p95 / qs.p95);
        console.log(`key to echo painted, streaming against quiet: p50 ${figures.p50.at(-1).toFixed(2)}x, p95 ${figures.p95.at(-1).toFixed(2)}x (from the key sent: p95 ${figures.sentP95.at(-1).toFixed(2)}x)`);
      }
      figures.enter.push(smallEnter, largeEnter);
      figures.enterPainted.push(...enters.map((e) => e.sent));
      console.log(`the Enter that started a full-speed turn returned (WebDriver) after ${smallEnter} ms (5,000 chunks) and ${largeEnter} ms (50,000 chunks); ` +
        `sent through the X server, the field cleared and painted ${ms(enter.sent)} after it was sent (${ms(enter.down)} after its keydown); ` +
        `${during.length} of ${typedCount} keys typed while the answer streamed, over ${typedTurns} turns`);
      console.log(`turn of 5,000 chunks: client CPU ${f(small.client * 1000)} ms, web process CPU ${f(small.web * 1000)} ms, ${small.ms} ms from send to shown`);
      console.log(`turn of 50,000 chunks: client CPU ${f(large.client * 1000)} ms, web process CPU ${f(large.web * 1000)} ms, ${large.ms} ms from send to shown`);
      figures.cpu.push(large.client / small.client);
      figures.web.push(large.web / small.web);
      console.log(`client CPU, 50,000 against 5,000 chunks: ${figures.cpu.at(-1).toFixed(2)}x (web process ${figures.web.at(-1).toFixed(2)}x)`);

      assert.equal(quiet.length, keys);
      assert.equal(q.lost, 0, 'every key typed with nothing streaming echoed on its own');
      assert.ok(during.length >= minKeysWhileStreaming, `${during.length} keys typed while the answer streamed`);
    }
    console.log(`key to echo painted p95, streaming at full speed against quiet: ${minMedianMax(figures.p95, 'x')}`);
    console.log(`key to echo painted p50, streaming at full speed against quiet: ${minMedianMax(figures.p50, 'x')}`);
    console.log(`key sent to echo painted p95, streaming at full speed against quiet: ${minMedianMax(figures.sentP95, 'x')}`);
    console.log(`the Enter that started a full-speed turn, returned (WebDriver): ${minMedianMax(figures.enter, ' ms')}`);
    console.log(`the Enter that started a full-speed turn, sent to the field cleared and painted: ${minMedianMax(figures.enterPainted, ' ms')}`);
    console.log(`client CPU, 50,000 against 5,000 chunks: ${minMedianMax(figures.cpu, 'x')}`);
    console.log(`web process CPU, 50,000 against 5,000 chunks: ${minMedianMax(figures.web, 'x')}`);
  });

  // One paragraph of 150,000 chunks of 3 bytes at full speed, TELMOR_BENCH_REPEATS turns: the
  // turn ends with every chunk in the page and nothing left as streamed text waiting for its
  // conversion; printed, the client's resident memory at its highest during the turn against
  // before it, and the Enter that sent it (through the X server) to the field cleared and painted.
  it('streams one paragraph of 150,000 chunks to its end, converted', async () => {
    const total = 150000;
    const figures = { rss: [], enter: [], ms: [] };
    const client = pids.client[0];
    const residentMb = () => Number(readFileSync(`/proc/${client}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024;
    for (let repeat = 1; repeat <= Math.min(repeats(), 8); repeat += 1) {
      turns += 1;
      const turn = turns;
      await control(home, 'POST', '/control/ws/turns', { chunks: total, chunk_text: `${word(turn)} `, delay_ms: 0 });
      const input = await field();
      await input.click();
      await input.sendKeys(`turn ${turn}: one paragraph of ${total} chunks`);
      await sleep(1000);
      const before = residentMb();
      let peak = before;
      const sampler = setInterval(() => { peak = Math.max(peak, residentMb()); }, 50);
      const started = Date.now();
      try {
        const end = watchTurnEnd(session, home);
        const [enter] = await typeAndTime(session, x, () => false, { first: ['Return'], gapMs });
        await end.done;
        await turnDone(turn, total);
        figures.enter.push(enter.sent);
      } finally {
        clearInterval(sampler);
      }
      figures.ms.push(Date.now() - started);
      figures.rss.push(peak - before);
      const shown = await session.execute(`const last = [...document.querySelectorAll('.pane.focused .chat-msg.agent')].at(-1);
        const body = last.querySelector('.markdown-body');
        return { pending: body.querySelectorAll('.md-pending').length, paragraphs: body.querySelectorAll('p').length,
          pre: body.querySelectorAll('pre').length, html: body.innerHTML.length };`);
      console.log(`repeat ${repeat}: one paragraph of ${total} chunks at full speed: ${figures.ms.at(-1)} ms from send to shown and ended; ` +
        `client resident memory ${f(before)} MB before, ${f(peak)} MB at most (+${f(peak - before)} MB); the Enter painted ${f(figures.enter.at(-1))} ms after it was sent; ` +
        `the answer's markup: ${shown.paragraphs} paragraphs, ${shown.pre} pre, ${shown.html} characters`);
      assert.equal(shown.pending, 0, 'no streamed text left waiting for its conversion');
    }
    console.log(`one paragraph of ${total} chunks, send to shown and ended: ${minMedianMax(figures.ms, ' ms')}`);
    console.log(`one paragraph of ${total} chunks, client resident memory growth: ${minMedianMax(figures.rss, ' MB')}`);
    console.log(`one paragraph of ${total} chunks, the Enter sent to the field cleared and painted: ${minMedianMax(figures.enter, ' ms')}`);
  });
});
