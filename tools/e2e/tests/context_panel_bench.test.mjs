// Figures of the context panel in the real window, printed for the notes (times are never
// asserted): from the click that opens a 20,000-line file, or a 5,000-line diff, to the frame
// after its last highlighted line is in the page. The agent's answers are scripted, so the time
// covers the exchange with the agent, the highlighting, the page's update and its layout.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from '../lib/webdriver.mjs';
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

describe('context panel figures', () => {
  let home;
  after(async () => {
    if (home) {
      await stopAgent(home);
      await home.remove();
    }
  });

  // Clicks `opener` in the page and answers the time to the frame after the one in which the last
  // child of `container` (the view's last block of rows) satisfies `lastIs` (a function of that element, in the page). The check looks at
  // one element only, so watching the page costs nothing however many rows it gains.
  async function paintedAfterClick(session, opener, container, lastIs) {
    return session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        const lastIs = ${lastIs};
        const t0 = performance.now();
        const obs = new MutationObserver(() => {
          const last = document.querySelector(${JSON.stringify(container)})?.lastElementChild;
          if (!last || !lastIs(last)) return;
          obs.disconnect();
          // The first frame's callback runs before that frame's layout; the next one runs once
          // the rows have been laid out and painted.
          requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        });
        obs.observe(document.body, { childList: true, subtree: true });
        document.getElementById(${JSON.stringify(opener)}).click();`,
      args: [],
    });
  }

  it('measures a 20,000-line file and a 5,000-line diff painted', async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    // The program brings the agent up; the panel demo then talks to it.
    await reachSignInGate(binary, home);
    const file = sourceLines(20000).join('\n');
    const diff = diffOf(5000);
    await control(home, 'POST', '/control/replies', { action: 'fs.read', reply: { body: { success: true, data: { content: file } } } });
    await control(home, 'POST', '/control/replies', { action: 'git.diff', reply: { body: { success: true, data: { diff } } } });

    const session = await startSession(panelDemo, { env: home.env });
    try {
      await session.waitForElement('#open-code');
      await session.command('POST', '/timeouts', { script: 120000 });
      const code = await paintedAfterClick(session, 'open-code', '.ctx-code-content > :last-child',
        "(e) => e.querySelector('.ctx-code-ln')?.textContent === '20000'");
      assert.equal(await session.execute('return document.querySelectorAll(".ctx-code-ln").length;'), 20000);
      assert.equal(await session.execute('return document.querySelector(".ctx-code-meta").textContent;'), '20000 lines');
      assert.ok(await session.execute('return document.querySelectorAll(".ctx-code-text .hl-kw").length > 0;'));
      await session.screenshot(path.join(artifacts, 'context_panel_bench-code.png'));

      const diffRows = diff.split('\n').length;
      const lastLine = diff.split('\n').at(-1).slice(1);
      const shown = await paintedAfterClick(session, 'open-diff', '.ctx-diff-content > :last-child',
        `(e) => e.textContent.includes(${JSON.stringify(lastLine)})`);
      assert.equal(await session.execute('return document.querySelectorAll(".ctx-diff-text").length;'), diffRows);
      assert.ok((await session.execute('return document.querySelectorAll(".ctx-diff-line.hunk").length;')) > 0);
      await session.screenshot(path.join(artifacts, 'context_panel_bench-diff.png'));

      console.log(`20,000-line file, click to highlighted view painted: ${code.toFixed(1)} ms`);
      console.log(`5,000-line diff (${diffRows} lines with headers), click to classified view painted: ${shown.toFixed(1)} ms`);
    } finally {
      await session.close();
    }
  });
});
