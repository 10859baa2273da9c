// The account backend role: sign-in, registration, node pairing, and the
// relay of /proxy/{node}/... to a paired agent.
import { randomBytes, randomUUID } from 'node:crypto';
import { parseEnvelope, runAction } from './actions/index.js';
import { platformInfo } from './agent.js';
import { ActionError } from './errors.js';
import { sendJson } from './http.js';
import { optString, reqString } from './params.js';
import { Relay } from './relay.js';
import { nowIso } from './time.js';

const PAIR_CODE_TTL_MS = 10 * 60 * 1000;
const MIN_PASSWORD = 8;

function bearer(header) {
  return typeof header === 'string' && header.startsWith('Bearer ') ? header.slice(7) : null;
}

function account(user) {
  return { api_key: user.api_key, name: user.name, email: user.email, user_id: user.id ?? user.email };
}

function pairCode() {
  const letters = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
  const bytes = randomBytes(8);
  let code = '';
  for (let i = 0; i < 4; i++) code += letters[bytes[i] % letters.length];
  return `${code}-${String(bytes.readUInt32BE(4) % 10000).padStart(4, '0')}`;
}

export class BackendRole {
  constructor({ store, config, log }) {
    this.store = store;
    this.config = config;
    this.log = log;
    this.relay = new Relay({ config, log, authorize: (token) => this.userByKey(token), node: (id) => this.relayNode(id) });
    this.actions = {
      'users.login': (p) => this.login(p),
      'users.register': (p) => this.register(p),
      'node.pair.initiate': (p, ctx) => this.pairInitiate(p, ctx),
      'node.pair.verify': (p, ctx) => this.pairVerify(p, ctx),
    };
  }

  userByKey(key) {
    return key ? this.store.data.users.find((u) => u.api_key === key) ?? null : null;
  }

  relayNode(id) {
    return this.store.data.nodes.find((n) => n.id === id && n.relay === true) ?? null;
  }

  requireUser(ctx) {
    const user = this.userByKey(bearer(ctx.authorization));
    if (!user) throw new ActionError('Unauthorized: sign in first', 401);
    return user;
  }

  login(params) {
    const email = reqString(params, 'email').trim().toLowerCase();
    const password = reqString(params, 'password', { allowEmpty: true });
    const user = this.store.data.users.find((u) => u.email.toLowerCase() === email);
    if (!user || user.password !== password) throw new ActionError('Invalid email or password', 401);
    return account(user);
  }

  register(params) {
    const email = reqString(params, 'email').trim();
    const password = reqString(params, 'password', { allowEmpty: true });
    const name = optString(params, 'name')?.trim() || email.split('@')[0];
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) throw new ActionError('Invalid email address');
    if (password.length < MIN_PASSWORD) throw new ActionError(`Password must be at least ${MIN_PASSWORD} characters`);
    if (this.store.data.users.some((u) => u.email.toLowerCase() === email.toLowerCase())) {
      throw new ActionError('Email already registered', 409);
    }
    const user = { id: randomUUID(), email, password, name, api_key: `acct_${randomBytes(16).toString('hex')}` };
    this.store.data.users.push(user);
    this.store.changed();
    return account(user);
  }

  pairInitiate(params, ctx) {
    const user = this.requireUser(ctx);
    const clientId = reqString(params, 'client_id');
    const codes = this.store.data.pair_codes;
    let code;
    do code = pairCode(); while (codes[code]);
    const expires = Date.now() + PAIR_CODE_TTL_MS;
    codes[code] = { user: user.email, client_id: clientId, expires_at: new Date(expires).toISOString() };
    this.store.changed();
    return { code, expires_at: codes[code].expires_at, expires_in_secs: PAIR_CODE_TTL_MS / 1000 };
  }

  async pairVerify(params, ctx) {
    const user = this.requireUser(ctx);
    const code = reqString(params, 'code').trim().toUpperCase();
    const entry = this.store.data.pair_codes[code];
    if (!entry || entry.user !== user.email) throw new ActionError('Invalid pairing code', 404);
    if (Date.parse(entry.expires_at) < Date.now()) {
      delete this.store.data.pair_codes[code];
      this.store.changed();
      throw new ActionError('Pairing code expired', 410);
    }
    const health = await this.relay.probe();
    if (!health) throw new ActionError('The node did not answer its health check', 502);
    delete this.store.data.pair_codes[code];
    const number = this.store.data.nodes.filter((n) => n.relay).length + 1;
    const { os, arch } = platformInfo();
    const node = {
      id: `node-${randomBytes(4).toString('hex')}`,
      name: `dev-node-${number}`,
      status: 'online',
      endpoint: '',
      telmor_version: typeof health.version === 'string' ? health.version : this.config.agentVersion,
      os: typeof health.os === 'string' ? health.os : os,
      arch: typeof health.arch === 'string' ? health.arch : arch,
      relay: true,
      owner: user.email,
      paired_at: nowIso(),
    };
    this.store.data.nodes.push(node);
    this.store.changed();
    return {
      node_id: node.id,
      node_name: node.name,
      checks: [
        { name: 'Health check', passed: true },
        { name: 'Authentication', passed: true },
      ],
    };
  }

  route = async (ctx) => {
    const { req, res, pathname } = ctx;
    if (pathname.startsWith('/proxy/')) return this.relay.forward(ctx);
    if (pathname === '/health' && (req.method === 'GET' || req.method === 'HEAD')) {
      return sendJson(res, 200, { status: 'ok', role: 'backend' });
    }
    if (pathname !== '/api/action') return sendJson(res, 404, { success: false, error: `Not found: ${pathname}` });
    if (req.method !== 'POST') return sendJson(res, 405, { success: false, error: 'Method not allowed' }, { Allow: 'POST' });
    let envelope;
    try {
      envelope = parseEnvelope(ctx.body, ctx.json);
    } catch (err) {
      if (!(err instanceof ActionError)) throw err;
      return sendJson(res, err.status, { success: false, error: err.message });
    }
    const { status, answer } = await runAction(this.actions, envelope.action, envelope.params, {
      authorization: req.headers.authorization,
      log: this.log,
    });
    return sendJson(res, status, answer);
  };

  upgrade(req, socket, head) {
    this.relay.forwardUpgrade(req, socket, head);
  }
}
