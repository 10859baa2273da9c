// A new user in the real window, from a fresh HOME with the dev agent's account backend: the
// sign-in gate registers, the onboarding gate stores name, e-mail and roles, the shell shows;
// the next start lands in the shell signed in.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startSession, waitFor } from '../lib/webdriver.mjs';
import { freshHome, stopAgent } from '../lib/program_env.mjs';

const binary = process.env.TELMOR_E2E_BINARY;
const artifacts = process.env.TELMOR_E2E_ARTIFACTS;

async function text(session, css) {
  return session.execute(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`);
}

async function typeInto(session, css, value) {
  const input = await session.waitForElement(css);
  await input.click();
  await input.sendKeys(value);
}

async function clickText(session, css, label) {
  await waitFor(() => session.execute(
    `return [...document.querySelectorAll(${JSON.stringify(css)})].some((e) => e.textContent === ${JSON.stringify(label)} && !e.disabled);`),
  { what: `${css} "${label}"`, timeoutMs: 20000 });
  const button = await session.execute(
    `return [...document.querySelectorAll(${JSON.stringify(css)})].find((e) => e.textContent === ${JSON.stringify(label)});`);
  await button.click();
}

async function shot(session, name) {
  await session.screenshot(path.join(artifacts, `account_pages-${name}.png`));
}

describe('account pages', () => {
  const fresh = [];
  after(async () => {
    for (const f of fresh) {
      await stopAgent(f);
      await f.remove();
    }
  });

  it('registers, onboards and reaches the shell, then starts signed in', async () => {
    await mkdir(artifacts, { recursive: true });
    const home = await freshHome();
    fresh.push(home);
    // As make run starts it: the dev agent serves the account backend too.
    home.env.TELMOR_DEV_AGENT_ARGS += ' --backend-port 0';

    let session = await startSession(binary, { env: home.env });
    try {
      await waitFor(async () => (await text(session, '.onboarding-title')) === 'Create your account',
        { timeoutMs: 20000, what: 'the sign-in gate' });
      await typeInto(session, '.onboarding-input[type=text]', 'Dana Scully');
      await typeInto(session, '.onboarding-input[type=email]', 'dana@example.com');
      await typeInto(session, '.onboarding-input[type=password]', 'a-long-password');
      await shot(session, 'register');
      await clickText(session, '.onboarding-primary-btn', 'Create Account');

      await waitFor(async () => (await text(session, '.onboarding-title')) === "What's your name?",
        { timeoutMs: 20000, what: 'the onboarding gate' });
      await typeInto(session, '.onboarding-input', 'Dana');
      await clickText(session, '.onboarding-primary-btn', 'Continue');
      await waitFor(async () => (await text(session, '.onboarding-title')) === 'Your email', { what: 'the e-mail step' });
      await typeInto(session, '.onboarding-input', 'dana@example.com');
      await clickText(session, '.onboarding-primary-btn', 'Continue');
      await waitFor(async () => (await text(session, '.onboarding-title')) === 'What do you do?', { what: 'the roles step' });
      await (await session.find('.onboarding-role-chip')).click();
      await waitFor(() => session.execute('return document.querySelectorAll(".onboarding-role-chip.selected").length === 1;'),
        { what: 'a chosen role' });
      await shot(session, 'roles');
      await clickText(session, '.onboarding-primary-btn', 'Get Started');

      await waitFor(async () => (await text(session, '.topbar-title')) === 'Telmor',
        { timeoutMs: 20000, what: 'the shell' });
      assert.equal(await text(session, '.profile-initial'), 'D');
      await shot(session, 'shell');
    } finally {
      await session.close();
    }

    session = await startSession(binary, { env: home.env });
    try {
      await waitFor(async () => (await text(session, '.topbar-title')) === 'Telmor',
        { timeoutMs: 20000, what: 'the shell after a restart' });
      assert.equal(await text(session, '.onboarding-title'), null);
      assert.equal(await text(session, '.profile-initial'), 'D');
      await shot(session, 'restarted');
    } finally {
      await session.close();
    }
  });
});
