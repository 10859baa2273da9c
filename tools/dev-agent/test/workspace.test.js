// File-system and git actions on the demo workspace.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { action, data, startAgent, unix } from './helpers.js';

const git = (cwd, ...args) => execFileSync('git', args, { cwd }).toString().trim();

describe('file system', () => {
  let agent;
  let t;
  let root;
  let outside;
  before(async () => {
    agent = await startAgent();
    t = unix(agent);
    root = agent.info.workspace;
    outside = path.join(agent.home, 'secret.txt');
    fs.writeFileSync(outside, 'top secret\n');
    fs.symlinkSync(agent.home, path.join(root, 'link-out'));
    fs.symlinkSync(outside, path.join(root, 'secret-link'));
  });
  after(() => agent.stop());

  test('paths that leave the workspace are refused', async () => {
    const cases = [
      ['fs.read', { path: '../origin.git/config', start: 1 }],
      ['fs.read', { path: outside, start: 1 }],
      ['fs.read', { path: `${root}/src/../../origin.git/HEAD`, start: 1 }],
      ['fs.read', { path: 'secret-link', start: 1 }],
      ['fs.read', { path: 'link-out/secret.txt', start: 1 }],
      ['fs.tree', { path: 'link-out', depth: 1 }],
      ['fs.tree', { path: '/', depth: 1 }],
      ['fs.delete', { path: 'link-out/secret.txt' }],
      ['fs.rmdir', { path: `${root}/..` }],
      ['fs.rename', { from: 'notes.txt', to: '../stolen.txt' }],
      ['fs.rename', { from: 'notes.txt', to: 'link-out/stolen.txt' }],
      ['fs.rename', { from: 'link-out/secret.txt', to: 'here.txt' }],
      ['git.status', { cwd: agent.home }],
      ['git.diff', { cwd: root, path: '../origin.git/config' }],
      ['git.add', { files: ['link-out/secret.txt'] }],
    ];
    for (const [name, params] of cases) {
      const answer = await action(t, name, params);
      assert.equal(answer.success, false, `${name} ${JSON.stringify(params)}`);
      assert.match(answer.error, /outside workspace/, `${name} ${JSON.stringify(params)}`);
    }
    assert.equal(fs.readFileSync(outside, 'utf8'), 'top secret\n');
    assert.ok(fs.existsSync(path.join(root, 'notes.txt')));
  });

  test('the workspace root itself cannot be deleted or renamed', async () => {
    for (const [name, params] of [['fs.rmdir', { path: root }], ['fs.rename', { from: root, to: 'x' }]]) {
      const answer = await action(t, name, params);
      assert.equal(answer.success, false, name);
    }
    assert.ok(fs.existsSync(path.join(root, '.git')));
  });

  test('tree lists directories first, hides dot files unless asked, never shows .git', async () => {
    fs.writeFileSync(path.join(root, '.hidden'), 'x');
    const shallow = (await data(t, 'fs.tree', { path: root, depth: 1 })).tree.children;
    const names = shallow.map((c) => c.name);
    assert.ok(!names.includes('.hidden') && !names.includes('.git'));
    assert.equal(shallow[0].type, 'dir');
    const deep = (await data(t, 'fs.tree', { path: root, depth: 5, hidden: true })).tree.children;
    assert.ok(deep.some((c) => c.name === '.hidden'));
    assert.ok(!deep.some((c) => c.name === '.git'));
    const src = deep.find((c) => c.name === 'src');
    assert.deepEqual(src.children.map((c) => c.name).sort(), ['feature.js', 'main.js', 'util.js']);
    const missing = await action(t, 'fs.tree', { path: `${root}/.worktrees/none`, depth: 1 });
    assert.equal(missing.success, false);
    fs.rmSync(path.join(root, '.hidden'));
  });

  test('read returns content from a start line', async () => {
    const whole = await data(t, 'fs.read', { path: `${root}/src/util.js`, start: 1 });
    assert.equal(whole.content, fs.readFileSync(path.join(root, 'src/util.js'), 'utf8'));
    const tail = await data(t, 'fs.read', { path: 'src/util.js', start: 2 });
    assert.equal(tail.content, whole.content.split('\n').slice(1).join('\n'));
    assert.equal((await action(t, 'fs.read', { path: 'nope.txt', start: 1 })).success, false);
  });

  test('rename, delete and rmdir change real files; a rename never overwrites', async () => {
    fs.mkdirSync(path.join(root, 'tmp/inner'), { recursive: true });
    fs.writeFileSync(path.join(root, 'tmp/a.txt'), 'a');
    fs.writeFileSync(path.join(root, 'tmp/b.txt'), 'b');
    const clash = await action(t, 'fs.rename', { from: `${root}/tmp/a.txt`, to: `${root}/tmp/b.txt` });
    assert.equal(clash.success, false);
    assert.match(clash.error, /already exists/);
    await data(t, 'fs.rename', { from: `${root}/tmp/a.txt`, to: `${root}/tmp/c.txt` });
    assert.equal(fs.readFileSync(path.join(root, 'tmp/c.txt'), 'utf8'), 'a');
    assert.equal((await action(t, 'fs.delete', { path: `${root}/tmp/inner` })).success, false);
    await data(t, 'fs.delete', { path: `${root}/tmp/c.txt` });
    assert.ok(!fs.existsSync(path.join(root, 'tmp/c.txt')));
    assert.equal((await action(t, 'fs.rmdir', { path: `${root}/tmp/b.txt` })).success, false);
    await data(t, 'fs.rmdir', { path: `${root}/tmp` });
    assert.ok(!fs.existsSync(path.join(root, 'tmp')));
  });

  test('deleting a link deletes the link, not its target', async () => {
    await data(t, 'fs.delete', { path: 'secret-link' });
    assert.ok(fs.existsSync(outside));
    assert.ok(!fs.existsSync(path.join(root, 'secret-link')));
  });
});

