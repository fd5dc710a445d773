// Two people on the development server, each in their own zunora, in Debian's Chromium, both
// signed in from the start: A opens the new-chat sheet, starts a chat with B, sends a text and a
// reply; B's list shows the unread row as it arrives, B opens it and the badge clears, then mutes
// and unmutes the chat through its row's menu. B pins and mutes it: a new text from A, and B's app
// started again on its own data, leave it pinned at the head of the list and muted.
// Screenshots of the list and the chat go to the given folder.
// Usage: node conversations.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, launchChromium, runTest, sel, startDevServer, startZunora, until, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import { openDirectFromEmptyList, rowOf, typeAndSend } from './lib/chat.mjs';

const [appPath, serverPath, outDir] = args('conversations.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

// One of the two seeded test users, signed in through the test path (on the data folder given).
const startSeeded = (serverURL, role, root) => startZunora(appPath, serverURL, { argv: ['-UITestSkipAuth'], role, root });

// The row the list shows first.
const firstRow = (page) => page.$$eval('[data-testid^="ConversationRow-"]', (els) => els[0]?.getAttribute('data-testid') ?? '');

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const appA = await startSeeded(dev.url, 'A');
  const appB = await startSeeded(dev.url, 'B');

  const { browser, page: a } = await launchChromium();
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'conversations');
  // What each side showed when it failed.
  const explain = async () => {
    console.error('--- B said:\n' + appB.app.tail());
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    await pages.show(a, 'A', appA.url);
    const b = await pages.open(browser, 'B', appB.url);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });
    await checkPage(b, 'B\'s conversation list');
    // The page in front is the one that draws.
    await a.bringToFront();
    // A starts the chat with B from the new-chat sheet.
    await openDirectFromEmptyList(a, 'zuno_test_B');

    // A text and a reply to it.
    const first = '你好，这是第一条消息';
    const reply = '回复：收到请回答';
    await typeAndSend(a, first);
    const firstBubble = sel('ChatMessageList') + ' [data-testid="Bubble-text"]:has-text("' + first + '")';
    await a.waitForSelector(firstBubble + ':has-text("已发送")', { timeout: 15000 });
    await a.click(firstBubble, { button: 'right' });
    await a.click('.ctx-menu.open button:has-text("回复")');
    await a.waitForSelector(sel('ReplyPreview'));
    await typeAndSend(a, reply);
    await a.waitForSelector(sel('ChatMessageList') + ' [data-testid^="BubbleReplyPreview-"]', { timeout: 15000 });
    if (await a.$(sel('ReplyPreview'))) fail('the reply bar stayed after the reply was sent');
    await checkPage(a, 'A\'s chat with a reply');

    // B's list shows the chat with two unread messages; opening it clears them.
    const rowB = rowOf('zuno_test_A');
    await b.bringToFront();
    await b.waitForSelector(rowB + ' [data-testid^="ConversationUnread-"]:has-text("2")', { timeout: 20000 });
    await b.screenshot({ path: path.join(outDir, 'conversations_list.png') });
    await checkPage(b, 'B\'s list with an unread chat');
    // A chat's picture fills its circle, not only the room its initial takes.
    const avatar = await b.$eval(rowB + ' [aria-label$="头像"]', (el) => {
      const box = el.getBoundingClientRect();
      const fill = el.querySelector('.shape').getBoundingClientRect();
      return { width: box.width, height: box.height, fillWidth: fill.width, fillHeight: fill.height };
    });
    if (!(avatar.width >= 40) || Math.abs(avatar.fillWidth - avatar.width) > 1 || Math.abs(avatar.fillHeight - avatar.height) > 1)
      fail('the avatar\'s picture does not fill it: ' + JSON.stringify(avatar));
    await b.click(rowB);
    await b.waitForSelector(sel('ChatMessageList') + ' :text("' + reply + '")', { timeout: 15000 });
    await b.waitForSelector(sel('ChatMessageList') + ' :text("' + first + '")');
    await b.screenshot({ path: path.join(outDir, 'conversations_chat.png') });
    await checkPage(b, 'B\'s chat');
    await b.click(sel('ChatBackButton'));
    await b.waitForSelector(rowB, { timeout: 10000 });
    await b.waitForSelector(rowB + ' [data-testid^="ConversationUnread-"]', { state: 'detached', timeout: 10000 });
    // B mutes the chat through its row's menu and unmutes it again: the menu's item says which.
    for (const [item, muted] of [['免打扰', true], ['取消免打扰', false]]) {
      await b.click(rowB, { button: 'right' });
      await b.click('.ctx-menu.open button:has(.bt:text-is("' + item + '"))', { timeout: 10000 });
      await b.waitForSelector(rowB + ' [data-testid^="ConversationMuted-"]', { state: muted ? 'attached' : 'detached', timeout: 10000 });
    }
    await checkPage(b, 'B\'s list after muting and unmuting a chat');

    // B pins and mutes the chat. Pinned, its newer message puts it above the pinned system notices.
    for (const item of ['置顶', '免打扰']) {
      await b.click(rowB, { button: 'right' });
      await b.click('.ctx-menu.open button:has(.bt:text-is("' + item + '"))', { timeout: 10000 });
      await b.waitForSelector('.ctx-menu.open', { state: 'detached', timeout: 10000 });
    }
    const rowBID = await b.getAttribute(rowB, 'data-testid');
    const expectHeld = async (when) => {
      await b.waitForSelector(rowB + ' [data-testid^="ConversationMuted-"]', { timeout: 20000 })
        .catch(() => fail('B\'s chat is not muted ' + when));
      await until(async () => (await firstRow(b)) === rowBID,
        async () => 'B\'s pinned chat to head the list ' + when + ' (the first row is ' + await firstRow(b) + ')', 20000);
    };
    await expectHeld('once pinned and muted');
    // A new text from A leaves both.
    const later = '晚上见';
    await a.bringToFront();
    await typeAndSend(a, later);
    await a.waitForSelector(sel('ChatMessageList') + ' [data-testid="Bubble-text"]:has-text("' + later + '"):has-text("已发送")', { timeout: 15000 });
    await b.bringToFront();
    await b.waitForSelector(rowB + ':has-text("' + later + '")', { timeout: 20000 });
    await expectHeld('after a new message');
    // So does a restart of B's app on its own data.
    await b.goto('about:blank');
    await appB.app.stop();
    const againB = await startSeeded(dev.url, 'B', appB.root);
    appB.app = againB.app;
    await b.goto(againB.url);
    await b.waitForSelector(rowB + ':has-text("' + later + '")', { timeout: 30000 });
    await expectHeld('after B\'s app started again');
    await checkPage(b, 'B\'s list with a pinned and muted chat after a restart');

    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
