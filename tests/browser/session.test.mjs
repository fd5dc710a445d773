// Starts the development server and zunora, opens the printed address in Debian's Chromium and
// checks what a person sees: the sign-in entry when signed out, the main shell after a seeded
// test sign-in, and that the page refuses strangers.
// Usage: node session.test.mjs <zunora> <zuno_dev_server>
import {
  args, checkPage, fail, forgetConsoleErrors, launchChromium, runTest, sel, startDevServer, startZunora, usingBrowser,
} from './lib/harness.mjs';
import { startForeignSite } from './lib/foreign_site.mjs';

const [appPath, serverPath] = args('session.test.mjs', ['zunora', 'zuno_dev_server']);

async function textOf(page, testId) {
  await page.waitForSelector(sel(testId), { timeout: 15000 });
  return page.textContent(sel(testId));
}

runTest(async () => {
  const dev = await startDevServer(serverPath);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    // Signed out: after the boot check the sign-in entry says so.
    const signedOut = await startZunora(appPath, dev.url);
    await page.goto(signedOut.url);
    const entry = await textOf(page, 'OnboardingFlow');
    if (!entry.includes('有人在身边，话就不会冷掉')) fail('the sign-in entry does not open with the introduction: ' + entry);
    if (await page.$(sel('SplashScreen'))) fail('the splash stayed after the boot check');
    await checkPage(page, 'the sign-in entry');

    // The page and its WebSocket refuse strangers.
    const origin = new URL(signedOut.url).origin;
    for (const target of [origin + '/', origin + '/' + '0'.repeat(64) + '/']) {
      const res = await page.goto(target);
      if (res.status() !== 403) fail('served without the secret: ' + target + ' ' + res.status());
    }
    const foreign = await startForeignSite(signedOut.url.replace(/^http:/, 'ws:') + 'ws');
    try {
      await page.goto('http://127.0.0.1:' + foreign.address().port + '/');
      await page.waitForFunction(() => document.title !== 'pending', null, { timeout: 10000 });
      if ((await page.title()) !== 'refused') fail('a WebSocket from another origin was ' + (await page.title()));
    } finally {
      foreign.close();
    }
    // The refused loads above complained in the console on purpose.
    forgetConsoleErrors(page, /status of 403|WebSocket connection to/);

    // A seeded test user signs in through the test path and reaches the main shell, connected:
    // the conversation list loads and shows no connection pill.
    const signedIn = await startZunora(appPath, dev.url, { argv: ['-UITestSkipAuth'] });
    await page.goto(signedIn.url);
    await page.waitForSelector(sel('MainTabShell') + ' ' + sel('ConversationListScreen'), { timeout: 15000 });
    await page.waitForFunction(() => !document.querySelector('[data-testid="ConversationConnectionPill"]'), null, {
      timeout: 15000,
    });
    await checkPage(page, 'the main shell');
  });
});
