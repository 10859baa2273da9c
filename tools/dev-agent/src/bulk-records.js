// Many product records at once, for tests and benchmarks that need a large project: each kind
// gets `count` records with spread timestamps, a mix of statuses and ids that do not clash with
// the seeded ones.
import { isoAgo } from './time.js';

const STATUSES = {
  problems: ['open', 'investigating', 'resolved'],
  issues: ['open', 'in_progress', 'done'],
  ideas: ['new', 'parked', 'accepted'],
  features: ['planned', 'in_progress', 'shipped'],
  documents: ['draft', 'published'],
};

const PREFIX = { problems: 'BPRB', issues: 'BISS', ideas: 'BIDEA', features: 'BFEAT', documents: 'BDOC' };

const TOPICS = ['parser', 'cache', 'log view', 'settings', 'sync', 'sign-in', 'search', 'export'];

function record(kind, n, project, now) {
  const topic = TOPICS[n % TOPICS.length];
  // One record a minute, newest first, so every order is decided by its time.
  const at = isoAgo((n + 1) * 60 * 1000, now);
  const base = {
    id: `${PREFIX[kind]}-${n + 1}`, project, status: STATUSES[kind][n % STATUSES[kind].length],
    created_at: at, updated_at: at,
  };
  switch (kind) {
    case 'problems':
      return { ...base, title: `The ${topic} stalls under load (#${n + 1})`, priority: 'medium', raised_at: at,
        description: `Seen while loading the ${topic} with many entries.`, proposed_solutions: [], notes: [] };
    case 'issues':
      return { ...base, title: `Speed up the ${topic} (#${n + 1})`, priority: 'low', type: 'task',
        description: `Make the ${topic} faster.`, acceptance_criteria: [] };
    case 'ideas':
      return { ...base, title: `A shortcut for the ${topic} (#${n + 1})`, description: `Open the ${topic} with one key.` };
    case 'features':
      return { ...base, title: `Better ${topic} (#${n + 1})`, name: `better-${topic.replace(' ', '-')}-${n + 1}`,
        description: `Everything about the ${topic}.`, issues: [] };
    default:
      return { ...base, title: `Notes on the ${topic} (#${n + 1})`, template: 'notes', version: 1,
        content: `# The ${topic}\n\nHow it works.\n` };
  }
}

export const BULK_KINDS = Object.keys(STATUSES);

// Appends `count` records of each kind in `kinds` to the store's records; returns how many of each.
export function addBulkRecords(records, { count, project, kinds = BULK_KINDS, now = Date.now() }) {
  const added = {};
  for (const kind of kinds) {
    const start = records[kind].filter((r) => r.id.startsWith(`${PREFIX[kind]}-`)).length;
    for (let i = 0; i < count; i++) records[kind].push(record(kind, start + i, project, now));
    added[kind] = count;
  }
  return added;
}
