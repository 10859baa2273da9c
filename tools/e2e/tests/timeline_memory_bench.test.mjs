// Memory of the timeline in the real window (figures for the notes, never asserted): resident
// memory of the program and its web process with an empty session, with 10,000 messages at the
// end, and after one scroll through the whole history and back, once with the web view's
// compositing as the platform chooses and once with it off. What is asserted are counts: during
// and after the scroll through, the page holds a window of items, not an element or a bridge
// node id per message.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { processesUnder } from '../lib/processes.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const f = (x) => x.toFixed(1);
const still_ms = 65000;

// Resident memory in MB: the program's and the web process's, and the web process's split by
// kind (anonymous: heaps; file: mapped libraries and fonts; shmem: buffers shared with the UI
// process), which says whether growth is the engine's heaps or something mapped.
function residentMb(root) {
  const field = (pid, name) => Number(readFileSync(`/proc/${pid}/status`, 'utf8')
    .match(new RegExp(`${name}:\\s+(\\d+)`))?.[1] ?? 0) / 1024;
  const { client, web } = processesUnder(root);
  const sum = (pids, name = 'VmRSS') => pids.reduce((a, p) => a + field(p, name), 0);
  return {
    client: sum(client),
    web: sum(web),
    webAnon: sum(web, 'RssAnon'),
    webFile: sum(web, 'RssFile'),
    webShmem: sum(web, 'RssShmem'),
  };
}

// What the page holds: the timeline's children, all elements, and the bridge's node ids.
const holdings = (session) => session.execute(`return {
  children: document.querySelector('.chat-messages').children.length,
  elements: document.getElementsByTagName('*').length,
  ...window.__telmorBridge.stats(),
};`);

describe('timeline memory figures', () => {
  let home;
  let session;
  after(async () => { if (home) await endProgram(session, home); });

  async function run(label, env) {
    home = await freshHome({ control: true });
    session = await startSession(binary, { env: { ...home.env, ...env } });
    await session.command('POST', '/timeouts', { script: 300000 });
    await waitFor(() => session.execute(`return document.querySelector('#demo-state[data-connected="true"]') !== null;`),
      { timeoutMs: 30000, what: 'the engine connected' });
    const settle = async () => { await sleep(2000); return residentMb(session.program.pid); };
    const empty = await settle();

    await session.execute(`const c = document.querySelector('#demo-count'); c.value = '10000'; c.dispatchEvent(new Event('input', { bubbles: true })); return true;`);
    await waitFor(() => session.execute(`return document.querySelector('#demo-count').value === '10000';`), { what: 'the count' });
    await session.execute(`document.querySelector('#demo-fill').click(); return true;`);
    const atEnd = () => session.execute(`return [...document.querySelectorAll('.chat-msg')].some((m) => m.textContent.includes('Answer 9999'));`);
    await waitFor(atEnd, { timeoutMs: 120000, what: '10,000 messages at the end' });
    const full = await settle();
    const heldAtEnd = await holdings(session);

    // Up to the first message 2,000 px a frame, and down to the last again.
    const trip = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const list = document.querySelector('.chat-messages');
        const has = (sel, text) => [...list.querySelectorAll(sel)].some((m) => m.textContent.includes(text));
        let up = true;
        let frames = 0;
        let most = 0;
        const step = () => {
          frames += 1;
          most = Math.max(most, list.children.length);
          if (up && list.scrollTop === 0 && has('.chat-msg.user', 'Question 0:')) up = false;
          if (!up && list.scrollTop + list.clientHeight >= list.scrollHeight - 2 && has('.chat-msg', 'Answer 9999')) {
            done({ frames, most });
            return;
          }
          if (frames > 20000) { done({ frames, most, stuck: true }); return; }
          list.scrollTop = up ? Math.max(0, list.scrollTop - 2000) : list.scrollTop + 2000;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);`, args: [] });
    assert.ok(!trip.stuck, `${label}: the trip through the history ended`);
    await waitFor(atEnd, { what: 'the end again' });
    const scrolled = await settle();
    const heldAfter = await holdings(session);
    // Left still: what the web process gives back by itself (its memory-pressure checks come
    // every half minute).
    await sleep(still_ms);
    const still = residentMb(session.program.pid);
    // WebDriver's screenshot of a web view that does not composite waits for a frame an idle page
    // never paints (it hung for the fetch's 5 minutes once the page had been still for 4 s), so
    // that window is not shot.
    if (env.WEBKIT_DISABLE_COMPOSITING_MODE === undefined) {
      await session.screenshot(path.join(artifacts, `timeline-memory-${label.replace(/\W+/g, '-')}.png`));
    }
    await endProgram(session, home);
    session = undefined;
    home = undefined;
    return { label, empty, full, scrolled, still, heldAtEnd, heldAfter, trip };
  }

  it('measures with compositing as chosen and with compositing off', async () => {
    await mkdir(artifacts, { recursive: true });
    const runs = [await run('compositing as chosen', {}), await run('compositing off', { WEBKIT_DISABLE_COMPOSITING_MODE: '1' })];
    for (const r of runs) {
      const grown = (m) => `client +${f(m.client - r.empty.client)} MB, web +${f(m.web - r.empty.web)} MB` +
        ` (anon +${f(m.webAnon - r.empty.webAnon)}, file +${f(m.webFile - r.empty.webFile)},` +
        ` shmem +${f(m.webShmem - r.empty.webShmem)})`;
      console.log(`${r.label}: empty client ${f(r.empty.client)} MB, web ${f(r.empty.web)} MB` +
        ` (anon ${f(r.empty.webAnon)}, file ${f(r.empty.webFile)}, shmem ${f(r.empty.webShmem)})`);
      console.log(`${r.label}: 10,000 messages at the end: ${grown(r.full)} (web ${f(r.full.web)} MB)`);
      console.log(`${r.label}: after one scroll through the history and back (${r.trip.frames} frames): ${grown(r.scrolled)} (web ${f(r.scrolled.web)} MB)`);
      console.log(`${r.label}: then ${still_ms / 1000} s still: ${grown(r.still)} (web ${f(r.still.web)} MB)`);
      console.log(`${r.label}: page holdings at the end ${JSON.stringify(r.heldAtEnd)}, after the trip ${JSON.stringify(r.heldAfter)}, most timeline children during it ${r.trip.most}`);
    }
    // Nothing is kept per message: after the trip the page holds a window's worth, far below
    // one element or node id per message of the 10,000.
    for (const r of runs) {
      assert.ok(r.trip.most <= 160, `${r.label}: ${r.trip.most} timeline children during the trip`);
      assert.ok(r.heldAfter.elements < 1000, `${r.label}: ${r.heldAfter.elements} elements`);
      assert.ok(r.heldAfter.nodes < 1000, `${r.label}: ${r.heldAfter.nodes} bridge node ids`);
      assert.equal(r.heldAfter.watched, r.heldAtEnd.watched, `${r.label}: nodes watched for size`);
    }
  });
});
