// The action table and the envelope rules: a JSON object with a string
// "action" and an optional object "params"; the answer carries success, data
// or error, and the duration in milliseconds.
import { ActionError } from '../errors.js';
import chat from './chat.js';
import fsActions from './fs.js';
import git from './git.js';
import nodes from './nodes.js';
import preferences from './preferences.js';
import projects from './projects.js';
import records from './records.js';
import services from './services.js';

export const AGENT_ACTIONS = {
  ...chat, ...fsActions, ...git, ...nodes, ...preferences, ...projects, ...records, ...services,
};

// Parses the request body into { action, params } or throws a refusal.
export function parseEnvelope(body, parsed) {
  let value = parsed;
  if (value === undefined || value === null) {
    try {
      value = JSON.parse(body.toString('utf8'));
    } catch (err) {
      throw new ActionError(`Invalid JSON: ${err.message}`);
    }
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new ActionError('Invalid request: expected a JSON object with "action"');
  }
  if (typeof value.action !== 'string' || value.action === '') {
    throw new ActionError('Invalid request: "action" must be a non-empty string');
  }
  const params = value.params ?? {};
  if (typeof params !== 'object' || Array.isArray(params)) {
    throw new ActionError('Invalid request: "params" must be an object');
  }
  return { action: value.action, params };
}

// Runs one action from a table; never throws. Returns { status, answer }.
export async function runAction(table, action, params, ctx) {
  const started = process.hrtime.bigint();
  const ms = () => Number((process.hrtime.bigint() - started) / 1000000n);
  const handler = Object.hasOwn(table, action) ? table[action] : null;
  if (!handler) {
    return { status: 404, answer: { success: false, error: `Unknown action: ${action}`, duration_ms: ms() } };
  }
  try {
    const data = await handler(params, ctx);
    const answer = { success: true, duration_ms: ms() };
    if (data !== undefined) answer.data = data;
    return { status: 200, answer };
  } catch (err) {
    if (err instanceof ActionError) {
      const answer = { success: false, error: err.message, duration_ms: ms() };
      if (err.data !== undefined) answer.data = err.data;
      return { status: err.status, answer };
    }
    ctx.log?.(`action ${action} failed: ${err.stack ?? err}`);
    return { status: 500, answer: { success: false, error: `Internal error: ${err.message}`, duration_ms: ms() } };
  }
}
