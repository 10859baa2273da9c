// Figures of the context panel in the real window, printed for the notes (times are never
// asserted): from the click that opens a 20,000-line file (against a 2,000-line one in the same
// run), or a 5,000-line diff, to the frame after its first rows are painted. The agent's answers are scripted, so the time
// covers the exchange with the agent, the highlighting, the page's update and its layout.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { control } from '../lib/agent.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';
import { reachSignInGate } from '../lib/signed_in.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const panelDemo = process.env.TELMOR_E2E_PANEL_DEMO;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

function sourceLines(count) {
  const lines = [];
  for (let i = 0; i < count; i += 1) {
    switch (i % 5) {
      case 0: lines.push(`    // comment line ${i}`); break;
      case 1: lines.push(`    const value_${i} = compute("text", 42);`); break;
      case 2: lines.push('    if (value > 0x10) { return value; }'); break;
      case 3: lines.push(''); break;
      default: lines.push('export function handler(request) {');
    }
  }
  return lines;
}

function diffOf(count) {
  const body = sourceLines(count);
  const out = ['diff --git a/src/feature.js b/src/feature.js', '--- a/src/feature.js', '+++ b/src/feature.js'];
  body.forEach((line, i) => {
    if (i % 40 === 0) out.push(`@@ -${i},40 +${i},40 @@`);
    out.push(`${i % 3 === 0 ? '+' : i % 3 === 1 ? '-' : ' '}${line}`);
  });
  out.push('+// the last line of the diff');
  return out.join('\n');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

describe('context panel figures', () => {
  let home;
  after(async () => {
    if (home) {
      await stopAgent(home);
      await home.remove();
    }
  });

  // Clicks `opener` in the page and answers the time to the frame after the one in which
  // `ready()` (a function run in the page) first holds: the view's rows are in the page.
  async function paintedAfterClick(session, opener, ready) {
    return session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const ready = ${ready};
        const t0 = performance.now();
        const obs = new MutationObserver(() => {
          if (!ready()) return;
          obs.disconnect();
          // The first frame's callback runs before that frame's layout; the next one runs once
          // the rows have been laid out and painted.
          requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        });
        obs.observe(document.body, { childList: true, subtree: true, characterData: true });
        document.getElementById(${JSON.stringify(opener)}).click();`,
      args: [],
    });
  }
  const codeShown = (lines) => `() => document.querySelector('.ctx-code-meta')?.textContent === '${lines} lines'
    && document.querySelector('.ctx-code-content .ctx-code-line .ctx-code-ln')?.textContent === '1'`;

  it('measures a 20,000-line file against a 2,000-line one, and a 5,000-line diff, painted', async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    // The program brings the agent up; the panel demo then talks to it.
    await reachSignInGate(binary, home);
    const rounds = 7;
    const long = sourceLines(20000).join('\n');
    const short = sourceLines(2000).join('\n');
    const diff = diffOf(5000);
    // Each click on the other file's opener makes its view afresh, which loads again: the
    // answers alternate in the order of the clicks.
    const replies = [];
    for (let i = 0; i < rounds; i += 1) {
      replies.push({ body: { success: true, data: { content: short } } });
      replies.push({ body: { success: true, data: { content: long } } });
    }
    await control(home, 'POST', '/control/replies', { action: 'fs.read', replies });
    await control(home, 'POST', '/control/replies', { action: 'git.diff', reply: { body: { success: true, data: { diff } } } });

    const session = await startSession(panelDemo, { env: home.env });
    try {
      await session.waitForElement('#open-code');
      await session.command('POST', '/timeouts', { script: 120000 });
      const shortTimes = [];
      const longTimes = [];
      for (let i = 0; i < rounds; i += 1) {
        shortTimes.push(await paintedAfterClick(session, 'open-code-short', codeShown(2000)));
        longTimes.push(await paintedAfterClick(session, 'open-code', codeShown(20000)));
      }
      const rows = await session.execute('return document.querySelectorAll(".ctx-code-line").length;');
      assert.ok(rows > 0 && rows < 400, `rows in the page: ${rows}`);
      assert.ok(await session.execute('return document.querySelectorAll(".ctx-code-text .hl-kw").length > 0;'));
      // The whole file is reachable: at the end of the scroll range the last line is shown.
      await session.execute(`const c = document.querySelector('.ctx-code-content'); c.scrollTop = c.scrollHeight; return true;`);
      await waitFor(() => session.execute(`return [...document.querySelectorAll('.ctx-code-ln')].some((e) => e.textContent === '20000');`),
        { what: 'line 20000 after scrolling to the end' });
      await session.screenshot(path.join(artifacts, 'context_panel_bench-code.png'));

      const diffRows = diff.split('\n').length;
      const shown = await paintedAfterClick(session, 'open-diff',
        "() => !!document.querySelector('.ctx-diff-content .ctx-diff-line.hunk')");
      assert.ok((await session.execute('return document.querySelectorAll(".ctx-diff-line").length;')) < 400);
      await session.screenshot(path.join(artifacts, 'context_panel_bench-diff.png'));

      const f = (x) => x.toFixed(1);
      console.log(`2,000-line file, click to rows painted (${rounds}): median ${f(median(shortTimes))} ms, max ${f(Math.max(...shortTimes))} ms`);
      console.log(`20,000-line file, click to rows painted (${rounds}): median ${f(median(longTimes))} ms, max ${f(Math.max(...longTimes))} ms`);
      console.log(`20,000 vs 2,000 lines, ratio of medians: ${(median(longTimes) / median(shortTimes)).toFixed(2)}`);
      console.log(`5,000-line diff (${diffRows} lines with headers), click to rows painted: ${f(shown)} ms`);
    } finally {
      await session.close();
    }
  });
});
