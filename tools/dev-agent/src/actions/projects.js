// Projects and their repositories.
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { ActionError } from '../errors.js';
import { reqString } from '../params.js';
import { nowIso, relative } from '../time.js';

function project(store, params) {
  const ref = reqString(params, 'project');
  const p = store.project(ref);
  if (!p) throw new ActionError(`Project not found: ${ref}`, 404);
  return p;
}

function details(p) {
  return {
    id: p.id,
    name: p.name,
    created_at: p.created_at,
    created_at_relative: relative(p.created_at),
    repo_count: p.repositories.length,
    repositories: p.repositories.map((r) => ({ ...r })),
  };
}

// A repository source is a directory inside the workspace (git checkout).
function repository(workspace, source) {
  const dir = workspace.resolve(source);
  if (!fs.existsSync(dir) || !fs.statSync(dir).isDirectory()) {
    throw new ActionError(`Repository source not found: ${source}`);
  }
  return { name: path.basename(dir), main_checkout: dir, project_root: '', remote_url: '', default_branch: 'main' };
}

export default {
  'telmor.project.list': (params, { store }) => ({
    projects: store.data.projects.map((p) => ({ id: p.id, name: p.name, created_at: p.created_at, repo_count: p.repositories.length })),
  }),

  'telmor.project.show': (params, { store }) => details(project(store, params)),

  'telmor.project.init': (params, { store, workspace }) => {
    const name = reqString(params, 'name').trim();
    if (!name) throw new ActionError('Invalid parameter: name must not be blank');
    if (store.data.projects.some((p) => p.name === name)) throw new ActionError(`Project already exists: ${name}`, 409);
    const source = typeof params.source === 'string' && params.source !== '' ? params.source : '.';
    const p = { id: randomUUID(), name, created_at: nowIso(), repositories: [repository(workspace, source)] };
    store.data.projects.push(p);
    store.changed();
    return { project_id: p.id, name: p.name, ...details(p) };
  },

  'telmor.project.delete': (params, { store }) => {
    const p = project(store, params);
    store.data.projects = store.data.projects.filter((x) => x !== p);
    if (store.data.preferences.active_project_id === p.id) delete store.data.preferences.active_project_id;
    store.changed();
    return { id: p.id, name: p.name };
  },

  'telmor.repo.add': (params, { store, workspace }) => {
    const p = project(store, params);
    const repo = repository(workspace, reqString(params, 'source'));
    if (p.repositories.some((r) => r.main_checkout === repo.main_checkout)) {
      throw new ActionError(`Repository already in project: ${repo.main_checkout}`, 409);
    }
    p.repositories.push(repo);
    store.changed();
    return details(p);
  },
};
