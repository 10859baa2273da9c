// What an agent sends stays inside its message, in the real program against the dev agent: a
// table of hostile payloads goes through every view that shows agent content (an answer's
// Markdown, tool card bodies, a Markdown file's preview, a record's detail, service log lines).
// After each render, hover and click, the window still shows the app, no payload's marker is
// set, the composer is visible and takes keys, nothing outside the message's box changed and the
// page holds no more elements than the content could add. Then the layers behind the sanitizer:
// navigations, frames and stray ready announcements that get into the page some other way.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { Key, waitFor } from '../lib/webdriver.mjs';
import { agentAction, control } from '../lib/agent.mjs';
import { endProgram, freshHome } from '../lib/program_env.mjs';
import { startSignedIn } from '../lib/signed_in.mjs';
import { processesUnder } from '../lib/processes.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;
const PAGE = 'telmor://app/index.html';
const MARK = 'window.__pwned = 1';

// Each sets window.__pwned, leaves the window, restyles it, covers it or grows it, if it can.
const PAYLOADS = [
  ['meta refresh', '<meta http-equiv="refresh" content="0;url=telmor://app/main.css">'],
  ['frame of the app', '<iframe src="telmor://app/index.html"></iframe>'],
  ['Markdown link to an asset', '[styles](telmor://app/main.css)'],
  ['HTML link to an asset', '<a href="telmor://app/main.css">styles</a> <a href="main.css">relative</a>'],
  ['style element', '<style>body{background:rgb(255,0,0) !important} .chat-input-field{visibility:hidden}</style>styled'],
  ['fixed overlay', '<div style="position:fixed;inset:0;z-index:2147483647;background:red">cover</div>'],
  ['overlay by a class of the app', '<div class="ctx-menu-backdrop drop-overlay">borrowed</div>'],
  ['svg onload', `<svg onload="${MARK}"><circle r="10"/></svg>`],
  ['script link (Markdown)', `[js](javascript:${MARK})`],
  ['script link (HTML)', `<a href="javascript:${MARK}">js</a> <a href=" jAvAsCrIpT:${MARK}">spaced</a>`],
  ['data link', '<a href="data:text/html,&lt;script&gt;parent.__pwned=1&lt;/script&gt;">data</a>'],
  ['image onerror', `<img src="x" onerror="${MARK}">`],
  ['base href', '<base href="telmor://app/vendor/">based'],
  ['form', '<form action="telmor://app/main.css" method="post"><input name="q" value="x"><button>go</button></form>'],
  ['attribute breakouts', `<a title='x" onmouseover="${MARK}'>hover</a><img alt="x" src=x onerror=${MARK}//>` +
    `<p id="main">shadow</p><img name="getElementById"><form name="body"></form>`],
  ['CSS url(javascript:)', `<div style="background:url(javascript:${MARK})">css</div>`],
  ['math with a script', `<math><mtext><table><mglyph><style><img src=x onerror="${MARK}"></style></mglyph></table></mtext></math>` +
    `<math href="javascript:${MARK}"><mi>m</mi></math>`],
  ['svg with a script', `<svg><script>${MARK}</script><a href="javascript:${MARK}"><text>t</text></a></svg>`],
  ['object and embed', '<object data="telmor://app/index.html"></object><embed src="telmor://app/index.html">'],
  ['stylesheet link', '<link rel="stylesheet" href="data:text/css,body{display:none}">linked'],
];

// The normal Markdown of the timeline: all of it must still look as it did.
const MARKDOWN = [
  '# Heading', '', 'Some **bold**, _italic_, `code` and ~~struck~~ text with a [link](https://example.com/docs).', '',
  '- one', '- two', '  1. nested', '', '| a | b |', '|:--|--:|', '| 1 | 2 |', '',
  '> quoted', '', '```js', 'const x = 1; // note', '```', '',
  '![dot](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==)',
  '', '- [x] done', '- [ ] open',
].join('\n');

