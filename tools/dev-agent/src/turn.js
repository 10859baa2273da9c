// One chat turn: what the agent streams back for a "chat.send" frame.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';

// Above this many buffered bytes a send waits until its frame is written.
const HIGH_WATER = 4 * 1024 * 1024;
const YIELD_EVERY = 512;

export class Turn {
  constructor({ conn, requestId, session, userMessage }) {
    this.conn = conn;
    this.requestId = requestId;
    this.ridJson = JSON.stringify(requestId);
    this.session = session;
    this.userMessage = userMessage;
    this.content = '';
    this.toolEvents = [];
    this.started = Date.now();
    this.cancelled = false;
    this.waiters = new Set();
  }

  // Sends one text frame; resolves once it may continue (back-pressure).
  sendText(text) {
    const ws = this.conn.ws;
    if (ws.readyState !== ws.OPEN) return undefined;
    if (ws.bufferedAmount > HIGH_WATER) return new Promise((resolve) => ws.send(text, () => resolve()));
    ws.send(text);
    return undefined;
  }

  send(type, data) {
    return this.sendText(JSON.stringify({ type, request_id: this.requestId, data }));
  }

  event(kind, fields) {
    return this.send('event', { kind, ...fields });
  }

  chunk(text) {
    this.content += text;
    return this.sendText(`{"type":"chunk","request_id":${this.ridJson},"data":{"text":${JSON.stringify(text)}}}`);
  }

  toolStart(toolName, input) {
    const ev = { tool_name: toolName, input, status: 'running', text_offset: Buffer.byteLength(this.content), started: Date.now() };
    this.toolEvents.push(ev);
    this.event('tool_call_start', { tool_name: toolName, input });
    return ev;
  }

  toolEnd(ev, success, result) {
    ev.status = success ? 'done' : 'failed';
    ev.duration_ms = Date.now() - ev.started;
    ev.result = result;
    delete ev.started;
    return this.event('tool_call_end', { tool_name: ev.tool_name, duration_ms: ev.duration_ms, success, result });
  }

  // Waits, or returns early when the turn is cancelled; true = go on.
  sleep(ms) {
    if (this.cancelled) return Promise.resolve(false);
    if (ms <= 0) return Promise.resolve(true);
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.waiters.delete(done);
        resolve(!this.cancelled);
      };
      const timer = setTimeout(done, ms);
      this.waiters.add(done);
    });
  }

  waitForCancel() {
    if (this.cancelled) return Promise.resolve();
    return new Promise((resolve) => this.waiters.add(resolve));
  }

  cancel() {
    if (this.cancelled) return;
    this.cancelled = true;
    for (const w of [...this.waiters]) w();
    this.waiters.clear();
  }
}

// Splits text into pieces of roughly `size` characters at spaces or line ends.
export function pieces(text, size = 28) {
  const out = [];
  let rest = text;
  while (rest.length > size) {
    let cut = rest.lastIndexOf(' ', size);
    const nl = rest.lastIndexOf('\n', size);
    cut = Math.max(cut, nl);
    if (cut <= 0) cut = size;
    out.push(rest.slice(0, cut + 1));
    rest = rest.slice(cut + 1);
  }
  if (rest) out.push(rest);
  return out;
}

function runCommand(cwd, args) {
  return new Promise((resolve) => {
    execFile('git', args, { cwd, timeout: 10000, env: { ...process.env, LC_ALL: 'C' } }, (err, stdout, stderr) => {
      resolve({ ok: !err, text: (err ? stderr || String(err.message) : stdout).trimEnd() });
    });
  });
}

async function streamText(turn, text, delay) {
  for (const piece of pieces(text)) {
    if (!(await turn.sleep(delay))) return false;
    const wait = turn.chunk(piece);
    if (wait) await wait;
  }
  return true;
}

// The default turn: reads a file and runs a command in the workspace, and
// answers in Markdown with a fenced code block.
export async function runDefaultTurn(turn, { workspace, chunkDelay }) {
  const delay = chunkDelay;
  turn.event('status_change', { from: 'idle', to: 'thinking' });
  if (!(await streamText(turn, "Let me look at the project first. I'll start with the **README** and then check the working tree.\n\n", delay))) return;

  const read = turn.toolStart('read_file', { path: 'README.md' });
  let readme;
  try {
    readme = await fs.readFile(workspace.resolve('README.md'), 'utf8');
    turn.toolEnd(read, true, readme.split('\n').slice(0, 20).join('\n'));
  } catch (err) {
    readme = '';
    turn.toolEnd(read, false, `Could not read README.md: ${err.message}`);
  }
  if (!(await turn.sleep(delay))) return;

  const firstLine = readme.split('\n').find((l) => l.trim() !== '') ?? '(empty)';
  const body = `The README starts with:\n\n> ${firstLine}\n\nA quick check of the entry point:\n\n\`\`\`js\nfunction main(args) {\n  console.log(greet(args[0] ?? 'world'));\n}\n\`\`\`\n\n`;
  if (!(await streamText(turn, body, delay))) return;

  const command = 'git status --short';
  const shell = turn.toolStart('shell', { command });
  const status = await runCommand(workspace.root, ['status', '--short']);
  turn.toolEnd(shell, status.ok, status.text);
  if (!(await turn.sleep(delay))) return;

  const changed = status.ok ? status.text.split('\n').filter(Boolean).length : 0;
  const asked = turn.userMessage.split('\n')[0].slice(0, 200);
  const summary = `The working tree has **${changed}** changed file${changed === 1 ? '' : 's'}.\n\nAbout your request — _${asked}_:\n\n1. Review the staged change\n2. Run the tests\n3. Commit when they pass\n`;
  if (!(await streamText(turn, summary, delay))) return;
  turn.event('status_change', { from: 'thinking', to: 'idle' });
}

// A turn scripted by a test through the control API.
export async function runScriptedTurn(turn, script) {
  const delay = script.delay_ms ?? 0;
  for (const frame of script.frames ?? []) {
    if (turn.cancelled) return;
    let text;
    if (typeof frame === 'string') {
      text = frame;
    } else {
      const f = 'request_id' in frame ? frame : { ...frame, request_id: turn.requestId };
      if (f.type === 'chunk' && typeof f.data?.text === 'string') turn.content += f.data.text;
      text = JSON.stringify(f);
    }
    const wait = turn.sendText(text);
    if (wait) await wait;
    if (delay && !(await turn.sleep(delay))) return;
  }
  const n = script.chunks ?? 0;
  const chunkText = script.chunk_text ?? 'lorem ';
  const frameText = `{"type":"chunk","request_id":${turn.ridJson},"data":{"text":${JSON.stringify(chunkText)}}}`;
  const parts = [];
  for (let i = 0; i < n; i++) {
    if (turn.cancelled) break;
    const wait = turn.sendText(frameText);
    parts.push(chunkText);
    if (wait) await wait;
    else if (delay) {
      if (!(await turn.sleep(delay))) break;
    } else if (i % YIELD_EVERY === YIELD_EVERY - 1) {
      // Let cancel frames and other connections in.
      await new Promise((r) => setImmediate(r));
    }
  }
  turn.content += parts.join('');
  if (script.end === 'stall') await turn.waitForCancel();
}
