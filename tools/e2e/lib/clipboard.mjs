// The desktop clipboard as the page reads and writes it (the program's own clipboard writes go
// the same way).
import { waitFor } from './webdriver.mjs';

// Puts a mark of its own on the clipboard and answers it, so a copy is seen to replace it.
export async function markClipboard(session) {
  const mark = `mark ${Math.random()}`;
  await session.command('POST', '/execute/async', {
    script: 'const done = arguments[1]; navigator.clipboard.writeText(arguments[0]).then(() => done(true), () => done(false));',
    args: [mark],
  });
  return mark;
}

// The clipboard's text once it holds something other than `previous`.
export function clipboardAfter(session, previous) {
  return waitFor(async () => {
    const text = await session.command('POST', '/execute/async', {
      script: 'const done = arguments[0]; navigator.clipboard.readText().then(done, () => done(null));',
      args: [],
    });
    return text !== null && text !== previous ? text : null;
  }, { what: 'the copied text on the clipboard' });
}
