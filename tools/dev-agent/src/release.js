// The release server role: files a test lays out under the release
// directory, e.g. <dir>/nightly/latest.json and the two archives. In JSON
// files the text {{base_url}} is replaced by this server's own base URL, so
// a manifest can name its archives before the port is known.
import fs from 'node:fs/promises';
import path from 'node:path';
import { sendText } from './http.js';

const TYPES = { '.json': 'application/json', '.gz': 'application/gzip', '.tgz': 'application/gzip' };

export class ReleaseRole {
  constructor({ dir, baseUrl }) {
    this.dir = path.resolve(dir);
    this.baseUrl = baseUrl; // function: the listener's URL once it is known
  }

  async file(pathname) {
    let rel;
    try {
      rel = decodeURIComponent(pathname);
    } catch {
      return null;
    }
    if (rel.includes('\0')) return null;
    const file = path.resolve(this.dir, '.' + rel);
    if (!file.startsWith(this.dir + path.sep)) return null;
    try {
      const real = await fs.realpath(file);
      const root = await fs.realpath(this.dir);
      if (!real.startsWith(root + path.sep)) return null;
      const st = await fs.stat(real);
      return st.isFile() ? real : null;
    } catch {
      return null;
    }
  }

  route = async (ctx) => {
    const { req, res, pathname } = ctx;
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD', 'Content-Length': 0 });
      return res.end();
    }
    const file = await this.file(pathname);
    if (!file) return sendText(res, 404, 'Not Found\n');
    const ext = path.extname(file);
    let body = await fs.readFile(file);
    if (ext === '.json') body = Buffer.from(body.toString('utf8').replaceAll('{{base_url}}', this.baseUrl()), 'utf8');
    res.writeHead(200, { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', 'Content-Length': body.length });
    if (req.method === 'HEAD') return res.end();
    if (ctx.holdBody) {
      // The first bytes go now, the rest once the test lets them: a client that keeps what it
      // receives in memory shows nothing on disk meanwhile.
      const at = Math.min(ctx.holdBody.at, body.length);
      res.write(body.subarray(0, at));
      await ctx.holdBody.until();
      if (res.destroyed) return;
      return res.end(body.subarray(at));
    }
    res.end(body);
  };
}
