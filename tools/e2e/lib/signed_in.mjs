// The program signed in under a fresh HOME: a first start brings the dev agent up and reaches
// the sign-in gate, the account and onboarding are stored through the agent, and a second start
// shows the shell.
import assert from 'node:assert/strict';
import { startSession, waitFor } from './webdriver.mjs';
import { agentAction } from './agent.mjs';

// A first start of the program under `home`, closed once the sign-in gate shows.
export async function reachSignInGate(binary, home, { timeoutMs = 30000 } = {}) {
  const session = await startSession(binary, { env: home.env });
  try {
    await waitFor(() => session.execute(`return document.querySelector('.onboarding-title') !== null;`),
      { timeoutMs, what: 'the sign-in gate' });
  } finally {
    await session.close();
  }
}

// Stores the account and onboarding (and `preferences` besides) with the agent `home` started;
// answers the agent's ready info.
export async function storeAccount(home, preferences = {}) {
  const info = await home.agentInfo();
  const stored = await agentAction(info.socket, 'user.preferences.update', {
    backend_api_key: 'acct_e2e', backend_user_name: 'Dana', onboarding_completed: true, ...preferences,
  });
  assert.equal(stored.success, true);
  return info;
}

// Reaches the gate and stores the account; answers the agent's ready info.
export async function signIn(binary, home, { preferences } = {}) {
  await reachSignInGate(binary, home);
  return storeAccount(home, preferences);
}

// Signs in, runs `seed(info)` (more state for the agent to hold before the shell shows), then
// starts the program again and waits for `ready`. Answers the live session and the agent's info.
export async function startSignedIn(binary, home, { preferences, seed, ready = '.pane-container .pane' } = {}) {
  const info = await signIn(binary, home, { preferences });
  if (seed) await seed(info);
  const session = await startSession(binary, { env: home.env });
  await session.waitForElement(ready, 30000);
  return { session, info };
}
