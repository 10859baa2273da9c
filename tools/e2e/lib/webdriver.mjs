// A small W3C WebDriver client over fetch: just the commands our end-to-end tests use.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import net from 'node:net';
import { listensOn } from './processes.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const Key = Object.freeze({ ENTER: '\uE007', SHIFT: '\uE008', CONTROL: '\uE009' });

// A port below the range the system hands out for port 0 and for outgoing connections, free when
// probed. A port from that range, free for the moment between a probe and the listener that
// takes it, can be given to any other process meanwhile: another test's listener, or a
// connection's own end.
export async function quietPort() {
  const [low] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  for (;;) {
    const port = 10000 + Math.floor(Math.random() * (low - 10000));
    const free = await new Promise((resolve) => {
      const probe = net.createServer();
      probe.once('error', () => resolve(false));
      probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
    });
    if (free) return port;
  }
}

// Polls `probe` until it returns a truthy value, at most `timeoutMs`; returns that value.
export async function waitFor(probe, { timeoutMs = 10000, intervalMs = 25, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

class WebDriverError extends Error {}

// A child that could not be started at all has no exit code but has ended all the same.
const ended = (child) => child.exitCode !== null || child.signalCode !== null || child.pid === undefined;

// Starts `command` in a process group of its own, so whatever it starts can be ended with it.
// What it prints goes on to ours and is kept in `printed.text` for tests to read.
function spawnGroup(command, args, env, printed) {
  const child = spawn(command, args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  for (const [from, to] of [[child.stdout, process.stdout], [child.stderr, process.stderr]]) {
    from.on('data', (chunk) => {
      printed.text += chunk.toString();
      to.write(chunk);
    });
  }
  child.exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve(code ?? signal));
    child.once('error', (err) => resolve(err.message));
  });
  return child;
}

// Ends the process group of `child`, which would otherwise hold the test's output open.
async function stopGroup(child) {
  try {
    if (child.pid !== undefined) process.kill(-child.pid, 'SIGTERM');
  } catch (err) {
    if (err.code !== 'ESRCH') throw err;
  }
  await child.exited;
}

const ATTEMPTS = 3;

// Starts a process that listens on a port it is told (`start(port)` spawns it), on a quiet port,
// and resolves once that process itself listens there: whatever else answers on the port is not
// it. A port another process took meanwhile, which `taken` finds in what it printed, is given up
// for another one.
async function startListening(what, start, taken, printed, timeoutMs) {
  for (let attempt = 1; ; attempt += 1) {
    const port = await quietPort();
    const from = printed.text.length;
    const child = start(port);
    let state;
    try {
      state = await waitFor(() => {
        if (listensOn(child.pid, port)) return 'listening';
        if (taken.test(printed.text.slice(from))) return 'taken';
        return ended(child) ? 'ended' : null;
      }, { timeoutMs, what: `${what} to listen on port ${port}` });
    } catch (err) {
      await stopGroup(child);
      throw err;
    }
    if (state === 'listening') return { child, port };
    await stopGroup(child);
    if (state === 'ended') throw new Error(`${what} ended (${await child.exited}) before it listened on port ${port}`);
    if (attempt === ATTEMPTS) throw new Error(`${what} found port ${port} taken, ${ATTEMPTS} ports in turn`);
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  ref() { return { [ELEMENT]: this.id }; }
  click() { return this.session.command('POST', `/element/${this.id}/click`, {}); }
  sendKeys(text) { return this.session.command('POST', `/element/${this.id}/value`, { text }); }
  text() { return this.session.command('GET', `/element/${this.id}/text`); }
  property(name) { return this.session.command('GET', `/element/${this.id}/property/${name}`); }
}

export class Session {
  // `program`: the program the session was started with (null when it was attached to one
  // running already); `printed.text`: what the driver and the program printed.
  constructor(base, id, { driver, program, printed }) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.program = program;
    this.printed = printed;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      throw new WebDriverError(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    }
    return reply.value;
  }

  wrap(value) {
    if (value && typeof value === 'object' && ELEMENT in value) return new Element(this, value[ELEMENT]);
    return value;
  }

  async find(css) {
    return this.wrap(await this.command('POST', '/element', { using: 'css selector', value: css }));
  }

  // Waits for the element to exist.
  waitForElement(css, timeoutMs = 10000) {
    return waitFor(() => this.find(css), { timeoutMs, what: `element ${css}` });
  }

  async execute(script, ...args) {
    const plain = args.map((a) => (a instanceof Element ? a.ref() : a));
    return this.wrap(await this.command('POST', '/execute/sync', { script, args: plain }));
  }

  activeElementId() { return this.command('GET', '/element/active').then((v) => v[ELEMENT]); }

  // Presses and releases the keys in order while holding `modifiers`.
  async pressKeys(keys, modifiers = []) {
    const actions = [];
    for (const m of modifiers) actions.push({ type: 'keyDown', value: m });
    for (const k of keys) actions.push({ type: 'keyDown', value: k }, { type: 'keyUp', value: k });
    for (const m of [...modifiers].reverse()) actions.push({ type: 'keyUp', value: m });
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.command('DELETE', '/actions');
  }

  // Everything the driver and the program printed so far, colours removed.
  output() {
    // eslint-disable-next-line no-control-regex
    return this.printed.text.replace(/\x1b\[[0-9;]*m/g, '');
  }

  // Waits two frames in the page, so what was applied is laid out and painted.
  frames() {
    return this.command('POST', '/execute/async', {
      script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
      args: [],
    });
  }

  // The window as painted: two animation frames first, so what the test just saw in the DOM
  // has been drawn (a shot taken before that shows the last frame, or nothing).
  async screenshot(file) {
    await this.frames();
    const png = await this.command('GET', '/screenshot');
    await writeFile(file, Buffer.from(png, 'base64'));
  }

  async close() {
    try {
      // The program's window, closed as a person closes it: the program ends and writes out
      // what it holds. (Ending the session alone leaves a program it did not start running.)
      if (this.program) await this.command('DELETE', '/window').catch(() => {});
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) });
    } finally {
      if (this.program) {
        // One still running a while later is ended.
        let timer;
        await Promise.race([this.program.exited, new Promise((resolve) => { timer = setTimeout(resolve, 5000); })]);
        clearTimeout(timer);
        await stopGroup(this.program);
      }
      await stopGroup(this.driver);
    }
  }
}

