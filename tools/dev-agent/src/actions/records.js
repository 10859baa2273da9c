// Product records: problems, issues, ideas, features and documents.
import { ActionError } from '../errors.js';
import { optInt, optString, reqString } from '../params.js';

// collection -> the parameter that names the record in its show action
const KINDS = {
  problems: 'id',
  issues: 'issue',
  ideas: 'id',
  features: 'id',
  documents: 'document',
};

function inProject(store, projectRef) {
  if (projectRef === undefined) return () => true;
  const p = store.project(projectRef);
  const names = new Set([projectRef, p?.name, p?.id].filter(Boolean));
  return (r) => names.has(r.project);
}

const newestFirst = (a, b) => (Date.parse(b.updated_at ?? b.created_at) || 0) - (Date.parse(a.updated_at ?? a.created_at) || 0);

const actions = {};
for (const [kind, idKey] of Object.entries(KINDS)) {
  const singular = kind.slice(0, -1);
  actions[`telmor.${kind}.list`] = (params, { store }) => {
    const limit = optInt(params, 'limit', 100, { min: 0 });
    const match = inProject(store, optString(params, 'project'));
    const list = store.data.records[kind].filter(match).sort(newestFirst).slice(0, limit);
    return { [kind]: list, total: list.length };
  };
  actions[`telmor.${kind}.show`] = (params, { store }) => {
    const id = reqString(params, idKey);
    const rec = store.data.records[kind].find((r) => r.id === id);
    if (!rec) throw new ActionError(`${singular[0].toUpperCase()}${singular.slice(1)} not found: ${id}`, 404);
    return rec;
  };
}

// Problems and issues count while they are still open (in any state but a finished one);
// ideas, features and documents count whatever their state.
const FINISHED = new Set(['resolved', 'done', 'closed', 'wontfix']);
const stillOpen = (r) => !FINISHED.has(String(r.status ?? '').toLowerCase());

actions['telmor.stats.artifacts'] = (params, { store }) => {
  const match = inProject(store, optString(params, 'project'));
  const out = {};
  for (const kind of Object.keys(KINDS)) {
    const open = kind === 'problems' || kind === 'issues' ? stillOpen : () => true;
    out[kind] = store.data.records[kind].filter((r) => match(r) && open(r)).length;
  }
  return out;
};

export default actions;
