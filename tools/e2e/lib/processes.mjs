// Processes below a given one, read from /proc: what a test started, through its driver.
import { readdirSync, readFileSync } from 'node:fs';

// The demo's (`clientPrefix`) and the web processes under `root`, as pid lists.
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
    for (let at = parentOf.get(pid); at !== undefined && at > 1; at = parentOf.get(at)) if (at === root) return true;
    return false;
  };
  const all = [...names.keys()].filter(under);
  return {
    client: all.filter((p) => names.get(p).startsWith(clientPrefix)),
    web: all.filter((p) => names.get(p).startsWith('WebKitWebProc')),
  };
}
