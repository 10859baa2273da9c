// The demo workspace used when no --workspace is given: a small git
// repository with history, a second branch, a bare "origin" and a working
// tree holding one change of each kind (staged, modified, untracked, deleted).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const FILES = {
  'README.md': `# Demo project

A small project the dev agent creates so there is something to look at.

- \`src/main.js\` starts the program
- \`src/util.js\` holds the helpers
- \`docs/guide.md\` explains how to run it
`,
  'src/main.js': `import { greet, sum } from './util.js';

function main(args) {
  console.log(greet(args[0] ?? 'world'));
  console.log('sum:', sum([1, 2, 3]));
}

main(process.argv.slice(2));
`,
  'src/util.js': `export function greet(name) {
  return \`Hello, \${name}!\`;
}

export function sum(values) {
  return values.reduce((a, b) => a + b, 0);
}
`,
  'docs/guide.md': `# Guide

Run \`node src/main.js\` with an optional name.
`,
  'package.json': `{
  "name": "demo",
  "version": "1.0.0",
  "type": "module"
}
`,
};

function git(cwd, ...args) {
  return execFileSync('git', args, {
    cwd,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, GIT_TERMINAL_PROMPT: '0' },
  }).toString();
}

function write(root, rel, text) {
  const file = path.join(root, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

// Creates <dir>/demo and <dir>/origin.git unless the demo already exists.
// Returns the path of the demo checkout.
export function ensureDemoWorkspace(dir) {
  const demo = path.join(dir, 'demo');
  const origin = path.join(dir, 'origin.git');
  if (fs.existsSync(path.join(demo, '.git'))) return demo;

  fs.rmSync(demo, { recursive: true, force: true });
  fs.rmSync(origin, { recursive: true, force: true });
  fs.mkdirSync(demo, { recursive: true });
  git(dir, 'init', '-q', '--bare', '-b', 'main', origin);
  git(demo, 'init', '-q', '-b', 'main');
  git(demo, 'config', 'user.name', 'Dev Agent');
  git(demo, 'config', 'user.email', 'dev-agent@localhost');
  git(demo, 'config', 'commit.gpgsign', 'false');

  for (const [rel, text] of Object.entries(FILES)) write(demo, rel, text);
  git(demo, 'add', '-A');
  git(demo, 'commit', '-q', '-m', 'Initial commit');
  write(demo, 'src/util.js', FILES['src/util.js'] + '\nexport const VERSION = \'1.0.0\';\n');
  git(demo, 'commit', '-q', '-am', 'Add VERSION constant');
  git(demo, 'remote', 'add', 'origin', origin);
  git(demo, 'push', '-q', '-u', 'origin', 'main');
  git(demo, 'branch', 'feature/greeting');

  write(demo, 'src/feature.js', "export const feature = () => 'new';\n");
  git(demo, 'add', 'src/feature.js');
  write(demo, 'README.md', FILES['README.md'] + '\nWork in progress.\n');
  fs.rmSync(path.join(demo, 'docs/guide.md'));
  write(demo, 'notes.txt', 'Things to remember.\n');
  return demo;
}
