// The program itself opens its window on the page with the bridge running.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { useProgram } from '../lib/fixture.mjs';

describe('program window', () => {
  const program = useProgram('program');

  it('shows the page from its own scheme with the root element', async () => {
    const page = await program.session.execute(
      'return { href: location.href, root: Boolean(document.getElementById("main")) };');
    assert.deepEqual(page, { href: 'telmor://app/index.html', root: true });
  });
});
