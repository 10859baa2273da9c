// Figures of the timeline in the real window, printed for the notes (never asserted as times):
// first screen of a 5,000-message session, chunk-to-applied latency while streaming at 30 chunks
// per second into it, frame times while scrolling it from the bottom to the top, and resident
// memory of the program and its web process with 10,000 messages against an empty session.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { processesUnder } from '../lib/processes.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

function residentMb(root) {
  const rss = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)?.[1] ?? 0) / 1024;
  const { client, web } = processesUnder(root);
  const sum = (pids) => pids.reduce((a, p) => a + rss(p), 0);
  return { client: sum(client), web: sum(web) };
}

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('timeline figures', () => {
  let home;
  let session;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    session = await startSession(binary, { env: home.env });
    await waitFor(() => session.execute(`return document.querySelector('#demo-state[data-connected="true"]') !== null;`),
      { timeoutMs: 30000, what: 'the engine connected' });
  });
  after(() => endProgram(session, home));

  // Streams 150 chunks at 30 per second into a new answer; each chunk carries a marker and the
  // time it was sent, and the page notes when it has painted it. Answers the latencies.
  async function streamAt30PerSecond(doneId) {
    await control(home, 'POST', '/control/ws/turns', { frames: [], end: 'none', store: false });
    await (await session.find('#demo-input')).sendKeys('stream');
    await session.pressKeys(['\uE007']);
    const rid = await waitFor(async () => {
      const { frames } = await control(home, 'GET', '/control/frames');
      const sent = frames.map((f) => JSON.parse(f.text)).filter((f) => f.action === 'chat.send');
      const last = sent.at(-1)?.request_id;
      return last !== undefined && last !== lastRequest ? last : null;
    }, { what: 'the turn' });
    lastRequest = rid;
    await session.execute(`window.__applied = {};
      const list = document.querySelector('.chat-messages');
      if (window.__observer) window.__observer.disconnect();
      window.__observer = new MutationObserver(() => {
        const last = [...list.querySelectorAll('.chat-msg.agent')].at(-1);
        if (!last) return;
        requestAnimationFrame(() => {
          for (const m of last.textContent.matchAll(/#c(\\d+)@(\\d+)#/g)) {
            if (!(m[1] in window.__applied)) window.__applied[m[1]] = Date.now() - Number(m[2]);
          }
        });
      });
      window.__observer.observe(list, { childList: true, subtree: true, characterData: true });
      return true;`);
    const chunks = 150;
    for (let i = 0; i < chunks; i++) {
      const text = i % 25 === 24 ? `\n\n\`\`\`js\nconst x${i} = ${i};\n\`\`\`\n\n#c${i}@${Date.now()}# ` : `word #c${i}@${Date.now()}# `;
      await control(home, 'POST', '/control/ws/send', { frames: [{ type: 'chunk', request_id: rid, data: { text } }] });
      await sleep(33);
    }
    const latencies = await waitFor(async () => {
      const got = await session.execute('return window.__applied;');
      return Object.keys(got).length >= chunks ? Object.values(got) : null;
    }, { timeoutMs: 20000, what: 'every chunk applied' });
    await control(home, 'POST', '/control/ws/send', { frames: [{ type: 'done', request_id: rid, data: { message_id: doneId, cancelled: false } }] });
    await waitFor(() => session.execute(`return document.querySelector('.chat-live-status') === null;`), { what: 'the turn to end' });
    return latencies;
  }
  let lastRequest;

  async function fill(count) {
    await session.execute(`const c = document.querySelector('#demo-count'); c.value = '${count}'; c.dispatchEvent(new Event('input', { bubbles: true })); return true;`);
    await waitFor(() => session.execute(`return document.querySelector('#demo-count').value === '${count}';`), { what: 'the count' });
    await session.execute(`document.querySelector('#demo-fill').click(); return true;`);
  }

  it('measures', async () => {
    await session.command('POST', '/timeouts', { script: 180000 });
    const settle = async () => { await sleep(1000); return residentMb(session.program.pid); };
    const empty = await settle();

    // First screen of 5,000 messages: from the click to the frame after the last one appears.
    const firstScreen = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const t0 = performance.now();
        const seen = () => [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 4999'));
        const obs = new MutationObserver(() => {
          if (!seen()) return;
          obs.disconnect();
          requestAnimationFrame(() => done(performance.now() - t0));
        });
        obs.observe(document.querySelector('.chat-messages'), { childList: true, subtree: true, characterData: true });
        document.querySelector('#demo-fill').click();`, args: [] });
    await session.screenshot(path.join(artifacts, 'timeline-bench-5000.png'));
    // Memory along the way, to see which step it grows in.
    const phases = [['empty', empty], ['5,000 messages shown', await settle()]];

    const latencies = await streamAt30PerSecond('bench-done-5000');
    // Scrolling from the bottom to the top: the frame times while the page scrolls 2,000 px a frame.
    const scroll = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const list = document.querySelector('.chat-messages');
        list.scrollTop = list.scrollHeight;
        const frames = [];
        let last = performance.now();
        const started = last;
        const step = (now) => {
          frames.push(now - last);
          last = now;
          const top = [...list.querySelectorAll('.chat-msg.user')].some((m) => m.textContent.includes('Question 0:'));
          if ((list.scrollTop === 0 && top) || now - started > 120000) { done({ frames, ms: now - started, top }); return; }
          list.scrollTop = Math.max(0, list.scrollTop - 2000);
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);`, args: [] });
    assert.ok(scroll.top, 'the first message was reached');
    phases.push(['after streaming and scrolling to the top', await settle()]);

    // The same stream into a session of 50 messages, in the same run: the ratio says whether a
    // chunk costs more in a long session, whatever this machine's frame times are.
    await fill(50);
    await waitFor(async () => {
      await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = m.scrollHeight; return true;`);
      return (await session.execute(`return document.querySelector('#demo-state').dataset.atBottom === 'true' && [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 49'));`)) || null;
    }, { what: '50 messages, at the end' });
    const shortLatencies = await streamAt30PerSecond('bench-done-50');

    // Memory with 10,000 messages against the empty session of the same run.
    await fill(10000);
    // The view was left at the top: go to the end, where the newest messages are.
    await waitFor(async () => {
      await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = m.scrollHeight; return true;`);
      await sleep(100);
      return (await session.execute(`return [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 9999'));`)) || null;
    }, { timeoutMs: 60000, what: '10,000 messages' });
    const full = await settle();
    phases.push(['10,000 messages at the end', full]);

    const f = (x) => x.toFixed(1);
    console.log(`first screen of 5,000 messages: ${f(firstScreen)} ms`);
    console.log(`chunk to applied at 30/s in 5,000 messages (${latencies.length} chunks): p50 ${f(quantile(latencies, 0.5))} ms, p95 ${f(quantile(latencies, 0.95))} ms`);
    console.log(`chunk to applied at 30/s in 50 messages (${shortLatencies.length} chunks): p50 ${f(quantile(shortLatencies, 0.5))} ms, p95 ${f(quantile(shortLatencies, 0.95))} ms`);
    console.log(`chunk to applied, 5,000 against 50 messages: p50 ${(quantile(latencies, 0.5) / quantile(shortLatencies, 0.5)).toFixed(2)}x, p95 ${(quantile(latencies, 0.95) / quantile(shortLatencies, 0.95)).toFixed(2)}x`);
    console.log(`scrolling bottom to top: ${scroll.frames.length} frames in ${f(scroll.ms)} ms, frame p50 ${f(quantile(scroll.frames, 0.5))} ms, p95 ${f(quantile(scroll.frames, 0.95))} ms, max ${f(Math.max(...scroll.frames))} ms`);
    for (const [name, mb] of phases) console.log(`resident memory, ${name}: client ${f(mb.client)} MB, web ${f(mb.web)} MB`);
    console.log(`resident memory: empty client ${f(empty.client)} MB + web ${f(empty.web)} MB; 10,000 messages client ${f(full.client)} MB + web ${f(full.web)} MB; growth ${f(full.client + full.web - empty.client - empty.web)} MB`);
  });
});
