// Figures of a session that holds a 5 MB answer, printed for the notes (times are never
// asserted), each against the same in a fresh session of the same run, TELMOR_BENCH_REPEATS
// times (min/median/max): from the click that opens the context panel to the frame after the
// echo of the next key typed into the composer (the panel narrows the timeline, which lays its
// answers out again at the new width), and the web process's CPU time for a 5,000-chunk turn.
// Each measurement in the long session has the 5 MB answer in view, and the answer's last
// conversion laid out before it; the panel's first opening in the program is taken apart.
// What is asserted is that the work happened: the whole answer is in the page, the panel opened
// and closed, each key echoed, each turn's chunks all shown.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Key, startSession, waitFor } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { OWN_COMPOSITING, compositingMode, endProgram, freshHome } from '../lib/program_env.mjs';
import { signIn } from '../lib/signed_in.mjs';
import { cpuSeconds, processesUnder } from '../lib/processes.mjs';
import { minMedianMax, repeats } from '../lib/figures.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const BACKSPACE = '\uE003';
const FRESH = 'Fresh figures';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


// About 1,000 bytes of Markdown as an agent writes it: a heading now and then, paragraphs with
// inline code and emphasis, a list, a code fence.
function section(i) {
  const words = 'the request goes through the handler and the answer comes back to the caller';
  const para = `Part ${i} of the long answer: ${words}, with \`value_${i}\` and **bold** text; ${words}.`;
  const parts = [];
  if (i % 10 === 0) parts.push(`## Section ${i / 10}`);
  parts.push(para, para);
  if (i % 3 === 0) parts.push(`- first item ${i}\n- second item ${i}\n- third item ${i}`);
  if (i % 4 === 0) parts.push(`\`\`\`js\nconst v${i} = compute(${i});\nreturn v${i} + 1;\n\`\`\``);
  let text = `${parts.join('\n\n')}\n\n`;
  while (text.length < 1000) text = `${para}\n\n${text}`;
  return `${text}The end of part ${i}.\n\n`;
}

