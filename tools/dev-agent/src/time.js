export const nowIso = () => new Date().toISOString();

export function isoAgo(ms, from = Date.now()) {
  return new Date(from - ms).toISOString();
}

// "3m", "2h 5m", "4d" — how long ago (or how long running) in a short form.
export function relative(iso, now = Date.now()) {
  const t = Date.parse(iso);
  if (Number.isNaN(t)) return '';
  let s = Math.max(0, Math.floor((now - t) / 1000));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  if (h < 24) return m % 60 ? `${h}h ${m % 60}m` : `${h}h`;
  return `${Math.floor(h / 24)}d`;
}
