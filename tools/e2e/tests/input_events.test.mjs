// Events from real input reach the program, and its answers decide what the page does.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { useProgram } from '../lib/fixture.mjs';
import { Key, waitFor } from '../lib/webdriver.mjs';

describe('input events', () => {
  const program = useProgram('input');
  const text = async (css) => (await program.session.find(css)).text();

  it('typing into an input reaches the program with the value', async () => {
    const input = await program.session.waitForElement('#name');
    await input.sendKeys('héllo wörld');
    await waitFor(async () => (await text('#echo')) === 'héllo wörld',
      { what: 'the echo of the typed text' });
  });

  it('a click handler that stops propagation keeps the click from the outer handler', async () => {
    const { session } = program;
    await (await session.find('#stop')).click();
    await waitFor(async () => (await text('#counts')) === 'outer=0 stop=1 pass=0',
      { what: 'the stopped click' });
    await (await session.find('#pass')).click();
    await waitFor(async () => (await text('#counts')) === 'outer=1 stop=1 pass=1',
      { what: 'the passing click' });
    // Clicks outside our nodes' listeners are not delivered anywhere else either.
    const outsideSeen = await session.execute(`
      let seen = 0;
      document.addEventListener('click', () => { seen += 1; });
      document.getElementById('stop').click();
      document.getElementById('pass').click();
      return seen;`);
    assert.equal(outsideSeen, 1, 'only the passing click reaches the document');
  });

  it('Enter is prevented in the text area while Shift+Enter adds a line', async () => {
    const { session } = program;
    const area = await session.find('#composer');
    await area.click();
    await area.sendKeys('first');
    await session.pressKeys([Key.ENTER], [Key.SHIFT]);
    await area.sendKeys('second');
    await waitFor(async () => (await area.property('value')) === 'first\nsecond',
      { what: 'the new line from Shift+Enter' });
    assert.equal(await text('#sent'), '', 'Shift+Enter sends nothing');

    await session.pressKeys([Key.ENTER]);
    await waitFor(async () => (await text('#sent')) === 'first\nsecond',
      { what: 'the text sent by Enter' });
    await waitFor(async () => (await area.property('value')) === '',
      { what: 'the cleared text area' });
  });

  it('reordering a keyed list keeps the focus and caret in the moved input', async () => {
    const { session } = program;
    const input = await session.find('.item-input[data-key="b"]');
    await input.click();
    await input.sendKeys('ab');
    await session.pressKeys(['\uE015'], [Key.CONTROL]); // Ctrl+ArrowDown
    const order = () => session.execute(
      "return [...document.querySelectorAll('#list > li')].map((li) => li.dataset.key).join('');");
    await waitFor(async () => (await order()) === 'dcba', { what: 'the reversed list' });
    assert.equal(await session.activeElementId(), input.id, 'the moved input keeps the focus');
    await input.sendKeys('c');
    assert.equal(await input.property('value'), 'abc', 'typing continues at the caret');

    await session.pressKeys(['\uE015'], [Key.CONTROL]);
    await waitFor(async () => (await order()) === 'abcd', { what: 'the list back in order' });
    assert.equal(await session.activeElementId(), input.id);
  });
});
