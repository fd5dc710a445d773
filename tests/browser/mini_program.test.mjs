// A mini program in Chromium, opened by the test-hooks route from the development server's
// signed sample: its page shows a toast, sets and reads storage, and its fetch from its allowed
// host is refused by the host's content policy; a direct fetch, a navigation away and messages
// from anything but its frame get nowhere; close returns to the mini-program home. The tampered package is refused
// with the reason shown.
// Usage: node mini_program.test.mjs <zunora> <zuno_dev_server>
import {
  args, checkPage, delay, fail, launchChromium, runTest, sel, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';

const [appPath, serverPath] = args('mini_program.test.mjs', ['zunora', 'zuno_dev_server']);
const step = 30000;

// The sample writes every answer it gets into its log, one JSON object a line.
async function answers(frame) {
  const text = await frame.locator('#log').textContent();
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

async function answerTo(frame, id, what) {
  let found;
  await until(async () => {
    found = (await answers(frame)).find((m) => m.random_id === id);
    return found !== undefined;
  }, what, step);
  if (found.type !== 'response') fail(what + ': not a response: ' + JSON.stringify(found));
  return found;
}

runTest(async () => {
  const dev = await startDevServer(serverPath);
  const sample = await startZunora(appPath, dev.url, { argv: ['-UITestSkipAuth', 'zunora://mini/dev.sample'], role: 'A' });
  const tampered = await startZunora(appPath, dev.url, { argv: ['-UITestSkipAuth', 'zunora://mini/dev.tampered'], role: 'B' });
  const { browser, page } = await launchChromium();
  // Nothing of the browser's own may reach the development server: the page's fetches go
  // through the host's proxy.
  const reachedServer = [];
  page.on('request', (r) => { if (r.url().startsWith(dev.url)) reachedServer.push(r.url()); });

  await usingBrowser(browser, async () => {
    await page.goto(sample.url);
    await page.waitForSelector(sel('MiniContainerScreen'), { timeout: step });
    await page.waitForSelector(sel('MiniSandboxBanner'));
    const element = await page.waitForSelector('iframe[data-zuno-frame]', { timeout: step });
    if ((await element.getAttribute('sandbox')) !== 'allow-scripts') fail('the frame is not sandboxed to scripts alone');
    const frame = await element.contentFrame();
    await frame.waitForSelector('#title', { timeout: step });
    if (new URL(frame.url()).origin === new URL(sample.url).origin) fail('the program runs on the app page\'s origin');
    await checkPage(page, 'mini-program container');

    // A toast over the page.
    await frame.click('#toast');
    await page.locator('[data-testid^="MiniToast-"]').filter({ hasText: '你好' }).waitFor({ timeout: step });
    const toast = await answerTo(frame, 1, 'the toast answer');
    if (!toast.ok) fail('the toast failed: ' + JSON.stringify(toast));

    // Storage, set and read back.
    await frame.click('#store');
    const set = await answerTo(frame, 2, 'the storage set answer');
    const got = await answerTo(frame, 3, 'the storage get answer');
    if (!set.ok || !got.ok || JSON.parse(got.result).value !== 'hello') fail('storage: ' + JSON.stringify([set, got]));

    // A fetch from the allowed host passes the domain test and meets the host's own content
    // policy, which lets no connection out; the program keeps running.
    await frame.fill('#url', dev.url + '/mini/packages/dev.sample/current');
    await frame.click('#fetch');
    const fetched = await answerTo(frame, 4, 'the fetch answer');
    if (fetched.ok || !fetched.error || fetched.error.code !== 'PERMISSION_DENIED' ||
        fetched.error.message !== 'CSP blocks raw network access') fail('fetch: ' + JSON.stringify(fetched));
    await frame.locator('#log').filter({ hasText: 'CSP blocks raw network access' }).waitFor({ timeout: step });

    // Messages from the app page itself, and from a frame nested in the program's, get nowhere.
    const forged = (id) => ({ zunoBridge: { random_id: id, api: 'zuno.ui.showToast', args: { message: '伪造' } } });
    await page.evaluate((m) => window.postMessage(m, '*'), forged(98));
    await frame.evaluate(() => {
      const nested = document.createElement('iframe');
      nested.setAttribute('srcdoc', '<p>nested</p>');
      document.body.appendChild(nested);
    });
    await delay(300);
    for (const child of frame.childFrames()) {
      await child.evaluate((m) => window.parent.parent.postMessage(m, '*'), forged(99)).catch(() => {});
      await child.evaluate((m) => window.top.postMessage(m, '*'), forged(97)).catch(() => {});
    }
    // The program's own next call is answered, so anything forged before it would have been too.
    await frame.click('#toast');
    await answerTo(frame, 5, 'the answer after the forged messages');
    const stray = (await answers(frame)).filter((m) => [97, 98, 99].includes(m.random_id));
    if (stray.length) fail('a forged message was answered: ' + JSON.stringify(stray));
    if (await page.locator('[data-testid^="MiniToast-"]').filter({ hasText: '伪造' }).count()) fail('a forged message showed a toast');

    // A direct fetch elsewhere, and a navigation away, are blocked by the policies.
    const direct = await frame.evaluate((u) => fetch(u).then(() => 'fetched', () => 'blocked'), dev.url + '/mini/packages/dev.sample/current');
    if (direct !== 'blocked') fail('a direct fetch went through');
    await frame.evaluate((u) => { window.location.href = u; }, dev.url + '/mini/packages/dev.sample/current');
    await delay(1000);
    if (reachedServer.length) fail('the browser reached the development server: ' + reachedServer.join(', '));
    for (const f of page.frames()) {
      const text = await f.evaluate(() => document.body && document.body.innerText).catch(() => '');
      if (text && text.trim() === '1.0.0') fail('the frame navigated to the development server');
    }

    // Close returns to the mini-program home.
    await page.click(sel('WebViewNavigationBarClose'));
    await page.waitForSelector(sel('MiniDiscoveryScreen'), { timeout: step });
    await page.waitForSelector(sel('MiniContainerScreen'), { state: 'detached', timeout: step });
    await page.waitForSelector('iframe[data-zuno-frame]', { state: 'detached', timeout: step });
    await page.locator(sel('MiniDiscoveryState')).filter({ hasText: 'USER_CLOSE' }).waitFor({ timeout: step });

    // The tampered package never runs: its reason is shown on the home. (A page of its own: the
    // first one logged the blocked fetch and navigation above, as it should.)
    const refused = await browser.newPage();
    await refused.goto(tampered.url);
    await refused.locator(sel('MiniLaunchError')).filter({ hasText: 'Package signature is not from a trusted publisher' })
      .waitFor({ timeout: step });
    if (await refused.locator(sel('MiniContainerScreen')).count()) fail('the tampered package was opened');
    if (await refused.locator('iframe[data-zuno-frame]').count()) fail('the tampered package got a frame');
    await checkPage(refused, 'refused mini program');
  }, async () => console.error('--- zunora said:\n' + sample.app.tail(400).split('\n').filter((l) => !l.includes('UITEST')).join('\n')));
});
