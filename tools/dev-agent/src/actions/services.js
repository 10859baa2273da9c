// Services the agent supervises, their logs, and the agent's own log.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { ActionError } from '../errors.js';
import { optInt, reqString } from '../params.js';
import { nowIso, relative } from '../time.js';

const MAX_SERVICE_LOG = 1000;

function service(store, params) {
  const name = reqString(params, 'name');
  const svc = store.data.services.find((s) => s.name === name);
  if (!svc) throw new ActionError(`Unknown service: ${name}`, 404);
  return svc;
}

function appendLog(store, name, level, message) {
  const list = (store.data.service_logs[name] ??= []);
  list.push({ timestamp: nowIso(), level, source: `service:${name}`, target: `${name}::supervisor`, message, fields: {} });
  if (list.length > MAX_SERVICE_LOG) list.splice(0, list.length - MAX_SERVICE_LOG);
}

function setRunning(store, svc, running) {
  svc.state = running ? 'running' : 'stopped';
  svc.started_at = running ? nowIso() : null;
  appendLog(store, svc.name, 'INFO', running ? 'service started' : 'service stopped');
  store.changed();
  return view(svc);
}

function view(svc) {
  return {
    name: svc.name,
    state: svc.state,
    port: svc.port,
    started_at: svc.started_at,
    started_at_relative: svc.state === 'running' && svc.started_at ? relative(svc.started_at) : '',
  };
}

// The desktop client's own events live in its SQLite log database; the
// sqlite3 program reads them when it is installed, else there are none.
function desktopLogs(limit) {
  const db = path.join(process.env.HOME ?? '', '.telmor', 'telmor.db');
  if (!fs.existsSync(db)) return Promise.resolve([]);
  const sql = `SELECT timestamp, source, level, target, message, fields FROM logs WHERE source = 'desktop' ORDER BY id DESC LIMIT ${limit};`;
  return new Promise((resolve) => {
    execFile('sqlite3', ['-readonly', '-json', db, sql], { timeout: 5000, maxBuffer: 64 << 20 }, (err, stdout) => {
      if (err) return resolve([]);
      try {
        const rows = stdout.trim() === '' ? [] : JSON.parse(stdout);
        resolve(rows.map((r) => {
          let fields = null;
          try { fields = r.fields ? JSON.parse(r.fields) : null; } catch { fields = null; }
          return { ...r, fields };
        }));
      } catch {
        resolve([]);
      }
    });
  });
}

export default {
  'service.status': (params, { store }) => ({ services: store.data.services.map(view) }),
  'service.start': (params, { store }) => setRunning(store, service(store, params), true),
  'service.stop': (params, { store }) => setRunning(store, service(store, params), false),
  'service.restart': (params, { store }) => {
    const svc = service(store, params);
    appendLog(store, svc.name, 'INFO', 'restarting');
    return setRunning(store, svc, true);
  },

  'telmor.logs.query': async (params, { store, agentLog }) => {
    const source = reqString(params, 'source');
    const limit = optInt(params, 'limit', 100, { min: 1, max: 100000 });
    if (source === 'telmor') return { logs: agentLog.slice(-limit) };
    if (source === 'desktop') return { logs: await desktopLogs(limit) };
    if (source.startsWith('service:')) {
      const name = source.slice('service:'.length);
      if (!store.data.services.some((s) => s.name === name)) throw new ActionError(`Unknown service: ${name}`, 404);
      return { logs: (store.data.service_logs[name] ?? []).slice(-limit) };
    }
    throw new ActionError(`Unknown log source: ${source}`);
  },
};
