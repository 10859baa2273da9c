// A small W3C WebDriver client over fetch: just the commands our end-to-end tests use.
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import net from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const Key = Object.freeze({ ENTER: '\uE007', SHIFT: '\uE008', CONTROL: '\uE009' });

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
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

// Ends the driver and whatever it started, which would otherwise hold the test's output open.
async function stopDriver(driver) {
  try {
    process.kill(-driver.pid, 'SIGTERM');
  } catch (err) {
    if (err.code !== 'ESRCH') throw err;
  }
  await driver.exited;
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
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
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
    return this.driver.output.replace(/\x1b\[[0-9;]*m/g, '');
  }

  // The window as painted: two animation frames first, so what the test just saw in the DOM
  // has been drawn (a shot taken before that shows the last frame, or nothing).
  async screenshot(file) {
    await this.command('POST', '/execute/async', {
      script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
      args: [],
    });
    const png = await this.command('GET', '/screenshot');
    await writeFile(file, Buffer.from(png, 'base64'));
  }

  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' });
    } finally {
      await stopDriver(this.driver);
    }
  }
}

// Starts WebKitWebDriver with `args` in a process group of its own, so the program it starts goes
// down with it; resolves once it is ready, with its base URL.
async function startDriver(args, env, timeoutMs) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, ...args], {
    env: { ...process.env, TELMOR_AUTOMATION: '1', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  // What the driver and the program print goes on to ours, and is kept for tests to read.
  driver.output = '';
  for (const [from, to] of [[driver.stdout, process.stdout], [driver.stderr, process.stderr]]) {
    from.on('data', (chunk) => {
      driver.output += chunk.toString();
      to.write(chunk);
    });
  }
  driver.exited = new Promise((resolve) => driver.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await (await fetch(`${base}/status`)).json()).value.ready,
      { timeoutMs, what: 'WebKitWebDriver' });
  } catch (err) {
    await stopDriver(driver);
    throw err;
  }
  return { driver, base };
}

// A session with `capabilities` on a started driver; resolves once the page's bridge is ready.
async function openSession({ driver, base }, capabilities, timeoutMs) {
  try {
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
      // A program that never answers the driver fails the test instead of holding it.
      signal: AbortSignal.timeout(timeoutMs),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`new session: ${reply.value?.message}`);
    const session = new Session(base, reply.value.sessionId, driver);
    await waitFor(() => session.execute('return Boolean(window.__telmorBridge);'),
      { timeoutMs, what: 'the page' });
    return session;
  } catch (err) {
    await stopDriver(driver);
    throw err;
  }
}

// Starts WebKitWebDriver and a session that launches `binary` with automation on; resolves once
// the page's bridge is ready.
export async function startSession(binary, { env = {}, timeoutMs = 20000 } = {}) {
  const started = await startDriver([], env, timeoutMs);
  return openSession(started, { 'webkitgtk:browserOptions': { binary, args: [] } }, timeoutMs);
}

// A session on a program already running with automation on, whose inspector listens at
// `target` ("127.0.0.1:PORT", the WEBKIT_INSPECTOR_SERVER it was started with).
export async function attachSession(target, { timeoutMs = 20000 } = {}) {
  const started = await startDriver([`--target=${target}`], {}, timeoutMs);
  return openSession(started, {}, timeoutMs);
}
