// First render of many rows; prints the time from the batch leaving the program to the page
// having applied and laid it out. A figure for the notes, not a limit.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { useProgram } from '../lib/fixture.mjs';
import { waitFor } from '../lib/webdriver.mjs';

describe('first render', () => {
  const program = useProgram('bench');

  it('renders 5000 rows in one batch', async () => {
    const { session } = program;
    await (await session.waitForElement('#bench')).click();
    const result = await waitFor(async () => (await (await session.find('#bench-result')).text()) || null,
      { timeoutMs: 60000, what: 'the rendered rows' });
    console.log(`first render: ${result}`);
    assert.match(result, /^5000 rows/);
    assert.equal(await session.execute("return document.querySelectorAll('.bench-row').length;"), 5000);
  });
});
