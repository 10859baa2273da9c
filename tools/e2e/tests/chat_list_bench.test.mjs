// Figures of typing with a long chat list, printed for the notes (times are never asserted): from
// a key's keydown in the composer to the frame after its echo reached the page (keys sent through
// the X server at a steady pace, timed in the page and read once the typing is over) while an
// answer streams at full speed in the session typed into (every chunk changes that session's row
// state), with 10 sessions in the sidebar and again with 10,000 (one titled with 100,000
// characters), in the same run, TELMOR_BENCH_REPEATS pairs (min/median/max of the pair ratios).
// The agent's session list is scripted; the session typed into is a real one. What is asserted is
// that keys were typed while the answer streamed (a key overtaken or never painted counts as
// infinitely slow in the figures) and that the long list holds only a window of rows in the page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { signIn } from '../lib/signed_in.mjs';
import { minMedianMax, repeats } from '../lib/figures.mjs';
import { XInput } from '../lib/xinput.mjs';
import { describeSpread, echoSpread, typeAndTime, watchTurnEnd } from '../lib/key_echo.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
// Between keys typed: about what a quick typist leaves, and longer than a key takes to echo in a
// quiet window, so each key's echo is seen apart.
const gapMs = 120;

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

  // Enough for a 95th percentile. A full-speed answer streams for a few seconds (under 3 s on a
  // quiet machine: about 20 keys at this pace), so answers follow until enough keys went in.
  const minKeys = 40;
  const mostTurns = 5;

  // Starts the program, opens the first (real) session, starts an answer of `chunks` chunks sent
  // as fast as the agent can and types into its composer through the X server while it streams,
  // a letter and Backspace in turn at a steady pace (the Enter that sends the turn first), and
  // again until minKeys keys went in while an answer streamed. Answers the times of the keys
  // typed while an answer streamed, the first Enter's, and the number of chat-list rows in the
  // page.
  async function typeWith(count, chunks) {
    await listSessions(count);
    session = await startSession(binary, { env: home.env });
    await session.waitForElement('.sidebar-chats .session-item', 60000);
    await session.command('POST', '/timeouts', { script: 120000 });
    await session.execute(`document.querySelector('.sidebar-chats .session-item').click(); return true;`);
    const field = await session.waitForElement('.pane.focused .chat-input-field', 30000);
    const rows = await session.execute(`return document.querySelectorAll('.sidebar-chats .session-item').length;`);
    const x = await XInput.attach(session);
    const times = [];
    let typedCount = 0;
    let enter;
    for (let turn = 1; turn <= mostTurns && times.length < minKeys; turn += 1) {
      await control(home, 'POST', '/control/ws/turns', { chunks, chunk_text: 'zz ', delay_ms: 0 });
      await field.click();
      await field.sendKeys(`answer ${turn} in ${chunks} chunks`);
      const end = watchTurnEnd(session, home);
      const [first, ...typed] = await typeAndTime(session, x, (sent) => !end.ended && sent < 2000,
        { first: ['Return'], gapMs });
      await end.done;
      assert.equal(first.key, 'Enter', 'the first key is the Enter');
      enter ??= first;
      typedCount += typed.length;
      times.push(...typed.filter((t) => t.streaming));
    }
    await session.screenshot(path.join(artifacts, `chat_list_bench-${count}.png`));
    await session.close();
    session = undefined;
    return { times, typed: typedCount, rows, enter };
  }

  it('measures key to echo while an answer streams, with 10 and with 10,000 sessions in the list', async () => {
    const chunks = 50000;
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
      assert.ok(few.times.length >= minKeys, `${few.times.length} of ${few.typed} keys typed while the answer streamed, 10 sessions`);
      assert.ok(many.times.length >= minKeys, `${many.times.length} of ${many.typed} keys typed while the answer streamed, 10,000 sessions`);
      assert.ok(many.rows < 200, `rows in the page with 10,000 sessions: ${many.rows}`);
      const line = (name, c) => `repeat ${repeat}: key to echo painted while streaming, ${name}, from keydown: ${describeSpread(echoSpread(c.times))}; ` +
        `from the key sent: ${describeSpread(echoSpread(c.times, 'sent'))}; ${c.rows} rows in the page; the Enter painted ${f(c.enter.sent)} ms after it was sent`;
      console.log(line('10 sessions', few));
      console.log(line('10,000 sessions', many));
      ratios.push(echoSpread(many.times).p95 / echoSpread(few.times).p95);
      console.log(`repeat ${repeat}: 10,000 vs 10 sessions, ratio of p95: ${ratios.at(-1).toFixed(2)}`);
    }
    console.log(`key to echo while an answer streams, 10,000 vs 10 sessions, ratio of p95: ${minMedianMax(ratios, 'x')}`);
  });
});
