// Real pointer and keys for the real-window tests: presses, moves, drags and typing go through
// the X server (XTEST, by xdotool), so they pass through GTK and the window's own handlers as a
// person's would. WebDriver only finds elements and reads the page: an element's rectangle in
// the page is mapped to the screen through the window's position and the web view's offset in
// it, which one calibrating move measures.
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { waitFor } from './webdriver.mjs';

const BUTTON = Object.freeze({ left: 1, middle: 2, right: 3 });

function xdotool(...args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args, { timeout: 10000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`xdotool ${args.join(' ')}: ${stderr.trim() || err.message}`));
      else resolve(stdout);
    });
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes of the program's group: the program and those it started.
function groupMembers(leader) {
  const members = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === leader) members.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return members;
}

async function geometry(windowId) {
  const out = await xdotool('getwindowgeometry', '--shell', windowId);
  const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(out)?.[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// The program's shown window: the largest visible one of a process of the session's group.
async function findWindow(session) {
  return waitFor(async () => {
    let best = null;
    for (const pid of groupMembers(session.program.pid)) {
      let ids = [];
      try {
        ids = (await xdotool('search', '--onlyvisible', '--pid', String(pid))).split('\n').filter(Boolean);
      } catch {
        continue; // xdotool answers an error when nothing matches
      }
      for (const id of ids) {
        const g = await geometry(id);
        if (g.width > 1 && g.height > 1 && (best === null || g.width * g.height > best.area)) {
          best = { id, area: g.width * g.height };
        }
      }
    }
    return best?.id;
  }, { timeoutMs: 20000, what: "the program's window" });
}

// How a target names its element in a page script: a CSS selector, { css, text } for the first
// match whose trimmed text is `text`, or a WebDriver element.
function locate(target) {
  if (typeof target === 'string') {
    return { script: `return document.querySelector(${JSON.stringify(target)});`, args: [], what: target };
  }
  if (target && typeof target.ref === 'function') {
    return { script: 'return arguments[0];', args: [target], what: `element ${target.id}` };
  }
  const { css, text } = target;
  return {
    script: `return [...document.querySelectorAll(${JSON.stringify(css)})]
      .find((e) => e.textContent.trim() === ${JSON.stringify(text)}) ?? null;`,
    args: [],
    what: `${css} "${text}"`,
  };
}

export class XInput {
  constructor(session, windowId) {
    this.session = session;
    this.windowId = windowId;
    this.viewOffset = null; // the page's (0, 0) from the window's top left corner
  }

  // Binds to the session's program window; the pointer is calibrated on first use.
  static async attach(session) {
    const input = new XInput(session, await findWindow(session));
    await xdotool('windowfocus', input.windowId).catch(() => {});
    return input;
  }

  // Moves the pointer over the window and reads where the page saw it, which gives the web
  // view's place inside the window.
  async calibrate() {
    await this.session.execute(`if (!window.__xinputSeen) {
      window.__xinputSeen = { n: 0 };
      document.addEventListener('mousemove', (e) => {
        window.__xinputSeen = { n: window.__xinputSeen.n + 1, x: e.clientX, y: e.clientY };
      }, { capture: true, passive: true });
      // Presses as the page got them, before its handlers and after the ones that let it pass.
      window.__xinputPresses = { reached: 0, passed: 0 };
      document.addEventListener('mousedown', () => { window.__xinputPresses.reached += 1; }, { capture: true });
      window.addEventListener('mousedown', () => { window.__xinputPresses.passed += 1; });
      // Keys the page has had, modifiers aside: typing is done once they all arrived, and a
      // click after it cannot overtake them.
      window.__xinputKeys = 0;
      document.addEventListener('keyup', (e) => {
        if (!['Shift', 'Control', 'Alt', 'Meta', 'AltGraph'].includes(e.key)) window.__xinputKeys += 1;
      }, { capture: true });
    }`);
    const win = await geometry(this.windowId);
    const seenNow = () => this.session.execute('return window.__xinputSeen;');
    const moveTo = (p) => xdotool('mousemove', String(win.x + p.x), String(win.y + p.y));
    for (let attempt = 0; attempt < 20; attempt += 1) {
      // One move, read where the page saw it; a second move checks the offset it gives.
      const a = { x: 40 + attempt * 7, y: 40 + attempt * 5 };
      const b = { x: a.x + 5, y: a.y + 4 };
      try {
        const before = (await seenNow()).n;
        await moveTo(a);
        const seen = await waitFor(async () => {
          const s = await seenNow();
          return s.n > before ? s : null;
        }, { timeoutMs: 3000, what: 'the pointer in the page' });
        const offset = { x: a.x - seen.x, y: a.y - seen.y };
        await moveTo(b);
        await waitFor(async () => {
          const s = await seenNow();
          return s.x === b.x - offset.x && s.y === b.y - offset.y;
        }, { timeoutMs: 3000, what: 'the pointer where the offset puts it' });
        this.viewOffset = offset;
        return;
      } catch {
        // a move the page did not see (a grab, a busy page): try again elsewhere
      }
    }
    throw new Error('the page never saw the pointer move');
  }

  async screenPoint(x, y) {
    if (this.viewOffset === null) await this.calibrate();
    const win = await geometry(this.windowId);
    return { x: Math.round(win.x + this.viewOffset.x + x), y: Math.round(win.y + this.viewOffset.y + y) };
  }

  // The page point inside the target once it is shown, enabled, holds still over two frames and
  // is the topmost element there (nothing covers it). `at` picks a point of the rectangle in fractions
  // of its size (default its centre).
  async pointOf(target, { at = [0.5, 0.5], timeoutMs = 20000 } = {}) {
    const { script, args, what } = locate(target);
    return waitFor(async () => {
      const found = await this.session.command('POST', '/execute/async', {
        script: `const done = arguments[arguments.length - 1];
          const el = (() => { ${script} })(...arguments);
          if (!el || !el.isConnected || el.disabled === true) { done(null); return; }
          const rect = () => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
          const first = rect();
          requestAnimationFrame(() => requestAnimationFrame(() => {
            const [left, top, width, height] = rect();
            if (width < 1 || height < 1 || first.join() !== [left, top, width, height].join()) { done(null); return; }
            const x = left + width * ${at[0]};
            const y = top + height * ${at[1]};
            if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) { done(null); return; }
            const hit = document.elementFromPoint(x, y);
            done(hit !== null && (hit === el || el.contains(hit)) ? [x, y] : null);
          }));`,
        args: args.map((a) => a.ref()),
      });
      return found;
    }, { timeoutMs, intervalMs: 50, what: `${what} shown, still and uncovered` });
  }

  async moveTo(target, options) {
    const [x, y] = await this.pointOf(target, options);
    const p = await this.screenPoint(x, y);
    await xdotool('mousemove', String(p.x), String(p.y));
    return p;
  }

  // `holding` names a key held down around the press ("shift" extends a selection).
  async click(target, { button = 'left', at, holding } = {}) {
    await this.moveTo(target, { at });
    if (holding) await xdotool('keydown', holding, 'click', String(BUTTON[button]), 'keyup', holding);
    else await xdotool('click', String(BUTTON[button]));
  }

  rightClick(target, options = {}) { return this.click(target, { ...options, button: 'right' }); }

  async doubleClick(target, { at } = {}) {
    await this.moveTo(target, { at });
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
  }

  // Presses on the target, moves by (dx, dy) in `steps` moves, and releases. The moves start once
  // the page has the press; with `handled`, once its handlers are done with it (for a press that
  // hands the pointer to the window, which takes the pointer's place at that moment), and once
  // `ready` (when given) answers true: the page may follow moves only after it has drawn
  // something for the drag. `held`, when given, runs while the button is still down.
  async drag(target, dx, dy, { steps = 8, held, at, handled = false, ready } = {}) {
    const start = await this.moveTo(target, { at });
    const presses = () => this.session.execute('return window.__xinputPresses;');
    const before = await presses();
    await xdotool('mousedown', '1');
    try {
      const counter = handled ? 'passed' : 'reached';
      await waitFor(async () => (await presses())[counter] > before[counter],
        { what: `the page to ${handled ? 'handle' : 'see'} the press` });
      if (ready) await waitFor(ready, { what: 'the page to be ready for the drag' });
      // No distance, no moves: a press and release in place.
      for (let i = 1; (dx !== 0 || dy !== 0) && i <= steps; i += 1) {
        await pause(16);
        await xdotool('mousemove', String(Math.round(start.x + (dx * i) / steps)), String(Math.round(start.y + (dy * i) / steps)));
      }
      if (held) await held();
    } finally {
      await xdotool('mouseup', '1');
    }
  }

  // Sends keys and waits until the page has had `count` of them.
  async keys(count, ...args) {
    if (this.viewOffset === null) await this.calibrate();
    const had = () => this.session.execute('return window.__xinputKeys;');
    const before = await had();
    await xdotool('windowfocus', this.windowId).catch(() => {});
    await xdotool(...args);
    await waitFor(async () => (await had()) >= before + count, { what: `the page to have ${count} keys` });
  }

  // Presses keys by X names through the X server and returns once the server has them, without
  // asking the page anything: for typing while WebDriver's answers may lag behind the page. The
  // window has the focus since attach().
  send(...combos) { return xdotool('key', '--delay', '0', ...combos); }

  // Types text into whatever has the keyboard focus.
  type(text) { return this.keys([...text].length, 'type', '--delay', '15', '--', text); }

  // Presses keys by X names, each a combination such as "Return", "shift+Return", "ctrl+d".
  key(...combos) { return this.keys(combos.length, 'key', '--delay', '30', ...combos); }

  // The window's place and size on the screen.
  geometry() { return geometry(this.windowId); }

  // Resizes the window through the X server, as a window manager would, and waits until the page
  // has the new size (its viewport changes by what the window does).
  async resize(width, height) {
    const before = await geometry(this.windowId);
    const viewport = () => this.session.execute('return [innerWidth, innerHeight];');
    const [w0, h0] = await viewport();
    await xdotool('windowsize', this.windowId, String(width), String(height));
    await waitFor(async () => {
      const [w, h] = await viewport();
      return w === w0 + (width - before.width) && h === h0 + (height - before.height);
    }, { what: `the page at a ${width}x${height} window` });
  }
}
