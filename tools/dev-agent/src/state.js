// The agent's stored data: preferences, projects, sessions and messages,
// product records, services, nodes and the account backend's users. Kept in
// memory and written to <state-dir>/state.json shortly after each change.
import fs from 'node:fs';
import path from 'node:path';
import { seedState } from './seed.js';

const SAVE_DELAY_MS = 100;

export class Store {
  constructor(stateDir, seedInfo) {
    this.file = path.join(stateDir, 'state.json');
    this.seedInfo = seedInfo;
    this.timer = null;
    this.data = this.load();
  }

  load() {
    try {
      return JSON.parse(fs.readFileSync(this.file, 'utf8'));
    } catch (err) {
      if (err.code !== 'ENOENT') {
        process.stderr.write(`dev-agent: ignoring unreadable ${this.file}: ${err.message}\n`);
      }
      return seedState(this.seedInfo);
    }
  }

  resetToSeed() {
    this.data = seedState(this.seedInfo);
    this.changed();
  }

  // Call after every mutation; the write is coalesced.
  changed() {
    if (this.timer) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush();
    }, SAVE_DELAY_MS);
    this.timer.unref();
  }

  flush() {
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const tmp = `${this.file}.${process.pid}.tmp`;
    try {
      fs.writeFileSync(tmp, JSON.stringify(this.data));
      fs.renameSync(tmp, this.file);
    } catch (err) {
      process.stderr.write(`dev-agent: could not save state: ${err.message}\n`);
    }
  }

  // --- lookups used by several action groups ---------------------------------

  project(ref) {
    return this.data.projects.find((p) => p.id === ref) ?? this.data.projects.find((p) => p.name === ref);
  }

  session(id) {
    return this.data.sessions.find((s) => s.id === id);
  }

  messages(sessionId) {
    return (this.data.messages[sessionId] ??= []);
  }
}
