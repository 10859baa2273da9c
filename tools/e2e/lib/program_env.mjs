// A temporary HOME with no agent installed and the dev agent first on PATH, as a person's
// first start of the program would see it; the program starts the dev agent itself.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

// `control`: the agent also opens its control port, for the tests' scripted turns and records.
export async function freshHome({ control = false } = {}) {
  const home = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-'));
  return {
    home,
    env: {
      HOME: home,
      PATH: `${path.join(root, 'tools/dev-agent/bin')}:${process.env.PATH}`,
      TELMOR_DEV_AGENT_ARGS: `--ready-file ${path.join(home, 'agent-ready.json')}${control ? ' --control 0' : ''}`,
    },
    async agentInfo() {
      return JSON.parse(await readFile(path.join(home, 'agent-ready.json'), 'utf8'));
    },
    async remove() {
      await rm(home, { recursive: true, force: true });
    },
  };
}

// A zombie (exited, not yet collected by whoever adopted it) counts as gone.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

// Stops the dev agent the program started (it outlives the program by design) and waits until it
// is gone, so removing its HOME never races its last writes there.
export async function stopAgent(fresh) {
  let pid;
  try {
    pid = (await fresh.agentInfo()).pid;
  } catch {
    return; // no agent was started
  }
  if (!alive(pid)) return;
  process.kill(pid, 'SIGTERM');
  const end = Date.now() + 10000;
  while (alive(pid) && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
  if (alive(pid)) {
    process.kill(pid, 'SIGKILL');
    const last = Date.now() + 5000;
    while (alive(pid) && Date.now() < last) await new Promise((r) => setTimeout(r, 20));
  }
}

// The end of a test file's run: its session (when one is open), the agent and the HOME.
export async function endProgram(session, fresh) {
  if (session) await session.close();
  await stopAgent(fresh);
  await fresh.remove();
}

// A second dev agent serving the agent over TCP only (another machine's agent, as the settings
// page connects to it), with its own HOME and the control API. Resolves with its ready line and
// a stop(); rejects when it exits before it is ready.
export async function startRemoteAgent(args) {
  const home = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-remote-'));
  const child = spawn(path.join(root, 'tools/dev-agent/bin/telmor'), ['serve', '--control', '0', ...args], {
    env: { ...process.env, HOME: home },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const ready = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk.toString();
      const line = out.split('\n').find((l) => l.startsWith('{'));
      if (line) resolve(JSON.parse(line));
    });
    exited.then((code) => reject(new Error(`the remote dev agent exited (${code}) before it was ready`)));
  });
  return {
    ...ready,
    url: `http://127.0.0.1:${ready.port}`,
    // The requests its agent listener received, as the control API records them.
    async requests() {
      const response = await fetch(`http://127.0.0.1:${ready.control}/control/requests?listener=agent`);
      return (await response.json()).requests;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      await rm(home, { recursive: true, force: true });
    },
  };
}

// For a window whose figures are taken and which takes no screenshot: the program's own
// compositing choice (off on a software renderer), as users get it, where a test-driven window
// otherwise keeps compositing for WebDriver's screenshots.
export const OWN_COMPOSITING = Object.freeze({ TELMOR_AUTOMATION_COMPOSITING: 'own' });

// The mode the program's log gives for its web view (renderer, compositing, painting).
export function compositingMode(session) {
  const line = session.output().split('\n').find((l) => l.includes('web view compositing')) ?? '';
  return line.replace(/\x1b\[[0-9;]*m/g, '').replace(/^.*web view compositing\s*/, '');
}
