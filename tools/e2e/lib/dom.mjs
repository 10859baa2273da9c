// Reads and clicks in the page by CSS selector, for the tests' checks. Each takes the session
// first; pageQueries() binds them to a session a test file replaces between starts.
import { waitFor } from './webdriver.mjs';

export function count(session, css) {
  return session.execute(`return document.querySelectorAll(${JSON.stringify(css)}).length;`);
}

export function text(session, css) {
  return session.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

export function texts(session, css) {
  return session.execute(`return [...document.querySelectorAll(${JSON.stringify(css)})].map((e) => e.textContent);`);
}

// Clicks the first element of `css` whose text starts with `start`; answers whether there was one.
export function clickText(session, css, start) {
  return session.execute(`const el = [...document.querySelectorAll(${JSON.stringify(css)})]
    .find((e) => e.textContent.startsWith(${JSON.stringify(start)})); if (el) el.click(); return el !== undefined;`);
}

// Scrolls the timeline's list to `scrollTop` (a script expression of the list `m`) until the
// list keeps its reading position (marked data-scroll-anchor once the view left the end).
export function scrollUntilAnchored(session, scrollTop) {
  return waitFor(async () => {
    await session.execute(`const m = document.querySelector('.chat-messages'); m.scrollTop = ${scrollTop}; return true;`);
    await session.frames();
    return (await session.execute(`return document.querySelector('.chat-messages').hasAttribute('data-scroll-anchor');`)) || null;
  }, { what: 'the view scrolled up' });
}

// The helpers above on whatever session `current()` answers at the time of the call.
export function pageQueries(current) {
  return {
    count: (css) => count(current(), css),
    text: (css) => text(current(), css),
    texts: (css) => texts(current(), css),
    clickText: (css, start) => clickText(current(), css, start),
  };
}
