// The agent's own recent log entries, answered for the "telmor" log source.
import { nowIso } from './time.js';

const MAX_ENTRIES = 1000;

export class AgentLog {
  constructor() {
    this.entries = [];
  }

  add(level, target, message, fields = {}) {
    this.entries.push({ timestamp: nowIso(), level, source: 'telmor', target, message, fields });
    if (this.entries.length > MAX_ENTRIES * 2) this.entries.splice(0, this.entries.length - MAX_ENTRIES);
  }

  slice(start) {
    return this.entries.slice(Math.max(start, -MAX_ENTRIES));
  }
}
