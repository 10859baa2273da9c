// Process entry: reads the options, prepares the workspace and the stored
// data, opens the listeners and reports where they are.
import fs from 'node:fs';
import path from 'node:path';
import { AgentLog } from './agent-log.js';
import { AgentRole } from './agent.js';
import { parseArgs, UsageError, USAGE } from './args.js';
import { BackendRole } from './backend.js';
import { createControlHandler } from './control.js';
import { ensureDemoWorkspace } from './demo-repo.js';
import { Harness } from './harness.js';
import { createRequestHandler } from './http.js';
import { parseRelayTarget } from './relay.js';
import { ReleaseRole } from './release.js';
import { Listener, ListenerGroup } from './server.js';
import { Store } from './state.js';
import { Workspace } from './workspace.js';
import { ChatHub } from './ws.js';

const log = (text) => process.stderr.write(`dev-agent: ${text}\n`);

function homeDir() {
  const home = process.env.HOME;
  if (!home) throw new UsageError('HOME is not set');
  return home;
}

export async function main(argv) {
  let opts;
  try {
    opts = parseArgs(argv);
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`telmor: ${err.message}\n${USAGE}\n`);
    return 2;
  }
  if (opts.help) {
    process.stdout.write(`${USAGE}\n`);
    return 0;
  }

  const instanceDir = path.join(homeDir(), '.telmor', 'instances', opts.channel);
  const socketPath = path.join(instanceDir, 'socket');
  const stateDir = path.resolve(opts.stateDir ?? path.join(instanceDir, 'dev-agent'));
  fs.mkdirSync(stateDir, { recursive: true });

  let workspaceDir;
  let origin = null;
  if (opts.workspace) {
    workspaceDir = path.resolve(opts.workspace);
    if (!fs.existsSync(workspaceDir) || !fs.statSync(workspaceDir).isDirectory()) {
      process.stderr.write(`telmor: workspace ${workspaceDir} is not a directory\n`);
      return 2;
    }
  } else {
    const dir = path.join(stateDir, 'workspace');
    fs.mkdirSync(dir, { recursive: true });
    workspaceDir = ensureDemoWorkspace(dir);
    origin = path.join(fs.realpathSync(dir), 'origin.git');
  }
  const workspace = new Workspace(workspaceDir);
  const store = new Store(stateDir, { workspace: workspace.root, origin });
  const harness = new Harness({ enabled: opts.control !== undefined });
  const agentLog = new AgentLog();
  const tls = opts.tlsCert ? { cert: fs.readFileSync(opts.tlsCert), key: fs.readFileSync(opts.tlsKey) } : null;

  const listeners = {};
  const config = {
    channel: opts.channel,
    chunkDelay: opts.chunkDelay,
    apiKey: opts.apiKey ?? null,
    agentVersion: opts.agentVersion ?? `0.1.0-${opts.channel}.de7a9e0`,
    backendUrl: () => opts.backendUrl ?? listeners.backend?.url ?? null,
    relayTarget: () => {
      if (opts.relayTarget) return parseRelayTarget(opts.relayTarget);
      if (listeners.agentUnix) return { socketPath };
      if (listeners.agentTcp) return { url: new URL(listeners.agentTcp.url) };
      return null;
    },
  };
  if (opts.relayTarget) parseRelayTarget(opts.relayTarget); // fail early on a bad value

  const agent = new AgentRole({ config, store, workspace, agentLog, log });
  const hub = new ChatHub({ agent, store, workspace, harness, config, log });
  const agentListener = (name, kind, address, listenerTls) => {
    const l = new Listener({ name, kind, address, tls: listenerTls });
    l.onRequest = createRequestHandler({ listener: 'agent', transport: l.transport, harness, route: agent.route, log });
    l.onUpgrade = (req, socket, head) => {
      hub.handleUpgrade(req, socket, head, { listener: 'agent', transport: l.transport }).catch((err) => {
        log(`upgrade of ${req.url} failed: ${err.stack ?? err}`);
        socket.destroy();
      });
    };
    return l;
  };

  if (opts.mode === 'agent') listeners.agentUnix = agentListener('agent', 'unix', socketPath, null);
  if (opts.port !== undefined) listeners.agentTcp = agentListener('agent', 'tcp', opts.port, tls);
  if (opts.backendPort !== undefined) {
    const backend = new BackendRole({ store, config, log });
    const l = new Listener({ name: 'backend', kind: 'tcp', address: opts.backendPort, tls });
    l.onRequest = createRequestHandler({ listener: 'backend', transport: l.transport, harness, route: backend.route, log });
    l.onUpgrade = (req, socket, head) => backend.upgrade(req, socket, head);
    listeners.backend = l;
  }
  if (opts.releasePort !== undefined) {
    const l = new Listener({ name: 'release', kind: 'tcp', address: opts.releasePort, tls });
    const release = new ReleaseRole({ dir: opts.releaseDir, baseUrl: () => l.url });
    l.onRequest = createRequestHandler({ listener: 'release', transport: l.transport, harness, route: release.route, log });
    listeners.release = l;
  }

  const group = new ListenerGroup([listeners.agentUnix, listeners.agentTcp].filter(Boolean));
  const info = () => ({
    ready: true,
    pid: process.pid,
    channel: opts.channel,
    socket: listeners.agentUnix ? socketPath : null,
    port: listeners.agentTcp?.address ?? null,
    backend_port: listeners.backend?.address ?? null,
    release_port: listeners.release?.address ?? null,
    control: listeners.control?.address ?? null,
    workspace: workspace.root,
    state_dir: stateDir,
  });
  if (opts.control !== undefined) {
    const isPort = /^\d+$/.test(opts.control);
    const l = new Listener({
      name: 'control',
      kind: isPort ? 'tcp' : 'unix',
      address: isPort ? Number(opts.control) : path.resolve(opts.control),
    });
    l.onRequest = createControlHandler({ harness, store, listeners: group, info });
    listeners.control = l;
  }

  try {
    for (const l of Object.values(listeners)) await l.start();
  } catch (err) {
    log(`cannot start: ${err.message}`);
    for (const l of Object.values(listeners)) await l.stop().catch(() => {});
    return 1;
  }

  // A fault in one request must not take the agent down for every other test.
  process.on('uncaughtException', (err) => log(`uncaught: ${err.stack ?? err}`));
  process.on('unhandledRejection', (err) => log(`unhandled: ${err?.stack ?? err}`));

  let stopping = false;
  const shutdown = async () => {
    if (stopping) return;
    stopping = true;
    store.flush();
    harness.reset();
    await Promise.all(Object.values(listeners).map((l) => l.stop().catch(() => {})));
    process.exit(0);
  };
  process.on('SIGTERM', shutdown);
  process.on('SIGINT', shutdown);

  const ready = JSON.stringify(info());
  if (opts.readyFile) {
    const tmp = `${opts.readyFile}.tmp`;
    fs.writeFileSync(tmp, ready + '\n');
    fs.renameSync(tmp, opts.readyFile);
  }
  // A test that stops reading stdout must not bring the agent down.
  process.stdout.on('error', () => {});
  process.stdout.write(ready + '\n');
  return null; // keep running
}
