// The data a fresh agent starts with: one project over the workspace, a
// couple of sessions with history, product records of every kind, services
// with logs, one remote node and one account.
import { randomUUID } from 'node:crypto';
import { isoAgo } from './time.js';

const MIN = 60 * 1000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

export const DEMO_USER = { email: 'dev@example.com', password: 'password', name: 'Dev User' };

function records(project, now) {
  const at = (ms) => isoAgo(ms, now);
  return {
    problems: [
      {
        id: 'PRB-1', project, title: 'Greeting ignores the locale', status: 'open', priority: 'high',
        description: 'The greeting is always **English**, whatever the user\'s locale.\n\nSeen in `src/util.js`.',
        proposed_solutions: [
          { id: 'SOL-1', title: 'Look up a message table', description: 'Keep one greeting per locale.' },
          { id: 'SOL-2', title: 'Use Intl', description: 'Let `Intl` pick the wording.' },
        ],
        chosen_solution: { solution_id: 'SOL-1' },
        notes: [{ content: 'Reported by two users this week.', created_at_relative: '2d' }],
        raised_at: at(3 * DAY), created_at: at(3 * DAY), updated_at: at(5 * HOUR),
      },
      {
        id: 'PRB-2', project, title: 'sum() is slow on large arrays', status: 'investigating', priority: 'medium',
        description: 'Summing a million values takes noticeably long.',
        proposed_solutions: [], notes: [],
        raised_at: at(6 * DAY), created_at: at(6 * DAY), updated_at: at(1 * DAY),
      },
      {
        id: 'PRB-3', project, title: 'Comment preview runs <img src=x onerror=alert(1)> as markup', status: 'Open', priority: 'high',
        description: 'A comment holding `<script>alert(1)</script>` or <b>tags</b> is inserted as HTML in the preview.',
        proposed_solutions: [], notes: [],
        raised_at: at(2 * HOUR), created_at: at(2 * HOUR), updated_at: at(2 * HOUR),
      },
      {
        id: 'PRB-4', project, title: 'Start-up takes two seconds on a cold cache', status: 'resolved', priority: 'low',
        description: 'Loading every module eagerly costs most of it.',
        proposed_solutions: [], notes: [],
        raised_at: at(14 * DAY), created_at: at(14 * DAY), updated_at: at(11 * DAY),
      },
    ],
    issues: [
      {
        id: 'ISS-1', project, title: 'Add a --name flag', status: 'in_progress', priority: 'medium', type: 'feature',
        description: 'Accept `--name <text>` instead of the first argument.',
        acceptance_criteria: [
          { criterion: 'The flag sets the name', done: true },
          { criterion: 'The help text mentions it', done: false },
        ],
        created_at: at(2 * DAY), updated_at: at(30 * MIN),
      },
      {
        id: 'ISS-2', project, title: 'Guide is out of date', status: 'open', priority: 'low', type: 'docs',
        description: 'The guide still describes the old start command.',
        acceptance_criteria: [], created_at: at(4 * DAY), updated_at: at(4 * DAY),
      },
      {
        id: 'ISS-3', project, title: 'Crash on empty input', status: 'done', priority: 'high', type: 'bug',
        description: 'Fixed by defaulting to "world".',
        acceptance_criteria: [{ criterion: 'No crash without arguments', done: true }],
        created_at: at(9 * DAY), updated_at: at(8 * DAY),
      },
      {
        id: 'ISS-4', project, title: 'Translate the greeting', status: 'open', priority: 'medium', type: 'feature',
        description: 'Follows from PRB-1: one greeting per supported locale.',
        acceptance_criteria: [{ criterion: 'German and French greetings', done: false }],
        created_at: at(1 * DAY), updated_at: at(1 * DAY),
      },
    ],
    ideas: [
      { id: 'IDEA-1', project, title: 'Colourful output', status: 'new', description: 'Use colours when the terminal supports them.', created_at: at(5 * DAY), updated_at: at(5 * DAY) },
      { id: 'IDEA-2', project, title: 'Plugin system', status: 'parked', description: 'Let users add greetings.', created_at: at(12 * DAY), updated_at: at(10 * DAY) },
      { id: 'IDEA-3', project, title: 'Shell completions', status: 'new', description: 'Ship completions for bash and zsh.', created_at: at(40 * MIN), updated_at: at(40 * MIN) },
    ],
    features: [
      {
        id: 'FEAT-1', project, title: 'Command-line options', name: 'cli-options', status: 'in_progress',
        description: 'Proper flags for every setting.',
        issues: [{ id: 'ISS-1', title: 'Add a --name flag', status: 'in_progress' }],
        created_at: at(7 * DAY), updated_at: at(1 * HOUR),
      },
    ],
    documents: [
      {
        id: 'DOC-1', project, title: 'Architecture overview', template: 'architecture', version: 3,
        content: '# Architecture\n\n| Module | Role |\n|---|---|\n| main | entry |\n| util | helpers |\n\n```js\nimport { greet } from \'./util.js\';\n```\n',
        created_at: at(20 * DAY), updated_at: at(2 * DAY),
      },
      {
        id: 'DOC-2', project, title: 'Release checklist', template: 'checklist', version: 1,
        content: '- [x] Tests pass\n- [ ] Changelog written\n',
        created_at: at(15 * DAY), updated_at: at(15 * DAY),
      },
    ],
  };
}

