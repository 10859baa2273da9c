// Figures of the benchmarks, printed for the notes (times are never asserted): quantiles of one
// series, and min/median/max of a figure over the repeats of one run.

export const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const f = (x) => x.toFixed(Math.abs(x) >= 10 ? 1 : 2);

// "min a, median b, max c" of `values` (the repeats of one figure), with `unit` after each.
export const minMedianMax = (values, unit = '') =>
  `min ${f(Math.min(...values))}${unit}, median ${f(quantile(values, 0.5))}${unit}, max ${f(Math.max(...values))}${unit} (${values.length} repeats)`;

// How many times a benchmark repeats its measurement in one run (TELMOR_BENCH_REPEATS, 3 unless
// set), so each ratio is taken within one run, repeat by repeat.
export const repeats = () => {
  const n = Number(process.env.TELMOR_BENCH_REPEATS ?? 3);
  return Number.isInteger(n) && n > 0 ? n : 3;
};
