// A newcomer in Chromium: starts the development server and zunora as scripts/run-app does,
// signs up with an e-mail code read from the server's output, sets a passphrase and reaches the
// main shell; signs out; signs in again on a fresh data folder and unlocks with the passphrase.
// Then a sign-in through the server's test provider in the browser window it opens, and one with
// a seeded person's address that merges into her account and unlocks it.
// Usage: node onboarding.test.mjs <zunora> <zuno_dev_server>
import { inflateSync } from 'node:zlib';
import {
  args, checkPage, delay, fail, forgetConsoleErrors, freshDir, launchChromium, resizeWindow, runTest, sel as byId,
  startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';
import { enterFromIntro, seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath] = args('onboarding.test.mjs', ['zunora', 'zuno_dev_server']);
const email = 'newcomer@example.org';
const passphrase = '2468';
// Upper bounds on waits, wide enough for a loaded machine and a sanitizer build: a step of the
// page, and one that derives a key from the passphrase.
const step = 60000;
const derivation = 180000;
const appOutputs = [];

// zunora with the settings scripts/run-app gives it: the server and its test providers.
async function startApp(serverURL, root, argv = []) {
  const oidc = serverURL + '/oidc';
  const run = await startZunora(appPath, serverURL, {
    argv,
    root,
    env: {
      ZUNO_GOOGLE_CLIENT_ID: 'zunora-dev-google',
      ZUNO_GOOGLE_AUTHORIZATION_URL: oidc + '/google/authorize',
      ZUNO_GOOGLE_TOKEN_URL: oidc + '/google/token',
      ZUNO_APPLE_CLIENT_ID: 'zunora-dev-apple',
      ZUNO_APPLE_AUTHORIZATION_URL: oidc + '/apple/authorize',
      ZUNO_APPLE_TOKEN_URL: oidc + '/apple/token',
    },
  });
  appOutputs.push(run.app);
  return run;
}

const freshRoot = () => freshDir('zunora-app-');
// What the page's console says while the app it came from is stopped.
const whileAway = /WebSocket connection to|ERR_CONNECTION_REFUSED|ERR_CONNECTION_RESET|ERR_EMPTY_RESPONSE/;

// Page events reach the app in order, so a tap after typing sees what was typed.
async function click(page, id) {
  await page.waitForSelector(byId(id), { timeout: step });
  await page.click(byId(id));
}

// With the page scrolled back to its top, a tap on the field `field` (its visible boxes, labelled
// `label`) brings the control `id` below it wholly into the window, the field staying in it, at a
// desktop window's size and a phone's. (That it can be scrolled to at all is checkPage's look.)
async function expectShownOnFocus(page, field, label, id, what) {
  const original = page.viewportSize();
  try {
    for (const [width, height] of [[1280, 720], [390, 844]]) {
      await resizeWindow(page, { width, height });
      await page.evaluate(() => { for (const s of document.querySelectorAll('[data-scroll]')) s.scrollTop = 0; });
      await page.click('[aria-label="' + label + '"]:not(input)');
      const seen = () => page.evaluate(([f, b]) => {
        const box = (s) => { const r = document.querySelector(s).getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; };
        return { field: box(f), button: box(b), window: innerHeight };
      }, [byId(field), byId(id)]);
      const inView = (m) => m.button.top >= 0 && m.button.bottom <= m.window && m.field.top >= 0 && m.field.bottom <= m.window;
      await until(async () => inView(await seen()), width + 'x' + height + ': ' + what + ' in view once the field is tapped', step)
        .catch(async (e) => fail(e.message + ': ' + JSON.stringify(await seen())));
    }
  } finally {
    if (original) await resizeWindow(page, original);
  }
}

// The test provider's page in its own window: the person names an address and approves.
async function approveAtProvider(window, address, name) {
  await window.waitForSelector(byId('provider-email'), { timeout: step });
  await window.fill(byId('provider-email'), address);
  await window.fill(byId('provider-name'), name);
  await window.click(byId('provider-approve'));
  await window.getByText('登录已完成，可以关闭此页面。').waitFor({ timeout: step });
}

const signInByCode = (page, server, fromIntro = true) => signInByEmailCode(page, server, email, { fromIntro, timeout: step });

// The colour a person sees at one point of the page: a 1x1 screenshot, whose one scanline
// every PNG filter leaves as it is.
async function pixelAt(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  const parts = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const row = inflateSync(Buffer.concat(parts));
  return [row[1], row[2], row[3]];
}

// A control is seen when its own surface is painted in the accent, just inside its left edge,
// once the step's fade-in has ended.
async function expectPaintedButton(page, id) {
  let colour = [];
  for (const deadline = Date.now() + step; Date.now() < deadline;) {
    const box = await page.locator(byId(id)).boundingBox();
    colour = await pixelAt(page, box.x + 6, box.y + box.height / 2);
    if (colour[1] > 150 && colour[0] < 120) return;
    await delay(100);
  }
  fail(id + ' is not painted: colour ' + colour.join(',') + ' at its left edge');
}

runTest(async () => {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    // Sign up: code, nickname, passphrase, and the main shell.
    const firstRoot = freshRoot();
    let run = await startApp(serverURL, firstRoot);
    await page.goto(run.url);
    await page.waitForSelector(byId('OnboardingFlow'), { timeout: step });
    await expectPaintedButton(page, '进入 Zunora');
    await checkPage(page, 'the introduction');
    await click(page, '进入 Zunora');
    await page.waitForSelector(byId('GoogleSignInButton'), { timeout: step });
    await expectPaintedButton(page, 'GoogleSignInButton');
    await checkPage(page, 'the sign-in choices');
    await signInByCode(page, server, false);
    await page.getByPlaceholder('昵称').fill('Newcomer');
    await checkPage(page, 'the profile step');
    await click(page, '继续');
    await page.waitForSelector(byId('PassphraseDigitCodeField'), { timeout: step });
    await expectShownOnFocus(page, 'PassphraseDigitCodeField', '设置密语', '下一步', 'the passphrase step\'s "下一步"');
    await checkPage(page, 'the passphrase step');
    await page.fill(byId('PassphraseDigitCodeField'), passphrase);
    await click(page, '我已了解恢复风险');
    // Accepted once its flash has ended and it carries its new title.
    await page.waitForSelector(byId('已了解恢复风险'), { timeout: step });
    await click(page, '下一步');
    await page.waitForSelector(byId('ConfirmPassphraseDigitCodeField'), { timeout: step });
    await page.fill(byId('ConfirmPassphraseDigitCodeField'), passphrase);
    await checkPage(page, 'the passphrase confirmation');
    await click(page, '确认');
    await page.waitForSelector(byId('MainTabShell'), { timeout: derivation });
    await checkPage(page, 'the main shell after signing up');

    // Sign out: the app starts again with its local session reset. The tab leaves first: left
    // open, it would come back by itself as the app starts on its kept address, racing the goto.
    await page.goto('about:blank');
    await run.app.stop();
    run = await startApp(serverURL, firstRoot, ['-ResetOnboarding']);
    await page.goto(run.url);
    await page.waitForSelector(byId('OnboardingFlow'), { timeout: step });

    // A fresh data folder, as a new device: the account has an identity, so it unlocks.
    await run.app.stop();
    run = await startApp(serverURL, freshRoot());
    await page.goto(run.url);
    await signInByCode(page, server);
    await page.waitForSelector(byId('UnlockIdentityScreen'), { timeout: step });
    await page.getByPlaceholder('密语').fill('1357');
    await click(page, '解锁');
    await page.getByText('密语错误，请重试。').waitFor({ timeout: derivation });
    forgetConsoleErrors(page, whileAway);
    await checkPage(page, 'a wrong passphrase at unlock');
    await page.getByPlaceholder('密语').fill(passphrase);
    await click(page, '解锁');
    await page.waitForSelector(byId('MainTabShell'), { timeout: derivation });

    // The test provider in the window the sign-in opens, then the profile step.
    await run.app.stop();
    run = await startApp(serverURL, freshRoot());
    await page.goto(run.url);
    await enterFromIntro(page, { timeout: step });
    // Closing the provider's window gives the sign-in up, so the buttons work again.
    const [closed] = await Promise.all([browser.waitForEvent('page', { timeout: step }),
      click(page, 'GoogleSignInButton')]);
    await closed.waitForSelector(byId('provider-email'), { timeout: step });
    await closed.close();
    const referrers = [];
    browser.on('request', (r) => { if (r.url().startsWith(serverURL)) referrers.push(r.headers()['referer'] || ''); });
    // The button takes taps again once the app has heard of the closed window.
    const popups = [];
    const onPage = (p) => popups.push(p);
    browser.on('page', onPage);
    for (const deadline = Date.now() + 60000; !popups.length && Date.now() < deadline;) {
      await click(page, 'GoogleSignInButton');
      for (const until = Date.now() + 2000; !popups.length && Date.now() < until;) await delay(50);
    }
    browser.off('page', onPage);
    const popup = popups[0];
    if (!popup) fail('the sign-in did not open again after its window was closed');
    await approveAtProvider(popup, 'gina@example.org', 'Gina');
    await page.getByPlaceholder('昵称').waitFor({ timeout: step });
    await popup.close();
    forgetConsoleErrors(page, whileAway);
    await checkPage(page, 'the profile step after a provider sign-in');
    const secret = new URL(run.url).pathname;
    if (referrers.some((r) => r.includes(secret))) fail('the provider was sent the page address: ' + referrers.join(' '));

    // A provider sign-in with the address of Alice, who has an account and an identity: the
    // conflict sheet merges it into her account, this new device unlocks it, and her chats show.
    await run.app.stop();
    run = await startApp(serverURL, freshRoot());
    await page.goto(run.url);
    await enterFromIntro(page, { timeout: step });
    const [aliceWindow] = await Promise.all([browser.waitForEvent('page', { timeout: step }),
      click(page, 'GoogleSignInButton')]);
    await approveAtProvider(aliceWindow, 'alice@zunora.test', 'Alice G');
    await aliceWindow.close();
    await page.getByRole('button', { name: '关联到已有账号' }).waitFor({ timeout: step });
    forgetConsoleErrors(page, whileAway);
    await checkPage(page, 'the account conflict');
    await page.getByRole('button', { name: '关联到已有账号' }).click({ timeout: step });
    await unlockIdentity(page, await seededPassphrase(server), { timeout: step, derivation });
    await page.locator(byId('ConversationList')).getByText('周末爬山').first().waitFor({ timeout: step });
    await checkPage(page, 'the merged account\'s chats');
  });
  const codes = [...server.text.matchAll(/e-mail code for .*: (\d{6})/g)].map((m) => m[1]);
  if (codes.length < 2) fail('expected two e-mail codes in the server output');
  for (const app of appOutputs)
    for (const code of codes) if (app.text.includes(code)) fail('an e-mail code reached the app\'s log');
});
