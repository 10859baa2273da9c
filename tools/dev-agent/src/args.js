// Command-line parsing. The desktop client starts its agent with
// "node start --channel <channel>"; everything else is for tests and `make run`.

const VALUE_FLAGS = new Map([
  ['--channel', 'channel'],
  ['--port', 'port'],
  ['--tls-cert', 'tlsCert'],
  ['--tls-key', 'tlsKey'],
  ['--workspace', 'workspace'],
  ['--state-dir', 'stateDir'],
  ['--backend-url', 'backendUrl'],
  ['--backend-port', 'backendPort'],
  ['--relay-target', 'relayTarget'],
  ['--release-dir', 'releaseDir'],
  ['--release-port', 'releasePort'],
  ['--api-key', 'apiKey'],
  ['--control', 'control'],
  ['--chunk-delay', 'chunkDelay'],
  ['--ready-file', 'readyFile'],
  ['--agent-version', 'agentVersion'],
]);

const PORT_KEYS = ['port', 'backendPort', 'releasePort'];

export class UsageError extends Error {}

function parsePort(flag, text) {
  if (!/^\d+$/.test(text) || Number(text) > 65535) {
    throw new UsageError(`${flag} expects a port number (0 picks a free one), got "${text}"`);
  }
  return Number(text);
}

export function parseArgs(argv) {
  const opts = { mode: null, channel: 'nightly', chunkDelay: 15 };
  const positional = [];
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    let flag = arg;
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      flag = arg.slice(0, eq);
      value = arg.slice(eq + 1);
    }
    if (flag === '--help' || flag === '-h') {
      opts.help = true;
      continue;
    }
    if (VALUE_FLAGS.has(flag)) {
      if (value === undefined) {
        if (i + 1 >= argv.length) throw new UsageError(`${flag} needs a value`);
        value = argv[++i];
      }
      opts[VALUE_FLAGS.get(flag)] = value;
      continue;
    }
    if (arg.startsWith('-')) throw new UsageError(`unknown option ${arg}`);
    positional.push(arg);
  }

  const cmd = positional.join(' ');
  if (cmd === 'node start') opts.mode = 'agent';
  else if (cmd === 'serve') opts.mode = 'serve';
  else if (!opts.help) throw new UsageError(`unknown command "${cmd}" (expected "node start" or "serve")`);

  for (const key of PORT_KEYS) {
    if (opts[key] !== undefined) opts[key] = parsePort(key, opts[key]);
  }
  if (!/^\d+$/.test(String(opts.chunkDelay))) throw new UsageError('--chunk-delay expects milliseconds');
  opts.chunkDelay = Number(opts.chunkDelay);
  if (!/^[A-Za-z0-9._-]+$/.test(opts.channel)) throw new UsageError(`invalid channel "${opts.channel}"`);
  if ((opts.tlsCert === undefined) !== (opts.tlsKey === undefined)) {
    throw new UsageError('--tls-cert and --tls-key go together');
  }
  if (opts.releasePort !== undefined && opts.releaseDir === undefined) {
    throw new UsageError('--release-port needs --release-dir');
  }
  if (opts.releaseDir !== undefined && opts.releasePort === undefined) {
    throw new UsageError('--release-dir needs --release-port');
  }
  if (opts.mode === 'serve' && opts.port === undefined && opts.backendPort === undefined && opts.releasePort === undefined) {
    throw new UsageError('"serve" needs at least one of --port, --backend-port, --release-port');
  }
  return opts;
}

export const USAGE = `usage: telmor node start [--channel NAME] [options]
       telmor serve [options]            (no Unix socket; TCP listeners only)
See tools/dev-agent/README.md for the options.`;
