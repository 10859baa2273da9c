// Every path an action names must stay inside the workspace root, after
// resolving "..", symbolic links and relative forms.
import fs from 'node:fs';
import path from 'node:path';
import { ActionError } from './errors.js';

export class Workspace {
  constructor(root) {
    this.root = fs.realpathSync(root);
  }

  contains(real) {
    return real === this.root || real.startsWith(this.root + path.sep);
  }

  refuse(p) {
    return new ActionError(`Path outside workspace: ${p}`, 403);
  }

  absolute(p) {
    if (typeof p !== 'string' || p === '' || p.includes('\0')) throw new ActionError(`Invalid path: ${JSON.stringify(p)}`);
    const abs = path.resolve(this.root, p);
    if (!this.contains(abs)) throw this.refuse(p);
    return abs;
  }

  // The deepest existing ancestor of `abs`, resolved, joined with the rest.
  realOfMaybeMissing(abs) {
    let existing = abs;
    const rest = [];
    for (;;) {
      try {
        const real = fs.realpathSync(existing);
        return path.join(real, ...rest.reverse());
      } catch (err) {
        if (err.code !== 'ENOENT' && err.code !== 'ENOTDIR') throw err;
        const parent = path.dirname(existing);
        if (parent === existing) return abs;
        rest.push(path.basename(existing));
        existing = parent;
      }
    }
  }

  // A path whose target is followed (read, list, run git in): the fully
  // resolved path must be inside. Returns the resolved path.
  resolve(p) {
    const abs = this.absolute(p);
    const real = this.realOfMaybeMissing(abs);
    if (!this.contains(real)) throw this.refuse(p);
    return real;
  }

  // A path whose entry itself is acted on (delete, rename, create): its
  // parent must resolve inside; the entry may be a symbolic link, which is
  // then acted on as a link. Refuses the root itself.
  entry(p) {
    const abs = this.absolute(p);
    if (abs === this.root) throw new ActionError('Refusing to change the workspace root', 403);
    const parent = this.realOfMaybeMissing(path.dirname(abs));
    if (!this.contains(parent)) throw this.refuse(p);
    return path.join(parent, path.basename(abs));
  }

  relative(real) {
    return path.relative(this.root, real);
  }
}