describe('git', () => {
  let agent;
  let t;
  let root;
  let origin;
  before(async () => {
    agent = await startAgent();
    t = unix(agent);
    root = agent.info.workspace;
    origin = path.join(path.dirname(root), 'origin.git');
  });
  after(() => agent.stop());

  test('status of the demo repository has one change of each kind', async () => {
    const s = await data(t, 'git.status', { cwd: root });
    assert.equal(s.branch, 'main');
    assert.deepEqual(s.staged, ['src/feature.js']);
    assert.deepEqual(s.modified, ['README.md']);
    assert.deepEqual(s.untracked, ['notes.txt']);
    assert.deepEqual(s.deleted, ['docs/guide.md']);
    assert.deepEqual(await data(t, 'git.status', {}), s);
  });

  test('stage, unstage, diff and commit', async () => {
    await data(t, 'git.add', { files: ['README.md', 'docs/guide.md'] });
    let s = await data(t, 'git.status', {});
    assert.deepEqual(s.staged.sort(), ['README.md', 'docs/guide.md', 'src/feature.js']);
    assert.deepEqual(s.deleted, []);
    await data(t, 'git.reset', { mode: 'mixed', target: 'HEAD', files: ['README.md'] });
    s = await data(t, 'git.status', {});
    assert.deepEqual(s.modified, ['README.md']);
    assert.match((await data(t, 'git.diff', { cwd: root, path: 'README.md' })).diff, /\+Work in progress\./);
    assert.match((await data(t, 'git.diff', { cwd: '', path: 'src/feature.js' })).diff, /new file mode/);
    await data(t, 'git.reset', { mode: 'mixed', target: 'HEAD' });
    assert.deepEqual((await data(t, 'git.status', {})).staged, []);

    const empty = await action(t, 'git.commit', { message: 'nothing staged' });
    assert.equal(empty.success, false);
    assert.equal(empty.data.success, false);
    assert.equal(typeof empty.data.error, 'string');

    await data(t, 'git.add', { files: ['src/feature.js'] });
    const done = await data(t, 'git.commit', { message: 'Add feature' });
    assert.equal(done.success, true);
    assert.equal(git(root, 'log', '-1', '--format=%s'), 'Add feature');
    assert.equal(git(root, 'rev-parse', 'HEAD'), done.commit);
  });

  test('refuses option-like revisions and bad modes', async () => {
    for (const [name, params] of [
      ['git.reset', { mode: 'mixed', target: '--hard' }],
      ['git.reset', { mode: 'merge', target: 'HEAD' }],
      ['git.checkout', { branch: '--orphan=x' }],
      ['git.add', { files: [] }],
    ]) {
      const answer = await action(t, name, params);
      assert.equal(answer.success, false, `${name} ${JSON.stringify(params)}`);
    }
  });

  test('push, fetch and pull against the bare origin; branches and checkout', async () => {
    await data(t, 'git.push', {});
    assert.equal(git(origin, 'rev-parse', 'main'), git(root, 'rev-parse', 'HEAD'));

    // another clone pushes a commit; pull brings it in
    const other = path.join(agent.home, 'other');
    execFileSync('git', ['clone', '-q', origin, other]);
    git(other, 'config', 'user.email', 'o@example.com');
    git(other, 'config', 'user.name', 'Other');
    fs.writeFileSync(path.join(other, 'remote.txt'), 'from elsewhere\n');
    git(other, 'add', 'remote.txt');
    git(other, 'commit', '-q', '-m', 'Remote change');
    git(other, 'push', '-q');
    await data(t, 'git.fetch', {});
    assert.equal((await data(t, 'git.status', {})).behind, 1);
    await data(t, 'git.pull', {});
    assert.ok(fs.existsSync(path.join(root, 'remote.txt')));

    const { branches, current } = await data(t, 'git.branch', {});
    assert.equal(current, 'main');
    assert.ok(branches.includes('feature/greeting'));
    await data(t, 'git.checkout', { branch: 'feature/greeting' });
    assert.equal((await data(t, 'git.status', {})).branch, 'feature/greeting');
    const noUpstream = await action(t, 'git.push', {});
    assert.equal(noUpstream.success, false);
    await data(t, 'git.push', { set_upstream: true });
    assert.equal(git(origin, 'rev-parse', 'feature/greeting'), git(root, 'rev-parse', 'HEAD'));
    assert.equal((await action(t, 'git.checkout', { branch: 'no-such-branch' })).success, false);
  });
});
