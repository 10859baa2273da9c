// File-system actions on real files below the workspace root.
import fs from 'node:fs/promises';
import path from 'node:path';
import { ActionError } from '../errors.js';
import { optBool, optInt, reqString } from '../params.js';

const MAX_DEPTH = 20;

function fsError(err, p) {
  const texts = {
    ENOENT: 'No such file or directory',
    ENOTDIR: 'Not a directory',
    EISDIR: 'Is a directory',
    ENOTEMPTY: 'Directory not empty',
    EACCES: 'Permission denied',
    EEXIST: 'File exists',
  };
  if (texts[err.code]) return new ActionError(`${texts[err.code]}: ${p}`, err.code === 'ENOENT' ? 404 : 400);
  return err;
}

async function tree(dir, rel, depth, hidden) {
  let entries;
  try {
    entries = await fs.readdir(dir, { withFileTypes: true });
  } catch {
    return [];
  }
  entries = entries.filter((e) => e.name !== '.git' && (hidden || !e.name.startsWith('.')));
  entries.sort((a, b) => (a.isDirectory() === b.isDirectory() ? (a.name < b.name ? -1 : 1) : a.isDirectory() ? -1 : 1));
  const out = [];
  for (const e of entries) {
    const childRel = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) {
      const node = { name: e.name, path: childRel, type: 'dir', children: [] };
      if (depth > 1) node.children = await tree(path.join(dir, e.name), childRel, depth - 1, hidden);
      out.push(node);
    } else {
      // Links are listed but never followed, so a tree cannot leave the workspace.
      out.push({ name: e.name, path: childRel, type: e.isSymbolicLink() ? 'symlink' : 'file' });
    }
  }
  return out;
}

export default {
  'fs.tree': async (params, { workspace }) => {
    const p = reqString(params, 'path');
    const depth = optInt(params, 'depth', 1, { min: 1, max: MAX_DEPTH });
    const hidden = optBool(params, 'hidden', false);
    const dir = workspace.resolve(p);
    let st;
    try {
      st = await fs.stat(dir);
    } catch (err) {
      throw fsError(err, p);
    }
    if (!st.isDirectory()) throw new ActionError(`Not a directory: ${p}`);
    return {
      path: dir,
      tree: { name: path.basename(dir), path: '', type: 'dir', children: await tree(dir, '', depth, hidden) },
    };
  },

  'fs.read': async (params, { workspace }) => {
    const p = reqString(params, 'path');
    const start = optInt(params, 'start', 1, { min: 1 });
    const limit = optInt(params, 'limit', undefined, { min: 0 });
    const file = workspace.resolve(p);
    let text;
    try {
      text = await fs.readFile(file, 'utf8');
    } catch (err) {
      throw fsError(err, p);
    }
    const lines = text.split('\n');
    const totalLines = text.endsWith('\n') ? lines.length - 1 : lines.length;
    let content = text;
    if (start > 1 || limit !== undefined) {
      content = lines.slice(start - 1, limit === undefined ? undefined : start - 1 + limit).join('\n');
    }
    return { path: file, content, start, total_lines: totalLines };
  },

  'fs.rename': async (params, { workspace }) => {
    const fromP = reqString(params, 'from');
    const toP = reqString(params, 'to');
    const from = workspace.entry(fromP);
    const to = workspace.entry(toP);
    try {
      await fs.lstat(from);
    } catch (err) {
      throw fsError(err, fromP);
    }
    // Renaming onto an existing entry would silently destroy it.
    const exists = await fs.lstat(to).then(() => true, () => false);
    if (exists) throw new ActionError(`Destination already exists: ${toP}`, 409);
    try {
      await fs.rename(from, to);
    } catch (err) {
      throw fsError(err, toP);
    }
    return { from, to };
  },

  'fs.delete': async (params, { workspace }) => {
    const p = reqString(params, 'path');
    const target = workspace.entry(p);
    let st;
    try {
      st = await fs.lstat(target);
    } catch (err) {
      throw fsError(err, p);
    }
    if (st.isDirectory()) throw new ActionError(`Is a directory: ${p}`);
    await fs.unlink(target);
    return { path: target };
  },

  'fs.rmdir': async (params, { workspace }) => {
    const p = reqString(params, 'path');
    const target = workspace.entry(p);
    let st;
    try {
      st = await fs.lstat(target);
    } catch (err) {
      throw fsError(err, p);
    }
    if (!st.isDirectory()) throw new ActionError(`Not a directory: ${p}`);
    await fs.rm(target, { recursive: true });
    return { path: target };
  },
};
