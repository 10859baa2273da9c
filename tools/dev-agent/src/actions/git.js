// Git actions: the real git command, run in the workspace (or a directory
// inside it). Commands that write are run one at a time so they never trip
// over each other's index lock.
import { execFile } from 'node:child_process';
import { ActionError } from '../errors.js';
import { optBool, optString, reqString, reqStringArray } from '../params.js';

const GIT_TIMEOUT_MS = 60000;
let writeQueue = Promise.resolve();

function run(cwd, args) {
  return new Promise((resolve) => {
    execFile(
      'git',
      args,
      {
        cwd,
        timeout: GIT_TIMEOUT_MS,
        maxBuffer: 256 << 20,
        env: { ...process.env, GIT_TERMINAL_PROMPT: '0', LC_ALL: 'C' },
      },
      (err, stdout, stderr) => resolve({ code: err ? (err.code ?? 1) : 0, stdout, stderr, err }),
    );
  });
}

async function git(cwd, args) {
  const r = await run(cwd, args);
  if (r.code !== 0) {
    const text = (r.stderr || r.stdout || String(r.err?.message ?? 'git failed')).trim();
    throw new ActionError(text || `git ${args[0]} failed`);
  }
  return r.stdout;
}

function gitWrite(cwd, args) {
  const result = writeQueue.then(() => git(cwd, args));
  writeQueue = result.catch(() => {});
  return result;
}

function cwdOf(params, workspace) {
  const cwd = optString(params, 'cwd');
  return cwd === undefined ? workspace.root : workspace.resolve(cwd);
}

// File arguments: relative to the repository, or absolute inside the workspace.
function files(params, workspace, cwd) {
  return reqStringArray(params, 'files').map((f) => workspace.resolve(f.startsWith('/') ? f : `${cwd}/${f}`));
}

function revision(params, key, fallback) {
  const v = optString(params, key) ?? fallback;
  if (v.startsWith('-')) throw new ActionError(`Invalid parameter: ${key} must not start with "-"`);
  return v;
}

// Parses `git status --porcelain=v1 -z --branch`.
export function parseStatus(out) {
  const result = { branch: '', upstream: null, ahead: 0, behind: 0, staged: [], modified: [], untracked: [], deleted: [] };
  const parts = out.split('\0');
  for (let i = 0; i < parts.length; i++) {
    const entry = parts[i];
    if (entry === '') continue;
    if (entry.startsWith('## ')) {
      let head = entry.slice(3);
      const m = /^(?:No commits yet on |Initial commit on )(.*)$/.exec(head);
      if (m) head = m[1];
      const track = / \[(.*)\]$/.exec(head);
      if (track) {
        head = head.slice(0, track.index);
        const a = /ahead (\d+)/.exec(track[1]);
        const b = /behind (\d+)/.exec(track[1]);
        if (a) result.ahead = Number(a[1]);
        if (b) result.behind = Number(b[1]);
      }
      const dots = head.indexOf('...');
      if (dots >= 0) {
        result.upstream = head.slice(dots + 3);
        head = head.slice(0, dots);
      }
      result.branch = head === 'HEAD (no branch)' ? 'HEAD' : head;
      continue;
    }
    const x = entry[0];
    const y = entry[1];
    const file = entry.slice(3);
    if (x === 'R' || x === 'C') i++; // the source path of a rename follows
    if (x === '?' && y === '?') {
      result.untracked.push(file);
      continue;
    }
    if (x === '!') continue;
    if (x !== ' ') result.staged.push(file);
    if (y === 'M' || y === 'T') result.modified.push(file);
    else if (y === 'D') result.deleted.push(file);
  }
  return result;
}

async function currentBranch(cwd) {
  return (await git(cwd, ['rev-parse', '--abbrev-ref', 'HEAD'])).trim();
}

export default {
  'git.status': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const out = await git(cwd, ['--no-optional-locks', 'status', '--porcelain=v1', '-z', '--branch', '--untracked-files=all']);
    return { cwd, ...parseStatus(out) };
  },

  'git.add': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const list = files(params, workspace, cwd);
    await gitWrite(cwd, ['add', '-A', '--', ...list]);
    return { files: list };
  },

  'git.reset': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const mode = optString(params, 'mode') ?? 'mixed';
    if (!['soft', 'mixed', 'hard'].includes(mode)) throw new ActionError(`Invalid parameter: mode must be soft, mixed or hard`);
    const target = revision(params, 'target', 'HEAD');
    if (params.files !== undefined && params.files !== null) {
      if (mode !== 'mixed') throw new ActionError('Only the mixed mode takes files');
      const list = files(params, workspace, cwd);
      await gitWrite(cwd, ['reset', '-q', target, '--', ...list]);
      return { mode, target, files: list };
    }
    await gitWrite(cwd, ['reset', '-q', `--${mode}`, target]);
    return { mode, target };
  },

  'git.commit': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const message = reqString(params, 'message');
    try {
      await gitWrite(cwd, ['commit', '-q', '-m', message]);
    } catch (err) {
      const e = new ActionError(err.message);
      e.data = { success: false, error: err.message };
      throw e;
    }
    const commit = (await git(cwd, ['rev-parse', 'HEAD'])).trim();
    return { success: true, commit, short: commit.slice(0, 7) };
  },

  'git.diff': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const p = reqString(params, 'path');
    const file = workspace.resolve(p.startsWith('/') ? p : `${cwd}/${p}`);
    const hasHead = (await run(cwd, ['rev-parse', '--verify', '-q', 'HEAD'])).code === 0;
    const diff = await git(cwd, hasHead ? ['diff', 'HEAD', '--', file] : ['diff', '--cached', '--', file]);
    return { path: p, diff };
  },

  'git.branch': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const out = await git(cwd, ['for-each-ref', '--format=%(refname:short)', 'refs/heads/']);
    return { current: await currentBranch(cwd), branches: out.split('\n').filter(Boolean) };
  },

  'git.checkout': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const branch = revision(params, 'branch', '');
    if (!branch) throw new ActionError('Missing parameter: branch');
    await gitWrite(cwd, ['checkout', '-q', branch]);
    return { branch: await currentBranch(cwd) };
  },

  'git.fetch': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    await gitWrite(cwd, ['fetch', '-q', '--all']);
    return { fetched: true };
  },

  'git.pull': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const rebase = optBool(params, 'rebase', false);
    await gitWrite(cwd, ['pull', '-q', rebase ? '--rebase' : '--no-rebase']);
    return { rebase };
  },

  'git.push': async (params, { workspace }) => {
    const cwd = cwdOf(params, workspace);
    const args = ['push', '-q'];
    if (optBool(params, 'force', false)) args.push('--force');
    if (optBool(params, 'set_upstream', false)) args.push('--set-upstream', 'origin', await currentBranch(cwd));
    await gitWrite(cwd, args);
    return { pushed: true };
  },
};