// A session through a driver of our own on the program whose automation listens at `target`
// ("127.0.0.1:PORT"); resolves once the page's bridge is ready. `program`: the program, when the
// session is to end it on close.
async function attach(target, { program = null, printed = { text: '' }, timeoutMs }) {
  const { child: driver, port } = await startListening('WebKitWebDriver',
    (p) => spawnGroup('WebKitWebDriver', [`--port=${p}`, `--target=${target}`], {}, printed),
    /Unable to listen for HTTP server/, printed, timeoutMs);
  const base = `http://127.0.0.1:${port}`;
  try {
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: {} } }),
      // A program that never answers the driver fails the test instead of holding it.
      signal: AbortSignal.timeout(timeoutMs),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`new session: ${reply.value?.message}`);
    const session = new Session(base, reply.value.sessionId, { driver, program, printed });
    await waitFor(() => session.execute('return Boolean(window.__telmorBridge);'),
      { timeoutMs, what: 'the page' });
    return session;
  } catch (err) {
    await stopGroup(driver);
    // An aborted request's error names nothing (the test reports it as "{}").
    if (err.name === 'TimeoutError') throw new Error(`new session on ${target}: no answer in ${timeoutMs} ms`);
    throw err;
  }
}

// Starts `binary` with automation on at a port of our choosing and a session on it; resolves
// once the page's bridge is ready. (WebKitWebDriver would start it on a port it takes from the
// system's range and frees again before the program listens: another process can take it
// meanwhile, and the driver then talks to that one.)
export async function startSession(binary, { env = {}, timeoutMs = 20000 } = {}) {
  const printed = { text: '' };
  const { child: program, port } = await startListening('the program',
    (p) => spawnGroup(binary, [], { TELMOR_AUTOMATION: '1', ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${p}` }, printed),
    /Failed to start remote inspector server/, printed, timeoutMs);
  try {
    return await attach(`127.0.0.1:${port}`, { program, printed, timeoutMs });
  } catch (err) {
    await stopGroup(program);
    throw err;
  }
}

// A session on a program already running with automation on, whose automation listens at
// `target` ("127.0.0.1:PORT", the WEBKIT_INSPECTOR_SERVER it was started with).
export function attachSession(target, { timeoutMs = 20000 } = {}) {
  return attach(target, { timeoutMs });
}