function logLines(service, now, count) {
  const levels = ['INFO', 'INFO', 'DEBUG', 'INFO', 'WARN', 'INFO', 'ERROR', 'INFO'];
  const out = [];
  for (let i = count - 1; i >= 0; i--) {
    const level = levels[i % levels.length];
    out.push({
      timestamp: isoAgo(i * 7000 + 500, now),
      level,
      source: `service:${service}`,
      target: `${service}::server`,
      message: level === 'ERROR' ? `request failed: \u001b[31mtimeout\u001b[0m after 30s` : `handled request #${count - i}`,
      fields: { request: count - i, path: '/api/items' },
    });
  }
  return out;
}

export function seedState({ workspace, origin, now = Date.now() }) {
  const projectId = randomUUID();
  const created = isoAgo(30 * DAY, now);
  const sessionA = randomUUID();
  const sessionB = randomUUID();
  const msg = (sessionId, role, content, ago, metadata) => ({
    id: randomUUID(), session_id: sessionId, role, content,
    metadata: metadata ?? null, agent_id: role === 'assistant' ? 'claude-code' : null, thread_id: null,
    created_at: isoAgo(ago, now),
  });
  return {
    version: 1,
    preferences: {},
    projects: [
      {
        id: projectId, name: 'demo', created_at: created,
        repositories: [{ name: 'demo', main_checkout: workspace, project_root: '', remote_url: origin ?? '', default_branch: 'main' }],
      },
    ],
    sessions: [
      {
        id: sessionA, title: 'Explain the project layout', agent_model: 'claude-sonnet-4', agent_id: 'claude-code',
        project_id: projectId, created_at: isoAgo(2 * HOUR, now), updated_at: isoAgo(2 * HOUR - 40000, now),
        workflow: null,
      },
      {
        id: sessionB, title: 'Triage PRB-1', agent_model: 'claude-sonnet-4', agent_id: 'claude-code',
        project_id: projectId, created_at: isoAgo(DAY, now), updated_at: isoAgo(DAY - 60000, now),
        workflow: {
          active: true, problem_id: 'PRB-1', chain_type: 'standard:triage', phase_name: 'Investigate',
          step_name: 'Reproduce', paused: false, is_read_only: false, step_index: 1, total_steps: 4,
          phase_remaining_secs: 1200, chain_stage_name: 'Triage', chain_current_stage: 0, chain_total_stages: 3,
          session_focus: 'PRB-1',
        },
      },
    ],
    messages: {
      [sessionA]: [
        msg(sessionA, 'user', 'How is this project laid out?', 2 * HOUR),
        msg(sessionA, 'assistant', 'There are two modules.\n\nThe entry point is `src/main.js`; helpers live in `src/util.js`.', 2 * HOUR - 40000, {
          tool_events: [{ tool_name: 'list_directory', input: { path: 'src' }, status: 'done', duration_ms: 4, result: 'main.js\nutil.js', text_offset: 23 }],
          duration_ms: 40000, turn_num: 1,
        }),
      ],
      [sessionB]: [
        msg(sessionB, 'user', 'Please triage PRB-1.', DAY),
        msg(sessionB, 'assistant', 'I reproduced it: `greet()` has no locale parameter.', DAY - 60000, { duration_ms: 60000, turn_num: 1 }),
      ],
    },
    records: records('demo', now),
    services: [
      { name: 'telmor', state: 'running', port: null, started_at: isoAgo(3 * HOUR, now) },
      { name: 'web', state: 'running', port: 3000, started_at: isoAgo(90 * MIN, now) },
      { name: 'worker', state: 'stopped', port: null, started_at: null },
    ],
    service_logs: { web: logLines('web', now, 40), worker: logLines('worker', now, 12) },
    nodes: [
      { id: 'node-staging', name: 'staging', status: 'offline', endpoint: 'http://127.0.0.1:9', telmor_version: '0.9.0-nightly.1a2b3c4', os: 'linux', arch: 'x86_64' },
    ],
    work_session: { active: false, session_id: null },
    users: [{ ...DEMO_USER, api_key: `acct_${randomUUID().replaceAll('-', '')}` }],
    pair_codes: {},
  };
}
