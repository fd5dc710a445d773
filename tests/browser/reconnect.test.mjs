// A tab left open while the app stops and starts again: a newcomer signs up in Chromium; the app
// stops, and the page says so over what it showed; the app starts again on the same data folder,
// prints the same address, and the open tab comes back by itself to the signed-in shell, nothing
// typed or reloaded by hand. The address is kept in a file only the user can read; "--new-secret"
// makes a new one, and the old address then opens nothing.
// Usage: node reconnect.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, forgetConsoleErrors, launchChromium, runTest, screenshot, sel, startDevServer, startZunora, usingBrowser,
} from './lib/harness.mjs';
import { signUpByEmailCode } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('reconnect.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
const step = 60000;
const derivation = 180000;
const gone = '#zuno-gone';
// What the page's console says while the app is away: its tries to reach it again.
const whileAway = /WebSocket connection to|ERR_CONNECTION_REFUSED|ERR_CONNECTION_RESET|ERR_EMPTY_RESPONSE/;

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const { server, url: serverURL } = await startDevServer(serverPath);
  const first = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium({ viewport: { width: 1280, height: 720 } });
  await usingBrowser(browser, async () => {
    await page.goto(first.url);
    await signUpByEmailCode(page, server, { email: 'back@example.org', nickname: '回来的人', passphrase: '1357' }, { timeout: step });
    await page.waitForSelector(sel('MainTabShell'), { timeout: derivation });
    await page.click('button.tab:has-text("我的")');
    await page.waitForSelector(sel('ProfileCard') + ':has-text("回来的人")', { timeout: step });
    await checkPage(page, 'before the restart');

    const file = path.join(first.root, 'data', 'page-address');
    const mode = statSync(file).mode & 0o777;
    if (mode !== 0o600) fail('the kept address is readable by others: mode ' + mode.toString(8));

    // The app stops: the page says so, over what it showed, which takes no taps meanwhile.
    await first.app.stop();
    await page.waitForSelector(gone + ':has-text("Zunora 已停止运行")', { timeout: step });
    if ((await page.getAttribute(gone, 'role')) !== 'alert') fail('the notice is not announced');
    if (!(await page.$eval('#app', (app) => app.inert))) fail('the page under the notice still takes taps');
    await screenshot(page, path.join(outDir, 'reconnect_app_gone.png'));

    // Started again on the same folder: the same address, and the tab comes back by itself.
    const again = await startZunora(appPath, serverURL, { root: first.root });
    if (again.url !== first.url) fail('a new launch printed another address: ' + again.url + ' after ' + first.url);
    await page.waitForSelector(gone, { state: 'detached', timeout: step });
    await page.waitForSelector(sel('MainTabShell'), { timeout: step });
    if (page.url() !== first.url) fail('the tab is at ' + page.url());
    await page.click('button.tab:has-text("我的")');
    await page.waitForSelector(sel('ProfileCard') + ':has-text("回来的人")', { timeout: step });
    forgetConsoleErrors(page, whileAway);
    await checkPage(page, 'after the restart', { screenshots: outDir });

    // A new secret asked for: another address, and the old one opens nothing.
    await again.app.stop();
    const renewed = await startZunora(appPath, serverURL, { root: first.root, argv: ['--new-secret'] });
    if (renewed.url === first.url) fail('--new-secret kept the address');
    const old = await page.request.get(first.url);
    if (old.status() !== 403) fail('the old address answered ' + old.status());
    await page.goto(renewed.url);
    await page.waitForSelector(sel('MainTabShell'), { timeout: step });
    forgetConsoleErrors(page, whileAway);
    await checkPage(page, 'at the new address');
  });
});
