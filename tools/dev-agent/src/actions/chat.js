// Chat sessions and their stored messages.
import { randomUUID } from 'node:crypto';
import { ActionError } from '../errors.js';
import { optInt, optString, reqString } from '../params.js';
import { nowIso } from '../time.js';

export function agentIdForModel(model) {
  const m = model.toLowerCase();
  if (m.includes('claude') || m.includes('anthropic')) return 'claude-code';
  if (m.includes('codex') || m.includes('gpt')) return 'codex';
  if (m.includes('gemini')) return 'gemini';
  if (m.includes('aider')) return 'aider';
  return 'agent';
}

export function createSession(store, { id = randomUUID(), model = 'claude-sonnet-4', projectId = null } = {}) {
  const now = nowIso();
  const s = {
    id, title: null, agent_model: model, agent_id: agentIdForModel(model),
    project_id: projectId, created_at: now, updated_at: now, workflow: null,
  };
  store.data.sessions.push(s);
  store.data.messages[id] = [];
  store.changed();
  return s;
}

export function sessionView(s) {
  return {
    id: s.id, title: s.title, agent_model: s.agent_model, agent_id: s.agent_id,
    project_id: s.project_id, created_at: s.created_at, updated_at: s.updated_at,
  };
}

function session(store, params) {
  const id = reqString(params, 'session_id');
  const s = store.session(id);
  if (!s) throw new ActionError(`Session not found: ${id}`, 404);
  return s;
}

const byUpdatedDesc = (a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0);

export default {
  'chat.sessions.list': (params, { store }) => {
    const projectId = optString(params, 'project_id');
    const list = store.data.sessions.filter((s) => projectId === undefined || s.project_id === projectId);
    return { sessions: [...list].sort(byUpdatedDesc).map(sessionView) };
  },

  'chat.sessions.create': (params, { store }) => {
    const model = reqString(params, 'model');
    const projectId = optString(params, 'project_id');
    if (projectId !== undefined && !store.project(projectId)) throw new ActionError(`Project not found: ${projectId}`, 404);
    const s = createSession(store, { model, projectId: projectId ?? null });
    return { ...sessionView(s), model: s.agent_model };
  },

  'chat.sessions.rename': (params, { store }) => {
    const s = session(store, params);
    s.title = reqString(params, 'title', { allowEmpty: true });
    s.updated_at = nowIso();
    store.changed();
    return sessionView(s);
  },

  'chat.sessions.delete': (params, { store, hub }) => {
    const s = session(store, params);
    hub?.cancelSession(s.id);
    store.data.sessions = store.data.sessions.filter((x) => x !== s);
    delete store.data.messages[s.id];
    store.changed();
    return { id: s.id };
  },

  'chat.history': (params, { store }) => {
    const s = session(store, params);
    const limit = optInt(params, 'limit', 100, { min: 0 });
    const all = store.messages(s.id);
    return { session_id: s.id, messages: limit === 0 ? [] : all.slice(-limit), total: all.length };
  },

  'chat.context': (params, { store }) => {
    const s = session(store, params);
    return s.workflow ? { session_id: s.id, ...s.workflow } : { session_id: s.id, active: false };
  },

  'chat.export': (params, { store }) => {
    const s = session(store, params);
    const lines = [`# ${s.title ?? 'Untitled chat'}`, ''];
    for (const m of store.messages(s.id)) {
      lines.push(`## ${m.role === 'user' ? 'User' : 'Assistant'} (${m.created_at})`, '', m.content, '');
    }
    return { session_id: s.id, markdown: lines.join('\n') };
  },
};
