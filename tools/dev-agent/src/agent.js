// The agent role: GET /health, POST /api/action and the chat WebSocket at
// /api/ws. The Unix socket is trusted; TCP listeners require the API key
// when one was given.
import os from 'node:os';
import { AGENT_ACTIONS, parseEnvelope, runAction } from './actions/index.js';
import { ActionError } from './errors.js';
import { sendJson } from './http.js';

const UNAUTHORIZED = 'Unauthorized: missing or invalid API key';

export function platformInfo() {
  const osName = { darwin: 'macos', win32: 'windows' }[process.platform] ?? process.platform;
  const arch = { x64: 'x86_64', arm64: 'aarch64', ia32: 'x86' }[process.arch] ?? process.arch;
  return { os: osName, arch, hostname: os.hostname() };
}

export class AgentRole {
  constructor({ config, store, workspace, agentLog, log }) {
    this.config = config;
    this.store = store;
    this.workspace = workspace;
    this.agentLog = agentLog;
    this.log = log;
    this.hub = null;
    this.started = Date.now();
  }

  actionContext() {
    return { store: this.store, workspace: this.workspace, agentLog: this.agentLog, hub: this.hub, log: this.log };
  }

  authorized(transport, headerValue, queryKey) {
    const key = this.config.apiKey;
    if (!key || transport === 'unix') return true;
    return headerValue === `Bearer ${key}` || queryKey === key;
  }

  health() {
    const { os: osName, arch } = platformInfo();
    const backendUrl = this.config.backendUrl();
    const health = {
      status: 'ok',
      version: this.config.agentVersion,
      channel: this.config.channel,
      os: osName,
      arch,
      pid: process.pid,
      uptime_secs: Math.floor((Date.now() - this.started) / 1000),
      sync: { active: backendUrl !== null, consecutive_failures: 0 },
    };
    if (backendUrl !== null) health.backend = { url: backendUrl };
    return health;
  }

  // Runs one action envelope; used by HTTP and by action frames on the WebSocket.
  async handleEnvelope(body, parsed) {
    let envelope;
    try {
      envelope = parseEnvelope(body, parsed);
    } catch (err) {
      if (!(err instanceof ActionError)) throw err;
      return { status: err.status, answer: { success: false, error: err.message } };
    }
    const result = await runAction(AGENT_ACTIONS, envelope.action, envelope.params, this.actionContext());
    this.agentLog.add(result.answer.success ? 'INFO' : 'WARN', 'telmor::api::action', 'action handled', {
      action: envelope.action,
      success: result.answer.success,
      duration_ms: result.answer.duration_ms,
    });
    return result;
  }

  route = async (ctx) => {
    const { req, res, pathname } = ctx;
    if (pathname === '/health') {
      if (req.method !== 'GET' && req.method !== 'HEAD') return sendJson(res, 405, { success: false, error: 'Method not allowed' });
      return sendJson(res, 200, this.health());
    }
    if (pathname === '/api/action') {
      if (req.method !== 'POST') return sendJson(res, 405, { success: false, error: 'Method not allowed' }, { Allow: 'POST' });
      if (!this.authorized(ctx.transport, req.headers.authorization, null)) {
        return sendJson(res, 401, { success: false, error: UNAUTHORIZED });
      }
      const { status, answer } = await this.handleEnvelope(ctx.body, ctx.json);
      return sendJson(res, status, answer);
    }
    if (pathname === '/api/ws') {
      return sendJson(res, 426, { success: false, error: 'WebSocket upgrade required' }, { Upgrade: 'websocket' });
    }
    return sendJson(res, 404, { success: false, error: `Not found: ${pathname}` });
  };
}

export { UNAUTHORIZED };
