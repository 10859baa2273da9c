// A temporary HOME with no agent installed and the dev agent first on PATH, as a person's
// first start of the program would see it; the program starts the dev agent itself.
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

// Stops the dev agent the program started (it outlives the program by design).
export async function stopAgent(fresh) {
  try {
    const info = await fresh.agentInfo();
    process.kill(info.pid, 'SIGTERM');
  } catch {
    // No agent was started.
  }
}
