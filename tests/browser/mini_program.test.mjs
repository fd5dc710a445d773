// A mini program in Chromium, opened by the test-hooks route from the development server's
// signed sample: its page shows a toast, sets and reads storage, and its fetch from its allowed
// host is refused by the host's content policy; it can make no WebRTC connection, in its own
// document or a nested one; a direct fetch, a navigation away and messages from anything but its
// frame get nowhere, while a navigation to its own page goes and one to a missing file is logged;
// close returns to the mini-program home. The tampered package is refused with the reason shown.
// Usage: node mini_program.test.mjs <zunora> <zuno_dev_server>
import dgram from 'node:dgram';
import {
  args, checkPage, delay, fail, forgetConsoleErrors, launchChromium, runTest, sel, startDevServer, startZunora, until, usingBrowser,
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

    // No WebRTC. A STUN server on this machine hears the app page's own attempt (so it would hear
    // the program's): the program's document has no peer connection, an empty document nested in
    // it is another origin, and a nested document running the program's script has none either.
    const stun = dgram.createSocket('udp4');
    let heard = 0;
    stun.on('message', () => { heard += 1; });
    await new Promise((resolve) => stun.bind(0, '127.0.0.1', resolve));
    const stunURL = 'stun:127.0.0.1:' + stun.address().port;
    const attempt = async (urls) => {
      try {
        const pc = new RTCPeerConnection({ iceServers: [{ urls }] });
        pc.createDataChannel('x');
        await pc.setLocalDescription(await pc.createOffer());
        await new Promise((resolve) => setTimeout(resolve, 1500));
        pc.close();
        return 'opened';
      } catch (e) {
        return e.name;
      }
    };
    const inProgram = await frame.evaluate(attempt, stunURL);
    if (inProgram !== 'ReferenceError') fail('the program made a peer connection: ' + inProgram);
    const throughBlank = await frame.evaluate(() => {
      const blank = document.createElement('iframe');
      document.body.appendChild(blank);
      try {
        return typeof blank.contentWindow.RTCPeerConnection;
      } catch (e) {
        return e.name;
      } finally {
        blank.remove();
      }
    });
    if (throughBlank !== 'SecurityError') fail('an empty nested document lent its peer connection: ' + throughBlank);
    await frame.evaluate(() => {
      const nested = document.createElement('iframe');
      nested.setAttribute('srcdoc', '<p id="nested">nested</p><script src="app.js"></script>');
      document.body.appendChild(nested);
    });
    let scripted;
    await until(async () => {
      for (const child of frame.childFrames()) {
        const ready = await child.evaluate(() => !!document.getElementById('nested') && document.readyState === 'complete').catch(() => false);
        if (ready) scripted = child;
      }
      return scripted !== undefined;
    }, 'the nested document running the program\'s script', step);
    const nestedRTC = await scripted.evaluate(() => typeof RTCPeerConnection + ' ' + typeof webkitRTCPeerConnection);
    if (nestedRTC !== 'undefined undefined') fail('a nested document running the program\'s script has WebRTC: ' + nestedRTC);
    if (heard) fail('the STUN server heard the program');
    if (await page.evaluate(attempt, stunURL) !== 'opened') fail('the app page could not try its own peer connection');
    await until(() => heard > 0, 'the STUN server hearing the app page', step);
    stun.close();

    // The page reads the app's name in its user agent.
    const agent = await frame.evaluate(() => navigator.userAgent);
    if (!/ Zunora\/[0-9][0-9.]*$/.test(agent)) fail('the user agent names no Zunora version: ' + agent);

    // A direct fetch elsewhere is blocked by the policies.
    const direct = await frame.evaluate((u) => fetch(u).then(() => 'fetched', () => 'blocked'), dev.url + '/mini/packages/dev.sample/current');
    if (direct !== 'blocked') fail('a direct fetch went through');

    // A link the program follows is put to the host: away, it is cancelled and the page stays; to
    // its own page, it goes; to a file its package does not hold, it is a failed load in the log.
    const follow = (href) => frame.evaluate((h) => {
      const link = document.createElement('a');
      link.href = h;
      link.textContent = h;
      document.body.appendChild(link);
      link.click();
    }, href);
    await follow(dev.url + '/mini/packages/dev.sample/current');
    await delay(1000);
    if (!(await frame.locator('#title').count())) fail('the program\'s page did not stay after a link away');
    await follow('index.html?again');
    await until(async () => frame.url().endsWith('/index.html?again') && (await frame.locator('#title').count()) > 0,
      'the program\'s own page loading again', step);
    await follow('missing.html');
    await until(async () => sample.app.output().includes('[ZunoWebView] Navigation failed: File not found: /missing.html'),
      'the failed load in the log', step);
    // The host logs before the frame gets there: a script run in between would lose its page.
    await until(async () => frame.url().endsWith('/missing.html'), 'the frame showing the missing file', step);
    await frame.waitForLoadState('load');

    // A script sending the frame away meets the app page's policy: nothing reaches the server.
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
    // What the test brought about on purpose: the blocked fetch and navigation to the
    // development server and the missing file; anything else the console said is a fault.
    const server = dev.url.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    forgetConsoleErrors(page, new RegExp(`'${server}/?[^']*'.* (Content Security Policy|blocked)|cannot load ${server}/|/missing\\.html\\)$`));
    await checkPage(page, 'mini-program home after close');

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