describe('figures after a 5 MB answer', () => {
  let home;
  let session;
  let pids;
  const ids = {};

  before(async () => {
    home = await freshHome({ control: true });
    const info = await signIn(binary, home);
    const listed = await agentAction(info.socket, 'chat.sessions.list', {});
    const made = await agentAction(info.socket, 'chat.sessions.create',
      { model: listed.data.sessions[0].agent_model, project_id: listed.data.sessions[0].project_id });
    assert.equal(made.success, true);
    ids.long = listed.data.sessions[0].id;
    ids.fresh = made.data.id;
    // The sidebar lists a session once it has a title or messages.
    assert.equal((await agentAction(info.socket, 'chat.sessions.rename', { session_id: made.data.id, title: FRESH })).success, true);
    session = await startSession(binary, { env: { ...home.env, ...OWN_COMPOSITING } });
    await session.waitForElement('.sidebar-chats .session-item', 60000);
    await session.command('POST', '/timeouts', { script: 120000 });
    console.log(`the program's window: ${compositingMode(session)}`);
    pids = processesUnder(session.program.pid, 'telmor-client');
    assert.equal(pids.web.length > 0, true, 'a web process');
  });
  after(() => endProgram(session, home));

  // Shows session `id` in the focused pane: the sidebar's rows are tried in turn (each turn may
  // reorder them or retitle the fresh session).
  async function open(id) {
    const rows = await session.execute(`return document.querySelectorAll('.sidebar-chats .session-item').length;`);
    for (let i = 0; i < rows; i += 1) {
      await session.execute(`document.querySelectorAll('.sidebar-chats .session-item')[${i}].click(); return true;`);
      const shown = await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-panel')?.getAttribute('data-session-id');`),
        { what: `session row ${i} shown` });
      if (shown === id) {
        await session.waitForElement('.pane.focused .chat-input-field', 30000);
        return;
      }
    }
    assert.fail(`session ${id} in the sidebar`);
  }

  // What the focused pane's timeline holds: its items in the page, their elements, their text
  // (the longest item's too), and text still waiting to be converted.
  const shape = () => session.execute(`
    const list = document.querySelector('.pane.focused .chat-messages');
    const items = [...list.querySelectorAll('.chat-msg')];
    return { items: items.length, elements: list.getElementsByTagName('*').length,
      text: list.textContent.length, longest: Math.max(0, ...items.map((i) => i.textContent.length)),
      waiting: list.querySelectorAll('.md-pending').length };`);
  const described = (s) => `${s.items} items, ${s.elements} elements, ${s.text} characters (longest item ${s.longest}), ${s.waiting} waiting`;

  // Once a turn has ended, the page still has the answer's last conversion to lay out: time it
  // (the layout it forces, then two frames), so what is measured next does not pay for it.
  const settle = async () => {
    await waitFor(async () => (await shape()).waiting === 0, { timeoutMs: 120000, what: 'the answer converted whole' });
    return session.command('POST', '/execute/async', {
      script: `const done = arguments[0]; const t = performance.now(); void document.body.offsetHeight;
        requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t)));`,
      args: [],
    });
  };

  const streaming = () => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') !== null;`);
  // The answer of the turn: the agent message after the last question in the page (the last
  // agent message once the question has left it), never the 5 MB answer read whole while this
  // turn's answer has not come yet, which would put the polling's own cost into the figures.
  const countShown = (needle) => session.execute(`const list = document.querySelector('.pane.focused .chat-messages');
    const question = [...list.querySelectorAll(':scope > .chat-msg.user')].at(-1);
    let answer = question ? question.nextElementSibling : [...list.querySelectorAll(':scope > .chat-msg.agent')].at(-1);
    while (answer && !answer.matches('.chat-msg.agent')) answer = answer.nextElementSibling;
    return answer ? answer.textContent.split(${JSON.stringify(needle)}).length - 1 : 0;`);

  // One turn of `chunks` chunks of `text(i)` sent as fast as the agent can; answers once every
  // chunk is shown and the turn ended, with the CPU seconds meanwhile.
  let turns = 0;
  async function turn(chunks, chunkText, needle) {
    turns += 1;
    await control(home, 'POST', '/control/ws/turns', { chunks, chunk_text: chunkText, delay_ms: 0 });
    const before = { client: cpuSeconds(pids.client), web: cpuSeconds(pids.web) };
    const input = await session.find('.pane.focused .chat-input-field');
    await input.click();
    await input.sendKeys(`turn ${turns}`);
    await session.pressKeys([Key.ENTER]);
    await waitFor(async () => !(await streaming()) && (await countShown(needle)) === chunks,
      { timeoutMs: 600000, intervalMs: 100, what: `turn ${turns}: all ${chunks} chunks shown` });
    return { client: cpuSeconds(pids.client) - before.client, web: cpuSeconds(pids.web) - before.web };
  }

  // Opens the context panel (the agent's own log, from the status bar), then types a key into
  // the composer; answers the time from the click to the frame after the key's echo, and closes
  // the panel again.
  async function panelThenKey() {
    await waitFor(async () => (await session.execute(`return document.querySelector('.statusbar-left')?.textContent ?? '';`)).includes('services'),
      { timeoutMs: 20000, what: 'the status bar with the services' });
    await session.execute(`document.querySelector('.statusbar-left > .status-item.clickable:last-child').click(); return true;`);
    await session.waitForElement('.svc-popover-item');
    // Found before the click: a lookup is the harness's step, not the user's.
    const input = await session.find('.pane.focused .chat-input-field');
    await session.execute(`
      const area = document.querySelector('.pane.focused .chat-input-area');
      const box = area.querySelector('.chat-input-container');
      const want = !box.classList.contains('has-text');
      window.__panelKey = null;
      const observer = new MutationObserver(() => {
        if (box.classList.contains('has-text') !== want) return;
        observer.disconnect();
        requestAnimationFrame(() => { window.__panelKey = performance.now() - window.__panelAt; });
      });
      observer.observe(box, { attributes: true });
      const own = [...document.querySelectorAll('.svc-popover-item')].find((i) => i.textContent.includes('telmor'));
      window.__panelAt = performance.now();
      own.click();
      return true;`);
    await input.sendKeys('x');
    const ms = await waitFor(() => session.execute('return window.__panelKey;'),
      { timeoutMs: 60000, intervalMs: 5, what: 'the key echoed after the panel opened' });
    assert.match(await session.execute('return document.querySelector(".context-panel").className;'), /open/);
    await input.sendKeys(BACKSPACE);
    await session.execute(`document.querySelector('.context-panel-close').click(); return true;`);
    await waitFor(async () => !/open/.test(await session.execute('return document.querySelector(".context-panel").className;')),
      { what: 'the panel closed' });
    await sleep(500);
    return ms;
  }

  // Scrolls the long session's timeline until the 5 MB answer is in view: once later turns
  // fill the view, opening the session again shows only those, and the answer would not be in
  // the page at all.
  async function showLongAnswer() {
    await waitFor(() => session.execute(`
      const list = document.querySelector('.pane.focused .chat-messages');
      const big = [...list.querySelectorAll('.chat-msg')].find((i) => i.textContent.length > 5000000);
      if (big) {
        const r = big.getBoundingClientRect();
        const l = list.getBoundingClientRect();
        if (r.bottom > l.top + 100 && r.top < l.bottom) return true;
      }
      list.scrollTop -= list.clientHeight / 2;
      return false;`), { timeoutMs: 60000, intervalMs: 200, what: 'the 5 MB answer in view' });
  }

  it('measures the panel and a turn after a 5 MB answer against a fresh session', async () => {
    // The panel's first opening in the program builds what later ones reuse: not a cost of
    // either session, so not in the figures.
    await open(ids.fresh);
    await sleep(1000);
    console.log(`the panel's first opening in the program, fresh session: ${(await panelThenKey()).toFixed(0)} ms`);
    await open(ids.long);
    const sections = 5000;
    // Every chunk its own section; the text of chunk i is the same each time (the agent repeats
    // one chunk text), so the numbering is by the turn's own chunk count.
    const chunk = section(12);
    const started = Date.now();
    const long = await turn(sections, chunk, 'The end of part');
    console.log(`the 5 MB answer (${sections} chunks of ${chunk.length} bytes): shown in ${Date.now() - started} ms, client CPU ${(long.client * 1000).toFixed(0)} ms, web ${(long.web * 1000).toFixed(0)} ms`);
    const settled = await settle();
    console.log(`then its last conversion laid out and painted in ${settled.toFixed(0)} ms; the timeline holds ${described(await shape())}`);

    const figures = { panel: [], panelFresh: [], web: [], webFresh: [], ratioPanel: [], ratioWeb: [] };
    for (let repeat = 1; repeat <= repeats(); repeat += 1) {
      // Alternating which goes first, as each turn lengthens its session a little.
      for (const fresh of repeat % 2 === 1 ? [false, true] : [true, false]) {
        await open(fresh ? ids.fresh : ids.long);
        if (!fresh) await showLongAnswer();
        await sleep(1000);
        const before = await shape();
        const panel = await panelThenKey();
        await sleep(1000);
        const t = await turn(5000, 'zq ', 'zq');
        await settle();
        (fresh ? figures.panelFresh : figures.panel).push(panel);
        (fresh ? figures.webFresh : figures.web).push(t.web);
        // The first time, the long session is still shown as the answer left it; later, it
        // was opened again from the sidebar (after the fresh one) and scrolled to the answer.
        const how = fresh ? 'fresh session' : `after the 5 MB answer${repeat === 1 ? ', view as the answer left it' : ', session opened again, scrolled to the answer'}`;
        console.log(`repeat ${repeat}, ${how}: panel opened to key painted ${panel.toFixed(0)} ms; 5,000-chunk turn web process CPU ${(t.web * 1000).toFixed(0)} ms, client ${(t.client * 1000).toFixed(0)} ms; the timeline held ${described(before)}`);
      }
      figures.ratioPanel.push(figures.panel.at(-1) / figures.panelFresh.at(-1));
      figures.ratioWeb.push(figures.web.at(-1) / figures.webFresh.at(-1));
    }
    console.log(`panel opened to next key painted, after the 5 MB answer: ${minMedianMax(figures.panel, ' ms')}`);
    console.log(`panel opened to next key painted, fresh session: ${minMedianMax(figures.panelFresh, ' ms')}`);
    console.log(`panel opened to next key painted, after 5 MB against fresh: ${minMedianMax(figures.ratioPanel, 'x')}`);
    console.log(`web process CPU of a 5,000-chunk turn, after 5 MB against fresh: ${minMedianMax(figures.ratioWeb, 'x')}`);
  });
});
