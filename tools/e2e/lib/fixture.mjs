// One WebDriver session per test file, on the program named by TELMOR_E2E_BINARY; a screenshot
// of the window after every test goes to TELMOR_E2E_ARTIFACTS.
import { after, afterEach, before } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from './webdriver.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the tests through ctest)`);
  return value;
}

// Returns an object whose `session` is live inside the file's tests.
export function useProgram(prefix) {
  const state = { session: null };
  const artifacts = required('TELMOR_E2E_ARTIFACTS');
  before(async () => {
    await mkdir(artifacts, { recursive: true });
    state.session = await startSession(required('TELMOR_E2E_BINARY'));
  });
  afterEach(async (t) => {
    if (state.session === null) return;
    // One test file may run against several programs: each keeps its own shots.
    const program = path.basename(required('TELMOR_E2E_BINARY'));
    const name = `${prefix}-${program}-${t.name}`.replace(/[^A-Za-z0-9_-]+/g, '_');
    await state.session.screenshot(path.join(artifacts, `${name}.png`));
  });
  after(async () => {
    if (state.session !== null) await state.session.close();
  });
  return state;
}
