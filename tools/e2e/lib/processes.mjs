// Processes read from /proc: what a test started through its driver, the programs a test runs
// under its own HOME, and who holds a listening port.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';

// The demo's (`clientPrefix`) and the web processes of `root` (a process and all it started), as
// pid lists.
export function processesUnder(root, clientPrefix = 'telmor-timeline') {
  const parentOf = new Map();
  const names = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      names.set(Number(name), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
    } catch {
      // Gone meanwhile.
    }
  }
  const under = (pid) => {
    for (let at = pid; at !== undefined && at > 1; at = parentOf.get(at)) if (at === root) return true;
    return false;
  };
  const all = [...names.keys()].filter(under);
  return {
    client: all.filter((p) => names.get(p).startsWith(clientPrefix)),
    web: all.filter((p) => names.get(p).startsWith('WebKitWebProc')),
  };
}

// User and system CPU seconds of the processes `pids`, from /proc.
export function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks / 100;
}


// The processes running `exe` with HOME set to `home`, each with its environment. A process that
// has exited (a zombie not yet collected) has no executable any more and is not listed.
export function programsRunning(exe, home) {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== exe) continue;
      const env = Object.fromEntries(readFileSync(`/proc/${name}/environ`, 'utf8').split('\0')
        .filter(Boolean).map((e) => [e.slice(0, e.indexOf('=')), e.slice(e.indexOf('=') + 1)]));
      if (env.HOME === home) found.push({ pid: Number(name), env });
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return found;
}

// Whether process `pid` holds the socket listening on 127.0.0.1:`port`: the kernel accepts
// connections for a listener whose process is still ending, so being able to connect says
// nothing about whose listener answered.
export function listensOn(pid, port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const inodes = new Set();
  for (const line of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const cols = line.trim().split(/\s+/);
    if (cols[1] === local && cols[3] === '0A') inodes.add(`socket:[${cols[9]}]`);
  }
  if (inodes.size === 0) return false;
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return inodes.has(readlinkSync(`/proc/${pid}/fd/${fd}`));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// What holds 127.0.0.1:`port`, for a failure to explain itself: each socket's TCP state and the
// processes with it open.
export function describePort(port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const sockets = new Map();
  for (const line of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const cols = line.trim().split(/\s+/);
    if (cols[1] === local) sockets.set(`socket:[${cols[9]}]`, { state: cols[3], remote: cols[2], pids: [] });
  }
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      for (const fd of readdirSync(`/proc/${name}/fd`)) {
        const socket = sockets.get(readlinkSync(`/proc/${name}/fd/${fd}`));
        if (socket) socket.pids.push(Number(name));
      }
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return [...sockets.values()];
}

// Whether process `pid` runs; a zombie (exited, not yet collected) counts as gone.
export function processAlive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}
