#!/usr/bin/env node
// Measures how fast the dev agent answers: actions per second over the Unix
// socket (a new connection per request, as the client does) and chunks per
// second of a scripted turn on the WebSocket.
//   node bench/bench.js [--actions N] [--concurrency C] [--chunks N]
import { action, chatSend, control, startAgent, wsUnix } from '../test/helpers.js';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : Number(process.argv[i + 1]);
}

const actions = arg('--actions', 20000);
const concurrency = arg('--concurrency', 32);
const chunks = arg('--chunks', 200000);

const agent = await startAgent(['--control', '0']);
try {
  const target = { socketPath: agent.info.socket };
  for (let i = 0; i < 200; i++) await action(target, 'user.preferences.get', {});

  let next = 0;
  let failures = 0;
  const started = process.hrtime.bigint();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (next < actions) {
      next += 1;
      const answer = await action(target, 'user.preferences.get', {});
      if (!answer?.success) failures += 1;
    }
  }));
  const actionSecs = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`actions: ${actions} in ${actionSecs.toFixed(2)} s = ${Math.round(actions / actionSecs)}/s (concurrency ${concurrency}, failures ${failures})`);

  const ws = await wsUnix(agent);
  await control(agent, 'POST', '/control/ws/turns', { chunks, chunk_text: 'token ', store: false });
  const t0 = process.hrtime.bigint();
  ws.send(chatSend('bench', 'bench-session', 'go'));
  await ws.next('done', (f) => f.type === 'done');
  const chunkSecs = Number(process.hrtime.bigint() - t0) / 1e9;
  const got = ws.frames.filter((f) => f.type === 'chunk').length;
  console.log(`chunks: ${got} in ${chunkSecs.toFixed(2)} s = ${Math.round(got / chunkSecs)}/s (received and decoded by the client)`);
  await ws.close();
} finally {
  await agent.stop();
}
