// Keys typed into a composer through the X server and timed in the page, for figures taken while
// the window is busy: WebDriver's answers can lag seconds behind the page then, so nothing here
// waits on the page while keys go in. The page keeps one sample per key (its keydown, whether an
// answer streamed in that pane then, and the frame after the program's render of it reached the
// page); the test reads them once the typing is over.
import { control } from './agent.mjs';
import { quantile } from './figures.mjs';
import { waitFor } from './webdriver.mjs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts recording the keys of the composer in `pane` (a CSS selector), dropping earlier
// samples. A key is echoed when the field's container shows what the key left in the field
// ("has-text" or not); an Enter is echoed when the program cleared the field.
export async function watchEcho(session, pane = '.pane.focused') {
  await session.execute(`
    const area = document.querySelector(${JSON.stringify(`${pane} .chat-input-area`)});
    const field = area.querySelector('.chat-input-field');
    const hasText = () => area.querySelector('.chat-input-container').classList.contains('has-text');
    const streaming = () => area.querySelector('.chat-send-btn.streaming') !== null;
    const rec = window.__keyEcho ?? {};
    window.__keyEcho = rec;
    rec.samples = [];
    rec.open = null;
    if (rec.field !== field) {
      rec.field = field;
      // A key still waiting for its echo when the next one comes is overtaken: the program may
      // render both at once, so its echo is never seen apart.
      field.addEventListener('keydown', (e) => {
        if (rec.open) rec.open.overtaken = true;
        const sample = { key: e.key, down: performance.now(), streaming: streaming(), painted: null,
          overtaken: false, want: e.key === 'Enter' ? false : undefined };
        rec.samples.push(sample);
        rec.open = sample;
      }, true);
      field.addEventListener('input', () => {
        if (rec.open && rec.open.want === undefined) rec.open.want = field.value !== '';
      }, true);
    }
    if (rec.observer) rec.observer.disconnect();
    rec.observer = new MutationObserver(() => {
      const s = rec.open;
      if (!s || s.want === undefined || hasText() !== s.want) return;
      rec.open = null;
      requestAnimationFrame(() => { s.painted = performance.now(); });
    });
    rec.observer.observe(area, { attributes: true, subtree: true, childList: true });
    return true;`);
}

// The samples recorded since watchEcho(), with the page's clock turned into epoch milliseconds.
export function readEcho(session) {
  return session.execute(`const rec = window.__keyEcho;
    return rec.samples.map((s) => ({ key: s.key, streaming: s.streaming, overtaken: s.overtaken,
      downAt: performance.timeOrigin + s.down,
      paintedAt: s.painted === null ? null : performance.timeOrigin + s.painted }));`);
}

// Types a letter and BackSpace in turn through `input` (an XInput), `gapMs` after each key went
// to the X server, while `more(sent)` says so, and always in pairs, so the field ends as it
// began. Answers when each key was sent (epoch ms).
export async function typeThroughX(input, more, { gapMs = 150 } = {}) {
  const sentAt = [];
  while (sentAt.length % 2 === 1 || more(sentAt.length)) {
    sentAt.push(Date.now());
    await input.send(sentAt.length % 2 === 1 ? 'x' : 'BackSpace');
    await pause(gapMs);
  }
  return sentAt;
}

// Each key's figures: keydown to painted, and sent to painted (which also holds the time the key
// waited before the page had it). A key overtaken or never painted counts as infinitely slow.
export function echoTimes(samples, sentAt) {
  if (samples.length !== sentAt.length) {
    throw new Error(`${sentAt.length} keys sent, ${samples.length} reached the composer`);
  }
  return samples.map((s, i) => {
    const done = s.paintedAt !== null && !s.overtaken;
    return {
      key: s.key,
      streaming: s.streaming,
      lost: !done,
      down: done ? s.paintedAt - s.downAt : Infinity,
      sent: done ? s.paintedAt - sentAt[i] : Infinity,
    };
  });
}

// p50/p95/max of one figure of the keys, and how many were overtaken or never painted.
export function echoSpread(times, figure = 'down') {
  const values = times.map((t) => t[figure]);
  return {
    p50: quantile(values, 0.5),
    p95: quantile(values, 0.95),
    max: Math.max(...values),
    lost: times.filter((t) => t.lost).length,
    count: values.length,
  };
}

export const describeSpread = (s) =>
  `${s.count} keys: p50 ${s.p50.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms` +
  (s.lost > 0 ? `, ${s.lost} overtaken or never painted` : '');

// Records the composer in `pane`, sends `first` keys (such as the Enter that sends a turn) and
// then types as typeThroughX does, and answers each key's times (echoTimes) once the typing is
// over and its last key had time to echo. The composer's field has the focus.
export async function typeAndTime(session, input, more, { first = [], gapMs = 150, pane = '.pane.focused' } = {}) {
  await watchEcho(session, pane);
  const sentAt = [];
  for (const key of first) {
    sentAt.push(Date.now());
    await input.send(key);
    await pause(gapMs);
  }
  sentAt.push(...(await typeThroughX(input, more, { gapMs })));
  await waitFor(() => session.execute('return window.__keyEcho.open === null;'),
    { timeoutMs: 30000, what: 'the last key echoed' }).catch(() => {});
  return echoTimes(await readEcho(session), sentAt);
}

// Watches, apart from the typing, whether the turn is over: it began (the agent `home` was
// sending it or the page showed it streaming in `pane`), the agent sent all of it and the page no
// longer shows it streaming; or it never began within a minute. `ended` says so; `done` settles
// then. WebDriver's answers may lag while it streams; the keys typed meanwhile do not wait.
export function watchTurnEnd(session, home, pane = '.pane.focused') {
  const state = { ended: false, began: false };
  const since = Date.now();
  const streaming = () => session.execute(
    `return document.querySelector(${JSON.stringify(`${pane} .chat-send-btn.streaming`)}) !== null;`);
  state.done = (async () => {
    while (!state.ended) {
      const on = await streaming();
      const sending = (await control(home, 'GET', '/control/ws')).running_turns.length > 0;
      if (on || sending) state.began = true;
      state.ended = state.began ? !on && !sending : Date.now() - since > 60000;
      if (!state.ended) await pause(50);
    }
  })();
  return state;
}
