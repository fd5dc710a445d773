// A tab left open while the app stops and starts again: a newcomer signs up in Chromium; the app
// stops, and the page says so over what it showed; the app starts again on the same data folder,
// prints the same address, and the open tab comes back by itself to the signed-in shell, nothing
// typed or reloaded by hand. The address is kept in a file only the user can read; "--new-secret"
// makes a new one, and the old address then opens nothing.
// Then the development server restarts, twice, under two running apps: Bob, who only reads, sees
// each next text Alice writes within seconds on his list without sending or reloading anything.
// It goes away once more while Alice writes: her failed send and her waiting text show, and once it
// is back her app clears the failure and sends what waited by itself. Bob's app logs no protocol
// error, and once he answers, both pages show the chat in the same order, each text once.
// Usage: node reconnect.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, forgetConsoleErrors, freshDir, launchChromium, runTest, screenshot, sel,
  serverAddress, start, startDevServer, startZunora, tapUntilShown, usingBrowser,
} from './lib/harness.mjs';
import { inChat, rowOf, textBubble, typeAndSend } from './lib/chat.mjs';
import { seededPassphrase, signInAndUnlock, signUpByEmailCode } from './lib/sign_in.mjs';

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
    await tapUntilShown(page, 'button.tab:has-text("我的")', sel('ProfileCard') + ':has-text("回来的人")', 'the Me tab', step);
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
    await tapUntilShown(page, 'button.tab:has-text("我的")', sel('ProfileCard') + ':has-text("回来的人")', 'the Me tab', step);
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

  await serverRestartsUnderAReader();
});

// How soon a reader hears the next text after the server is back: seconds, not a minute.
const heard = 20000;

// The texts of `known` that the open chat of `page` shows, top to bottom.
const shownOrder = (page, known) => page.$$eval(inChat(sel('Bubble-text')), (bubbles, known) =>
  bubbles.map((b) => known.find((t) => b.innerText.includes(t))).filter(Boolean), known);

async function serverRestartsUnderAReader() {
  // The world is kept in a file, as a developer's is, so a restart finds the people and their chat.
  const world = path.join(freshDir('zunora-world-'), 'world.db');
  const serve = async (port) => {
    const server = start(serverPath, ['--port', String(port), '--world', world]);
    const url = (await server.waitFor(serverAddress, { what: 'the server address' }))[1];
    return { server, url };
  };
  let dev = await serve(0);
  const port = Number(new URL(dev.url).port);
  const passphrase = await seededPassphrase(dev.server);
  const alice = await startZunora(appPath, dev.url);
  const bob = await startZunora(appPath, dev.url);
  const { browser, page: a } = await launchChromium();
  const explain = async () => {
    console.error('--- Alice said:\n' + alice.app.tail() + '\n--- Bob said:\n' + bob.app.tail() + '\n--- the server said:\n' + dev.server.tail());
    for (const [who, p] of [['A', a], ...browser.pages().filter((p) => p !== a).map((p) => ['B', p])])
      await p.screenshot({ path: path.join(outDir, 'reconnect_failed_' + who + '.png') }).catch(() => {});
  };
  await usingBrowser(browser, async () => {
    const b = await browser.newPage();
    await signInAndUnlock(a, alice.url, dev.server, 'alice@zunora.test', passphrase, { timeout: step, derivation });
    await signInAndUnlock(b, bob.url, dev.server, 'bob@zunora.test', passphrase, { timeout: step, derivation });
    await a.click(rowOf('Bob'), { timeout: step });
    const sent = [];
    const write = async (page, text) => {
      await typeAndSend(page, text);
      await page.waitForSelector(textBubble(text) + ':has-text("已发送")', { timeout: step });
      sent.push(text);
    };
    // Bob only reads, on his list of chats (an open chat would tell the server what he has read,
    // and a call would bring the connection back by itself).
    const preview = (text) => rowOf('Alice') + ':has-text("' + text + '")';
    await write(a, '重启之前');
    await b.waitForSelector(preview('重启之前'), { timeout: heard });

    // The server goes and comes back on its port, twice; each time the next text reaches his
    // page by itself.
    for (const round of [1, 2]) {
      await dev.server.stop();
      dev = await serve(port);
      const text = '第' + round + '次重启之后';
      await write(a, text);
      await b.waitForSelector(preview(text), { timeout: heard });
    }
    // The server goes away while Alice writes: her text fails and the chat says so, and the next
    // one waits for the network. Back on its port, her app reconnects by itself: without a tap the
    // notice and the composer's hint go, and the waiting text goes out, once.
    const lostFrom = alice.app.output().length;
    await dev.server.stop();
    await alice.app.waitFor(/\[ZunoClient\] connection lost; reconnecting/, { from: lostFrom, what: 'Alice\'s app seeing the server gone' });
    await typeAndSend(a, '断线时发的');
    await a.waitForSelector(textBubble('断线时发的') + ':has-text("发送失败")', { timeout: step });
    await a.waitForSelector(sel('ChatConnectionBanner') + ':has-text("同步失败")', { timeout: step });
    await typeAndSend(a, '等网络的');
    await a.waitForSelector(textBubble('等网络的') + ':has-text("等待网络")', { timeout: step });
    await a.waitForSelector(sel('ChatComposerConnectionHint'), { timeout: step });
    dev = await serve(port);
    await a.waitForSelector(sel('ChatConnectionBanner'), { state: 'detached', timeout: step });
    await a.waitForSelector(sel('ChatComposerConnectionHint'), { state: 'detached', timeout: step });
    await a.waitForSelector(textBubble('等网络的') + ':has-text("已发送")', { timeout: step });
    sent.push('等网络的');
    await b.waitForSelector(preview('等网络的'), { timeout: heard });

    await checkPage(b, 'Bob\'s chats after the server came back twice', { screenshots: outDir });
    await b.click(rowOf('Alice'), { timeout: step });
    for (const text of sent) await b.waitForSelector(textBubble(text), { timeout: step });

    // Bob answers and Alice writes on: his own text, once sent, stays above hers on his page too.
    await write(b, '收到');
    await write(a, '那就好');
    await b.waitForSelector(textBubble('那就好'), { timeout: heard });
    const [onA, onB] = [await shownOrder(a, sent), await shownOrder(b, sent)];
    if (JSON.stringify(onA) !== JSON.stringify(sent) || JSON.stringify(onB) !== JSON.stringify(sent))
      fail('the pages show the chat in other orders: Alice ' + JSON.stringify(onA) + ', Bob ' + JSON.stringify(onB) +
        ', sent ' + JSON.stringify(sent));

    for (const [who, run] of [['Alice', alice], ['Bob', bob]]) {
      const line = run.app.output().split('\n').find((l) => l.includes('protocol_error'));
      if (line) fail(who + '\'s app logged a protocol error: ' + line);
    }
  }, explain);
}