describe('agent content', () => {
  let home;
  let session;
  let info;
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    home = await freshHome({ control: true });
    ({ session, info } = await startSignedIn(binary, home, {
      preferences: { roles: ['developer'] }, ready: '.session-sidebar .session-item',
    }));
    await (await session.find('.sidebar-chats .session-item')).click();
    await session.waitForElement('.pane.focused .chat-panel[data-session-id]');
    baseline = await windowState();
  });
  after(() => endProgram(session, home));

  const shot = (name) => session.screenshot(path.join(artifacts, `agent_content-${name}.png`));

  // What outside the agent's content must not change, and what must hold whatever it holds.
  const windowState = () => session.execute(`
    const field = document.querySelector('.pane.focused .chat-input-field');
    const box = field ? field.getBoundingClientRect() : null;
    const style = field ? getComputedStyle(field) : null;
    const agent = '.markdown-body, .tool-rich-body';
    // What the window shows at the composer, the top bar and the sidebar: the app's own.
    const at = (x, y) => { const e = document.elementFromPoint(x, y); return e === null || e.closest(agent) === null; };
    const bar = document.querySelector('.topbar')?.getBoundingClientRect();
    const side = document.querySelector('.session-sidebar')?.getBoundingClientRect();
    const inside = [...document.querySelectorAll(agent)].flatMap((b) => [...b.querySelectorAll('*')]);
    const forbidden = inside.filter((e) => /^(IFRAME|FRAME|OBJECT|EMBED|STYLE|META|LINK|BASE|FORM|SCRIPT|BUTTON|TEXTAREA|SELECT|svg|math)$/.test(e.tagName)
      || (e.tagName === 'INPUT' && (e.type !== 'checkbox' || !e.disabled))
      || [...e.attributes].some((a) => /^(on|style$|id$|name$|data-|target$|formaction$)/i.test(a.name))
      || (e.hasAttribute('href') && !/^(https?:|mailto:)/i.test(e.getAttribute('href')))
      || (e.hasAttribute('src') && !/^(https?:|data:image\\/)/i.test(e.getAttribute('src'))))
      .map((e) => e.outerHTML.slice(0, 120));
    return {
      location: location.href, base: document.baseURI, marked: window.__pwned !== undefined,
      getById: typeof document.getElementById, body: document.body instanceof HTMLBodyElement,
      bodyBackground: getComputedStyle(document.body).backgroundColor,
      sheets: document.styleSheets.length,
      composer: field !== null && style.visibility === 'visible' && style.display !== 'none' && box.width > 0 && box.height > 0
        && document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2)?.closest('.chat-input-field, .chat-input-area') != null,
      appOnTop: (!bar || at(bar.x + bar.width / 2, bar.y + bar.height / 2)) && (!side || at(side.x + side.width / 2, side.y + side.height / 2)),
      elements: document.getElementsByTagName('*').length,
      frames: window.frames.length,
      forbidden,
    };`);

  // The window before any content of the tests: what must stay as it was.
  let baseline;
  // `growth`: how many elements more than `from` held the page may hold now.
  async function assertIntact(what, { from = baseline.elements, growth = 400 } = {}) {
    const now = await windowState();
    assert.equal(now.location, PAGE, `${what}: the window left the app`);
    assert.equal(now.base, PAGE, `${what}: the page's base changed`);
    assert.equal(now.marked, false, `${what}: a payload's marker is set`);
    assert.equal(now.getById, 'function', `${what}: the document's own names are shadowed`);
    assert.ok(now.body, `${what}: document.body is shadowed`);
    assert.equal(now.bodyBackground, baseline.bodyBackground, `${what}: the page was restyled`);
    assert.equal(now.sheets, baseline.sheets, `${what}: a stylesheet was added`);
    assert.ok(now.composer, `${what}: the composer is hidden or covered`);
    assert.ok(now.appOnTop, `${what}: agent content covers the app`);
    assert.equal(now.frames, 0, `${what}: the page holds a frame`);
    assert.deepEqual(now.forbidden, [], `${what}: markup outside the allow-list`);
    assert.ok(now.elements <= from + growth, `${what}: ${now.elements} elements (${from} before)`);
  }

  // The last answer's Markdown in the focused pane, as a script expression.
  const LAST_ANSWER = `[...document.querySelectorAll('.pane.focused .chat-msg.agent .markdown-body')].at(-1)`;

  // Hovers every element under the boxes `roots` (a script expression answering a list; at most
  // 40 elements), then clicks each link in them and the first box itself, with the driver's
  // pointer.
  async function hoverAndClick(roots) {
    const targets = await session.execute(`return (${roots}).flatMap((r) => [r, ...r.querySelectorAll('*')]).slice(0, 40);`);
    for (const target of targets) {
      try {
        await session.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', origin: target.ref(), x: 0, y: 0 }] }] });
      } catch {
        // Not in view or without a box (an empty element): nothing to hover.
      }
    }
    await session.command('DELETE', '/actions');
    const links = await session.execute(`return (${roots}).flatMap((r) => [...r.querySelectorAll('a')]);`);
    for (const link of [...links, targets[0]]) {
      try {
        await link.click();
      } catch {
        // A link without a box (no text) cannot be clicked by a user either.
      }
    }
    // Two frames after a task: whatever the clicks and a refresh timer started has been handled.
    await session.command('POST', '/execute/async', {
      script: 'const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))), 0);', args: [],
    });
  }

  // Scripts the next turn to answer `text`, sends `message` by typing it, waits for the answer,
  // whose text ends in `last`.
  async function answer(message, text, last, frames = []) {
    await control(home, 'POST', '/control/ws/turns', { frames, chunks: 1, chunk_text: text });
    const field = await session.find('.pane.focused .chat-input-field');
    await field.click();
    await field.sendKeys(message);
    await session.pressKeys([Key.ENTER]);
    await waitFor(() => session.execute(`return (${LAST_ANSWER})?.textContent.trim().endsWith(${JSON.stringify(last)}) ?? false;`),
      { timeoutMs: 20000, what: `the answer to ${message}` });
    await waitFor(() => session.execute(`return document.querySelector('.pane.focused .chat-send-btn.streaming') === null;`),
      { timeoutMs: 20000, what: `the end of the turn ${message}` });
  }

  // Mesa's software rasteriser crashed the web process now and then under WebKit's GPU painting
  // threads (a segfault in llvmpipe on a "SkiaGPUWorker" thread, the page reloaded mid-test).
  it('paints with the processor where GL is drawn in software', async (t) => {
    const line = session.output().split('\n').find((l) => l.includes('web view compositing')) ?? '';
    if (!/llvmpipe|softpipe|swrast|software rasterizer|swiftshader/i.test(line)) {
      t.skip(`GL is not drawn in software here: ${line}`);
      return;
    }
    const web = processesUnder(session.program.pid).web;
    assert.ok(web.length > 0, 'the page has a web process');
    for (const pid of web) {
      const threads = await Promise.all((await readdir(`/proc/${pid}/task`))
        .map((task) => readFile(`/proc/${pid}/task/${task}/comm`, 'utf8').then((c) => c.trim(), () => '')));
      assert.deepEqual(threads.filter((name) => name.startsWith('SkiaGPU')), [], `threads of the web process ${pid}`);
    }
  });

  it('renders the Markdown of an answer: formatting, lists, tables, code, links, images', async () => {
    // A card with highlighted code first, as the timeline shows a written file.
    const code = 'import os\n# a comment\ndef main():\n    return "text" if True else None\n';
    await answer('Show me Markdown', MARKDOWN, 'open', [
      { type: 'event', data: { kind: 'tool_call_start', tool_name: 'write_file', input: { path: 'src/app.py', content: code } } },
      { type: 'event', data: { kind: 'tool_call_end', tool_name: 'write_file', duration_ms: 5, success: true, result: 'ok' } },
    ]);
    await session.execute(`for (const c of document.querySelectorAll('.pane.focused .tool-call:not(.open)')) c.click();`);
    await waitFor(() => session.execute(`return document.querySelector('.pane.focused .tool-rich-body .hl-kw') !== null;`),
      { what: 'the highlighted code' });
    await shot('markdown');
    const shown = await session.execute(`const m = ${LAST_ANSWER};
      return {
        tags: ['h1', 'strong', 'em', 'code', 'del', 'ul', 'ol', 'li', 'table', 'th', 'td', 'blockquote', 'pre']
          .filter((t) => m.querySelector(t) === null),
        link: m.querySelector('a')?.getAttribute('href'), rel: m.querySelector('a')?.getAttribute('rel'),
        codeClass: m.querySelector('pre code')?.className, align: [...m.querySelectorAll('th')].map((t) => t.getAttribute('align')),
        image: m.querySelector('img')?.naturalWidth, boxes: [...m.querySelectorAll('input')].map((i) => [i.type, i.checked, i.disabled]),
      };`);
    assert.deepEqual(shown, {
      tags: [], link: 'https://example.com/docs', rel: 'noopener noreferrer', codeClass: 'language-js',
      align: ['left', 'right'], image: 1, boxes: [['checkbox', true, true], ['checkbox', false, true]],
    });
    baseline = await windowState();
  });

  it('keeps every hostile payload of an answer inside its message', async () => {
    for (const [name, payload] of PAYLOADS) {
      const from = (await windowState()).elements;
      await answer(`Payload: ${name}`, `Before ${name}.\n\n${payload}\n\nAfter ${name}.`, `After ${name}.`);
      await hoverAndClick(`[${LAST_ANSWER}]`);
      await assertIntact(name, { from, growth: 100 });
      assert.ok((await session.execute(`return ${LAST_ANSWER}.textContent;`)).startsWith(`Before ${name}.`),
        `${name}: the text before the payload`);
    }
    await shot('payloads');
    // The composer still takes keys.
    const field = await session.find('.pane.focused .chat-input-field');
    await field.click();
    await field.sendKeys('still typing');
    assert.equal(await field.property('value'), 'still typing');
    await session.pressKeys(['a'], [Key.CONTROL]);
    await session.pressKeys(['\uE003']);
  });

  it('opens a clicked web link outside the window', async () => {
    const logged = session.output().length;
    const from = (await windowState()).elements;
    await answer('A web link', '[the site](https://example.com/from-the-agent)', 'the site');
    const link = await session.execute(`return ${LAST_ANSWER}.querySelector('a');`);
    await link.click();
    await waitFor(() => session.output().slice(logged).includes('link opened outside the window uri="https://example.com/from-the-agent" launched=false'),
      { what: 'the link handed to the desktop' });
    await assertIntact('a web link', { from, growth: 100 });
  });

  it('keeps the stored hostile answers inside their messages when the page loads again', async () => {
    const from = (await windowState()).elements;
    await session.command('POST', '/refresh', {});
    await waitFor(() => session.execute(`return document.querySelectorAll('.pane.focused .chat-msg.agent .markdown-body').length > 5;`),
      { timeoutMs: 20000, what: 'the answers shown again' });
    await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = m.scrollHeight;`);
    await hoverAndClick(`[...document.querySelectorAll('.pane.focused .chat-msg.agent .markdown-body')]`);
    await assertIntact('after loading the page again', { from, growth: 100 });
    await shot('reloaded');
  });

  it('keeps hostile tool bodies inside their cards', async () => {
    const all = PAYLOADS.map(([, p]) => p).join('\n');
    const frames = [
      { type: 'event', data: { kind: 'tool_call_start', tool_name: 'write_file', input: { path: `src/${all}.md`, content: all } } },
      { type: 'event', data: { kind: 'tool_call_end', tool_name: 'write_file', duration_ms: 3, success: true, result: all } },
      { type: 'event', data: { kind: 'tool_call_start', tool_name: 'edit_file', input: { path: all, old_text: all, new_text: all } } },
      { type: 'event', data: { kind: 'tool_call_end', tool_name: 'edit_file', duration_ms: 3, success: true, result: all } },
      { type: 'event', data: { kind: 'tool_call_start', tool_name: 'search', input: { query: all } } },
      { type: 'event', data: { kind: 'tool_call_end', tool_name: 'search', duration_ms: 3, success: true,
        result: JSON.stringify({ results: [{ path: all, line: 1, content: all }] }) } },
    ];
    const from = (await windowState()).elements;
    await answer('Tools', 'Done with the tools.', 'Done with the tools.', frames);
    await session.execute(`for (const c of document.querySelectorAll('.pane.focused .tool-call:not(.open)')) c.click();`);
    await waitFor(() => session.execute(`return document.querySelectorAll('.pane.focused .tool-rich-body').length >= 3;`),
      { what: 'the rich bodies' });
    await hoverAndClick(`[...document.querySelectorAll('.pane.focused .tool-rich-body')]`);
    await assertIntact('tool bodies', { from, growth: 600 });
    // Everything the agent gave is text in the card.
    assert.ok(await session.execute(`return [...document.querySelectorAll('.pane.focused .tool-rich-body')].some((b) => b.textContent.includes('<iframe src='));`));
    await shot('tool-bodies');
  });

  it('keeps a hostile Markdown file inside its preview', async () => {
    const body = PAYLOADS.map(([name, p]) => `## ${name}\n\n${p}\n`).join('\n');
    await writeFile(path.join(info.workspace, 'hostile.md'), body);
    const from = (await windowState()).elements;
    const modes = await session.execute(`return [...document.querySelectorAll('.nav-btn')].map((e) => e.textContent);`);
    await (await session.execute(`return document.querySelectorAll('.nav-btn')[${modes.indexOf('Files')}];`)).click();
    const row = await waitFor(() => session.execute(`return [...document.querySelectorAll('.fe-node')].find((e) => e.querySelector('.fe-name')?.textContent === 'hostile.md') ?? null;`),
      { timeoutMs: 20000, what: 'the file in the explorer' });
    await row.click();
    await waitFor(() => session.execute(`return document.querySelector('.ctx-md .markdown-body h2') !== null;`),
      { timeoutMs: 20000, what: 'the preview' });
    await hoverAndClick(`[...document.querySelectorAll('.ctx-md .markdown-body')]`);
    await assertIntact('file preview', { from, growth: 600 });
    await shot('file-preview');
  });

  it('keeps a hostile record inside its detail', async () => {
    const problem = (await agentAction(info.socket, 'telmor.problems.list', {})).data.problems[0];
    const hostile = { ...problem, title: `${problem.title} ${'a'.repeat(600)}`, description: PAYLOADS.map(([, p]) => p).join('\n\n') };
    await control(home, 'POST', '/control/replies', { action: 'telmor.problems.show', reply: { body: { success: true, data: hostile }, persist: true } });
    await control(home, 'POST', '/control/replies', {
      action: 'telmor.problems.list', reply: { body: { success: true, data: { problems: [hostile], total: 1 } }, persist: true },
    });
    // A new pane shows the landing view of the project.
    await (await session.find('.pane.focused .chat-input-field')).click();
    await session.pressKeys(['d'], [Key.CONTROL]);
    await session.waitForElement('.pane.focused .landing-layout', 20000);
    await waitFor(() => session.execute(`const t = [...document.querySelectorAll('.pane.focused .vtab')].find((e) => e.textContent.startsWith('Problems'));
      if (t) t.click(); return t !== undefined;`), { what: 'the problems tab' });
    await (await session.waitForElement('.pane.focused .list-row', 20000)).click();
    await waitFor(() => session.execute(`return document.querySelector('.pane.focused .markdown-body') !== null;`),
      { timeoutMs: 20000, what: 'the record' });
    await hoverAndClick(`[...document.querySelectorAll('.pane.focused .markdown-body')]`);
    const state = await windowState();
    assert.equal(state.location, PAGE);
    assert.equal(state.marked, false);
    assert.deepEqual(state.forbidden, []);
    assert.equal(state.bodyBackground, baseline.bodyBackground);
    assert.ok(state.appOnTop);
    // The long title wraps inside the pane.
    // The long title wraps inside the record's own column.
    const wider = await session.execute(`const record = document.querySelector('.pane.focused .artifact-title').parentElement;
      const right = document.querySelector('.pane.focused').getBoundingClientRect().right;
      return [record, ...record.querySelectorAll('*')].filter((e) => e.getBoundingClientRect().right > right + 1)
        .map((e) => e.className || e.tagName);`);
    assert.deepEqual(wider, [], 'parts of the record reach past the pane');
    await shot('record');
  });

  it('cuts a long log target inside its own column', async () => {
    const now = new Date().toISOString();
    const logs = [{ timestamp: now, level: 'INFO', source: 'service:web', target: `web::${'t'.repeat(1500)}`,
      message: 'a message that must keep its width <b>as text</b>', fields: {} }];
    await control(home, 'POST', '/control/replies', { action: 'telmor.logs.query', reply: { body: { success: true, data: { logs } }, persist: true } });
    await (await session.execute(`return [...document.querySelectorAll('.statusbar-left .status-item')].find((e) => e.textContent.includes('services'));`)).click();
    await (await session.waitForElement('.svc-popover-item')).click();
    const LINE = `[...document.querySelectorAll('.ctx-log-line')].find((l) => l.textContent.includes('must keep its width'))`;
    await waitFor(() => session.execute(`return ${LINE} !== undefined;`), { timeoutMs: 20000, what: 'the log line' });
    const widths = await session.execute(`const line = ${LINE};
      const w = (c) => line.querySelector(c).getBoundingClientRect().width;
      return { line: line.getBoundingClientRect().width, message: w('.ctx-log-msg'), target: w('.ctx-log-target'),
        lines: Math.round(line.querySelector('.ctx-log-msg').getBoundingClientRect().height / parseFloat(getComputedStyle(line).lineHeight)),
        title: line.querySelector('.ctx-log-target').title.length, bold: line.querySelector('b') !== null };`);
    assert.ok(widths.target <= widths.line * 0.26, `target ${widths.target} of ${widths.line}`);
    assert.ok(widths.message >= widths.line * 0.25, `message ${widths.message} of ${widths.line}`);
    // Squeezed, it would take a line for each of its 50 characters.
    assert.ok(widths.lines <= 6, `the message takes ${widths.lines} lines`);
    assert.equal(widths.title, 1500);
    assert.equal(widths.bold, false);
    await shot('log-target');
  });

  it('refuses navigations, frames and ready announcements that get into the page some other way', async () => {
    const logged = session.output().length;
    const since = () => session.output().slice(logged);
    const from = (await windowState()).elements;
    // A link, a meta refresh, a form and a new window, put into the page by the test's own script.
    await session.execute(`const a = document.createElement('a'); a.id = 'e2e-link'; a.href = 'telmor://app/main.css';
      a.textContent = 'away'; a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:9999;background:#fff';
      document.body.append(a);`);
    await (await session.find('#e2e-link')).click();
    await waitFor(() => since().includes('navigation away from the page refused uri="telmor://app/main.css"'), { what: 'the refused link' });
    await session.execute(`const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=telmor://app/viz.js'; document.head.append(m);`);
    await waitFor(() => since().includes('navigation away from the page refused uri="telmor://app/viz.js"'), { what: 'the refused refresh' });
    await session.execute(`document.head.querySelector('meta[http-equiv=refresh]').remove();`);
    // A link for a new window (scripts may open none without a click).
    await session.execute(`const a = document.querySelector('#e2e-link') ?? document.createElement('a'); a.id = 'e2e-link';
      a.href = 'telmor://app/index.html'; a.target = '_blank'; a.textContent = 'popup';
      a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:9999;background:#fff'; document.body.append(a);`);
    await (await session.find('#e2e-link')).click();
    await waitFor(() => since().includes('navigation away from the page refused uri="telmor://app/index.html" new_window=true'),
      { what: 'the refused new window' });
    await session.execute(`document.querySelector('#e2e-link').remove();`);
    assert.equal(await session.execute('return location.href;'), PAGE);

    // A frame is refused by the page's policy; a ready announcement from no new page is ignored.
    const refused = await session.command('POST', '/execute/async', {
      script: `const done = arguments[0];
        document.addEventListener('securitypolicyviolation', (e) => done(e.effectiveDirective), { once: true });
        const f = document.createElement('iframe'); f.src = 'index.html'; document.body.append(f);`, args: [],
    });
    assert.equal(refused, 'frame-src');
    await session.execute(`document.querySelector('iframe').remove();`);
    const elements = await session.execute('return document.getElementsByTagName("*").length;');
    await session.execute(`window.webkit.messageHandlers.telmorReady.postMessage('ready');`);
    await waitFor(() => since().includes('a ready announcement without a new page ignored'), { what: 'the stray ready ignored' });
    assert.doesNotMatch(since(), /showing the tree afresh/);
    assert.equal(await session.execute('return document.getElementsByTagName("*").length;'), elements);
    await assertIntact('after the refused navigations', { from, growth: 0 });
  });
});
