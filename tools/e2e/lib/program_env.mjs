// A temporary HOME with no agent installed and the dev agent first on PATH, as a person's
// first start of the program would see it; the program starts the dev agent itself.
import { readFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export async function freshHome() {
  const home = await mkdtemp(path.join(os.tmpdir(), 'telmor-e2e-'));
  return {
    home,
    env: {
      HOME: home,
      PATH: `${path.join(root, 'tools/dev-agent/bin')}:${process.env.PATH}`,
      TELMOR_DEV_AGENT_ARGS: `--ready-file ${path.join(home, 'agent-ready.json')}`,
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
