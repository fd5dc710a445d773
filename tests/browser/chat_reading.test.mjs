// Alice and Bob of the development server, each in their own zunora and their own Chromium, see
// each message where it is without scrolling. Each text Alice sends, and each Bob receives, comes
// into view in the list, at a desktop window (1280x720) and at a phone (390x844). A chat opened
// with unread messages shows the first of them; a reloaded page shows the newest. A search of the
// list opens with the cursor in its field, and its hit's row comes into view and stays there. The
// menu of the newest bubble opens whole inside the window, above the composer, nothing over it.
// In their group each received text carries its writer's name above it, own texts none.
// Screenshots go to the given folder.
// Usage: node chat_reading.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, launchChromium, runTest, screenshot, sel, startDevServer, startZunora, until, usingBrowser,
  watchPageErrors,
} from './lib/harness.mjs';
import { bubbleBody, openMenu, rowOf, textBubble, typeAndSend } from './lib/chat.mjs';
import { seededPassphrase, signInAndUnlock } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('chat_reading.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

// Upper bound on a step of the page, wide enough for a loaded machine and a sanitizer build.
const step = 60000;
const desktop = { width: 1280, height: 720 };
const phone = { width: 390, height: 844 };
const sizeName = (s) => s.width + 'x' + s.height;

// Where the last element `selector` matches lies against the part of the message list the window
// shows (both in window coordinates), and whether it lies wholly inside it.
async function placeOf(page, selector) {
  const row = await page.locator(selector).last().boundingBox({ timeout: 1000 }).catch(() => null);
  const list = await page.locator(sel('ChatMessageList')).boundingBox({ timeout: 1000 }).catch(() => null);
  if (!row || !list) return { row, list };
  const view = page.viewportSize();
  const shown = [Math.max(0, list.y), Math.min(view.height, list.y + list.height)];
  const at = [row.y, row.y + row.height];
  return { row: at, shown, inside: at[0] >= shown[0] - 1 && at[1] <= shown[1] + 1 };
}

async function expectInView(page, selector, what) {
  let place = null;
  await until(async () => (place = await placeOf(page, selector)).inside,
    async () => what + ' inside the visible part of the list (row and list at ' + JSON.stringify(place) + ')', step);
}

// Texts of one side: each comes into view on the sender's page and on the reader's.
async function sendEach(from, to, texts, what) {
  for (const text of texts) {
    await typeAndSend(from, text);
    await expectInView(from, textBubble(text), what + ': "' + text + '" sent at ' + sizeName(from.viewportSize()));
    await expectInView(to, textBubble(text), what + ': "' + text + '" received at ' + sizeName(to.viewportSize()));
  }
}

// The open menu lies wholly inside the window and the visible list (so above the composer), and
// each of its items is what the page finds at its middle.
async function expectMenuWhole(page, what) {
  const found = await page.$eval(openMenu, (m) => {
    const r = m.getBoundingClientRect();
    const list = document.querySelector('[data-testid="ChatMessageList"]').getBoundingClientRect();
    const covered = [...m.querySelectorAll('button')].filter((b) => {
      const x = b.getBoundingClientRect();
      const at = document.elementFromPoint(x.left + x.width / 2, x.top + x.height / 2);
      return !at || !b.contains(at);
    }).map((b) => b.textContent);
    return { menu: [r.left, r.top, r.right, r.bottom], list: [list.top, list.bottom], window: [innerWidth, innerHeight], covered };
  });
  const [left, top, right, bottom] = found.menu;
  if (left < 0 || top < 0 || right > found.window[0] + 0.5 || bottom > found.window[1] + 0.5)
    fail(what + ': the menu reaches out of the window: ' + JSON.stringify(found));
  if (top < found.list[0] - 0.5 || bottom > found.list[1] + 0.5) fail(what + ': the menu reaches out of the list, under the composer or the header: ' + JSON.stringify(found));
  if (found.covered.length) fail(what + ': something lies over the menu\'s ' + found.covered.join(', ') + ': ' + JSON.stringify(found));
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const passphrase = await seededPassphrase(dev.server);
  const alice = await startZunora(appPath, dev.url);
  const bob = await startZunora(appPath, dev.url);
  // Each page is the one in front of its own browser, so both draw as they change.
  const { browser: aBrowser, page: a } = await launchChromium({ viewport: phone });
  const { browser: bBrowser, page: b } = await launchChromium({ viewport: desktop });
  const pageErrors = [];
  watchPageErrors(a, pageErrors, 'A');
  watchPageErrors(b, pageErrors, 'B');
  const explain = async () => {
    console.error('--- Alice said:\n' + alice.app.tail() + '\n--- Bob said:\n' + bob.app.tail());
    for (const [who, page] of [['A', a], ['B', b]])
      await page.screenshot({ path: path.join(outDir, 'chat_reading_failed_' + who + '.png') }).catch(() => {});
  };
  await usingBrowser(bBrowser, () => usingBrowser(aBrowser, async () => {
    await signInAndUnlock(a, alice.url, dev.server, 'alice@zunora.test', passphrase, { timeout: step });
    await signInAndUnlock(b, bob.url, dev.server, 'bob@zunora.test', passphrase, { timeout: step });
    await a.click(rowOf('Bob'), { timeout: step });
    await b.click(rowOf('Alice'), { timeout: step });
    await a.waitForSelector(textBubble('嗨，Alice。'), { timeout: step });
    await b.waitForSelector(textBubble('你好，Bob！'), { timeout: step });

    // Alice sends at a phone, Bob reads at a desktop window; then the other way round, sizes
    // swapped, more than either window holds each time.
    const first = Array.from({ length: 10 }, (_, i) => '第' + (i + 1) + '条：明早七点集合');
    await sendEach(a, b, first, 'Alice to Bob');
    await a.setViewportSize(desktop);
    await b.setViewportSize(phone);
    await sendEach(b, a, Array.from({ length: 10 }, (_, i) => '回复' + (i + 1) + '：收到，我带水'), 'Bob to Alice');
    await screenshot(a, path.join(outDir, 'chat_reading_received.png'));
    await checkPage(a, 'Alice\'s chat after Bob\'s texts');

    // Bob leaves the chat; more texts than his window holds wait for him unread; he opens it at
    // the first of them.
    await b.click(sel('ChatBackButton'), { timeout: step });
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    const unread = Array.from({ length: 20 }, (_, i) => '没读的第' + (i + 1) + '条');
    const newest = unread[unread.length - 1];
    for (const text of unread) {
      await typeAndSend(a, text);
      await expectInView(a, textBubble(text), '"' + text + '" sent at ' + sizeName(desktop));
    }
    await b.waitForSelector(rowOf('Alice') + ':has-text("' + newest + '")', { timeout: step });
    await b.click(rowOf('Alice'));
    await expectInView(b, textBubble(unread[0]), 'the first unread text as Bob opens the chat');
    await screenshot(b, path.join(outDir, 'chat_reading_opened.png'));

    // A reload opens the chat at its newest text.
    await a.reload();
    await expectInView(a, textBubble(newest), 'the newest text after Alice\'s page reloads');

    // The newest bubble's menu at both sizes: whole, above the composer, nothing over it.
    for (const size of [desktop, phone]) {
      await a.setViewportSize(size);
      await expectInView(a, textBubble(newest), 'the newest text at ' + sizeName(size));
      await a.click(bubbleBody(newest), { button: 'right' });
      await a.waitForSelector(openMenu, { timeout: step });
      await expectMenuWhole(a, 'the newest bubble\'s menu at ' + sizeName(size));
      await screenshot(a, path.join(outDir, 'chat_reading_menu_' + sizeName(size) + '.png'));
      await a.keyboard.press('Escape');
      await a.mouse.click(5, 300);
      await a.waitForSelector(openMenu, { state: 'detached', timeout: step }).catch(() => {});
    }

    // The list's search opens with the cursor in its field; its hit, long scrolled away, comes
    // into view and stays there.
    await a.click(sel('ChatBackButton'), { timeout: step });
    await a.click(sel('ConversationSearchEntry'), { timeout: step });
    await a.waitForSelector(sel('ConversationSearchField'), { timeout: step });
    await until(() => a.evaluate(() => document.activeElement?.closest('[data-testid="ConversationSearchField"]') !== null ||
      document.activeElement?.getAttribute('data-testid') === 'ConversationSearchField'), 'the cursor in the search field', step);
    await a.keyboard.type('第2条');
    const hit = '[data-testid^="GlobalSearchResult-"]:has-text("第2条")';
    await a.click(hit, { timeout: step });
    await expectInView(a, textBubble(first[1]), 'the search hit as its chat opens');
    await a.waitForTimeout(1500);
    await expectInView(a, textBubble(first[1]), 'the search hit a moment later');

    // In their group, a text of the other carries the writer's name above it; one's own none.
    await a.click(sel('ChatBackButton'), { timeout: step });
    await a.click(sel('ConversationSearchCancel'), { timeout: step });
    await b.click(sel('ChatBackButton'), { timeout: step });
    await a.click(rowOf('周末爬山'), { timeout: step });
    await b.click(rowOf('周末爬山'), { timeout: step });
    const bobSays = '我周六有空';
    const aliceSays = '那就周六见';
    await typeAndSend(b, bobSays);
    await a.waitForSelector(textBubble(bobSays) + ' [data-testid^="BubbleWriter-"]:text-is("Bob")', { timeout: step });
    await expectInView(a, textBubble(bobSays), 'Bob\'s group text');
    await typeAndSend(a, aliceSays);
    await b.waitForSelector(textBubble(aliceSays) + ' [data-testid^="BubbleWriter-"]:text-is("Alice")', { timeout: step });
    for (const [page, own] of [[a, aliceSays], [b, bobSays]]) {
      await page.waitForSelector(textBubble(own), { timeout: step });
      if (await page.$(textBubble(own) + ' [data-testid^="BubbleWriter-"]')) fail('a text of one\'s own is named: "' + own + '"');
    }
    await checkPage(a, 'Alice\'s group chat');
    await screenshot(a, path.join(outDir, 'chat_reading_group.png'));

    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain), explain);
});
