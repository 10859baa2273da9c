// What the program asks of the page: scripts with results, element calls, foreign markup.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { useProgram } from '../lib/fixture.mjs';
import { waitFor } from '../lib/webdriver.mjs';

describe('page calls', () => {
  const program = useProgram('page');
  const text = async (css) => (await program.session.find(css)).text();

  it('an evaluated script answers with its awaited value as JSON', async () => {
    await (await program.session.waitForElement('#eval')).click();
    const answer = await waitFor(async () => (await text('#eval-result')) || null,
      { what: 'the script result' });
    assert.deepEqual(JSON.parse(answer), { list: [true, null, 'x'], sum: 5, title: 'Telmor' });
  });

  it('a script that throws answers with the error', async () => {
    await (await program.session.find('#eval-fail')).click();
    const answer = await waitFor(async () => {
      const t = await text('#eval-result');
      return t.startsWith('error:') ? t : null;
    }, { what: 'the script error' });
    assert.match(answer, /boom/);
  });

  it('an element is scrolled into view and measured', async () => {
    const { session } = program;
    await (await session.find('#scroll-to-row')).click();
    const measured = JSON.parse(await waitFor(async () => (await text('#scroll-measure')) || null,
      { what: 'the measurement' }));
    const visible = await session.execute(`
      const box = document.getElementById('scroller').getBoundingClientRect();
      const row = document.getElementById('row-80').getBoundingClientRect();
      return row.top >= box.top && row.bottom <= box.bottom;`);
    assert.equal(visible, true, 'row 80 lies inside the scroller');
    assert.ok(measured.scroll_top > 0, 'the measurement sees the scrolled offset');
    assert.ok(measured.scroll_height > measured.client_height);
    assert.ok(measured.width > 0 && measured.height > 0);
    // The scroll event came back with the same offset.
    await waitFor(async () => Number(await text('#scroll-seen')) === measured.scroll_top,
      { what: 'the scroll event' });
  });

  it('markup set as inner HTML is sanitized, runs no handler and cannot pose as a node', async () => {
    const { session } = program;
    await (await session.find('#show-html')).click();
    await session.waitForElement('#markup img');
    // The handler, the class, the node mark and the image's relative address are gone; the
    // text and its formatting stay.
    assert.equal(await session.execute(`return document.querySelector('#markup').innerHTML;`),
      '<p>Some <b>bold</b> text</p><img>');
    assert.equal(await session.execute('return window.__pwned === undefined;'), true);

    await (await session.find('#markup b')).click();
    await waitFor(async () => (await text('#markup-clicks')) === 'holder',
      { what: 'the click delivered to the markup holder' });
  });
});
