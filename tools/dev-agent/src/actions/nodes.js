// Agent nodes known to this agent (paired through the account backend or
// seeded), and the work session check.
import { ActionError } from '../errors.js';
import { reqString } from '../params.js';

function node(store, params) {
  const id = reqString(params, 'id');
  const found = store.data.nodes.find((n) => n.id === id);
  if (!found) throw new ActionError(`Unknown node: ${id}`, 404);
  return found;
}

export default {
  'node.list': (params, { store }) => ({ nodes: store.data.nodes.map((n) => ({ ...n })) }),

  'node.rename': (params, { store }) => {
    const n = node(store, params);
    n.name = reqString(params, 'name').trim() || n.name;
    store.changed();
    return { ...n };
  },

  'node.delete': (params, { store }) => {
    const n = node(store, params);
    store.data.nodes = store.data.nodes.filter((x) => x !== n);
    store.changed();
    return { id: n.id };
  },

  'work.session.check_active': (params, { store }) => {
    const w = store.data.work_session ?? { active: false, session_id: null };
    return { active: w.active === true, session_id: w.session_id ?? null };
  },
};
