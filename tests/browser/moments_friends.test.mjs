// A seeded person and a newcomer who signs up in the run, each in their own zunora on the
// development server: the newcomer asks Alice to be a friend and she accepts. Alice writes a post
// seen by some only: a tap on the compose form ends her typing, and the viewer page lists her real
// friends by name, of whom she picks the newcomer, and two more for friends. The newcomer's feed
// shows the post; they like it and comment from its row (the field opens wholly above the tab
// bar when they read down to the post, at 1280x720 as on a phone), then comment from its detail
// page by typing right after "评论". Alice's page, left open on her feed, shows the like and both
// comments without a restart, and her detail page shows them too.
// Usage: node moments_friends.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, launchChromium, resizeWindow, runTest, screenshot, sel, startDevServer, startZunora,
  tapUntilShown, until, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import { seededPassphrase, signInAndUnlock, signUpByEmailCode } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('moments_friends.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

// Upper bounds on a step of the page and on a key derivation, wide enough for a loaded machine.
const step = 60000;
const derivation = 180000;
const newcomer = { email: 'nova@example.org', nickname: 'Nova 新人', passphrase: '1357' };
const text = '只给新朋友看的日落';
const rowComment = '真好看';
const detailComment = '下次一起去';
// The apps look at their feed's likes and comments this often, instead of every ten seconds.
const refresh = { ZUNO_MOMENTS_REFRESH_MS: '400' };

const look = (page, what) => checkPage(page, what, { screenshots: outDir });
const comments = (scope, words) => scope + ' [data-testid^="MomentComment-"]:has-text("' + words + '")';

// The page at a phone's size, kept for the eye.
async function phoneShot(page, name) {
  const original = page.viewportSize();
  await resizeWindow(page, { width: 390, height: 844 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await screenshot(page, path.join(outDir, name + '_390x844.png'));
  await resizeWindow(page, original);
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const passphrase = await seededPassphrase(dev.server);
  const aliceID = (await dev.server.waitFor(/alice@zunora\.test\s+Alice \(id (\d+)\)/, { what: 'Alice\'s id' }))[1];
  const appA = await startZunora(appPath, dev.url, { env: refresh });
  const appN = await startZunora(appPath, dev.url, { env: refresh });
  const { browser, page: n } = await launchChromium();
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'moments_friends');
  const explain = async () => {
    console.error('--- Alice\'s app said:\n' + appA.app.tail(60) + '\n--- the newcomer\'s app said:\n' + appN.app.tail(60));
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    pages.watch(n, 'N');
    const a = await browser.newPage();
    pages.watch(a, 'A');

    // The newcomer signs up and asks Alice to be a friend.
    await n.bringToFront();
    await n.goto(appN.url);
    await signUpByEmailCode(n, dev.server, newcomer, { timeout: step });
    await n.waitForSelector(sel('ConversationListScreen'), { timeout: derivation });
    await tapUntilShown(n, sel('ConversationEmptyAction-addFriend'), sel('NewChatSheet-addFriend'), 'the add-friend sheet', step);
    await n.fill(sel('NewChatSearchField'), 'Alice');
    await n.click(sel('NewChatSearchButton'));
    const candidate = sel('FriendCandidate-' + aliceID);
    await n.click(candidate + ' button:has-text("申请添加")', { timeout: step });
    await n.waitForSelector(candidate + ' button:has-text("已发送")', { timeout: step });
    await n.click(sel('NewChatCancel'));

    // Alice accepts.
    await a.bringToFront();
    await signInAndUnlock(a, appA.url, dev.server, 'alice@zunora.test', passphrase, { timeout: step, derivation });
    await a.click('button.tab:has-text("联系人")');
    await a.click(sel('ContactsNewFriends'), { timeout: step });
    const request = sel('FriendRequestsScreen') + ' [data-testid^="FriendRequest-"]:has-text("' + newcomer.nickname + '")';
    await a.waitForSelector(request, { timeout: step });
    await a.click(request + ' [data-testid^="FriendRequestAccept-"]');
    await a.waitForSelector(request, { state: 'detached', timeout: step });

    // Alice writes; a tap on the form, away from any field, ends her typing for good: a later
    // redraw does not give the field the keyboard back.
    await a.click('button.tab:has-text("朋友圈")');
    await a.waitForSelector(sel('MomentsScreen'), { timeout: step });
    await a.click(sel('MomentsCompose'));
    await a.waitForSelector(sel('MomentComposeScreen'), { timeout: step });
    await a.fill(sel('MomentComposeText'), text);
    const focused = sel('MomentComposeScreen') + ' [data-focus="1"]';
    await a.waitForSelector(focused, { state: 'attached', timeout: step });
    await a.click(sel('MomentComposeScreen') + ' :text("发布设置")');
    await a.waitForSelector(focused, { state: 'detached', timeout: step })
      .catch(() => fail('a tap on the compose form left the text field with the keyboard'));
    const drawn = async () => Number(await a.getAttribute('body', 'data-ready'));
    const before = await drawn();
    await a.click(sel('MomentComposeScreen') + ' input[role="switch"]');
    await until(async () => (await drawn()) > before, 'a redraw after the switch', step);
    const active = await a.evaluate(() => document.activeElement?.tagName);
    if (active === 'TEXTAREA' || active === 'INPUT') fail('a redraw after the form tap gave the keyboard back to a ' + active);
    await a.click(sel('MomentComposeScreen') + ' input[role="switch"]');

    // Seen by some only: the viewer page lists her friends by name, no one else.
    await a.selectOption(sel('MomentComposeVisibility') + ' select', { label: '部分可见' });
    await a.click(sel('MomentComposeViewers'));
    const viewer = (name) => sel('MomentViewerPickerScreen') + ' [data-testid^="MomentViewer-"]:has-text("' + name + '")';
    await a.waitForSelector(viewer(newcomer.nickname), { timeout: step });
    const offered = (await a.$$eval(sel('MomentViewerPickerScreen') + ' [data-testid^="MomentViewer-"]', (rows) => rows.map((r) => r.textContent)))
      .map((t) => t.replace(/\s+/g, ' ').trim());
    for (const name of ['Bob', 'Carol', newcomer.nickname])
      if (!offered.some((t) => t.includes(name))) fail('the viewer page does not offer ' + name + ': ' + JSON.stringify(offered));
    if (offered.length !== 3) fail('the viewer page offers others than her friends: ' + JSON.stringify(offered));
    await a.click(viewer(newcomer.nickname));
    await a.waitForSelector(viewer(newcomer.nickname) + ' [data-symbol="checkmark.circle.fill"]', { timeout: step });
    await look(a, 'moments viewers from the friend list');
    await phoneShot(a, 'moments_viewers');
    await a.click('button.back >> visible=true');
    await a.waitForSelector(sel('MomentComposeViewers') + ':has-text("1")', { timeout: step });
    await a.click(sel('MomentComposePublish'));
    await a.waitForSelector(sel('MomentComposeScreen'), { state: 'detached', timeout: step });
    const aRow = '[data-testid^="MomentRow-"]:has-text("' + text + '")';
    await a.waitForSelector(aRow, { timeout: step });
    const momentID = (await a.getAttribute(aRow, 'data-testid')).slice('MomentRow-'.length);
    const rowOf = sel('MomentRow-' + momentID);

    // Two more posts of hers, for friends, stand above it in the newcomer's feed.
    for (const words of ['又是一天', '还是那片海']) {
      await a.click(sel('MomentsCompose'));
      await a.waitForSelector(sel('MomentComposeScreen'), { timeout: step });
      await a.fill(sel('MomentComposeText'), words);
      await a.click(sel('MomentComposePublish'));
      await a.waitForSelector(sel('MomentComposeScreen'), { state: 'detached', timeout: step });
    }

    // The newcomer's feed shows the post meant for them.
    await n.bringToFront();
    await n.click('button.tab:has-text("朋友圈")');
    await n.waitForSelector(rowOf, { timeout: step });
    await look(n, 'moments feed with a post for some only');

    // A like and a comment from the row; the field opens wholly above the tab bar, in a desktop
    // window as on a phone.
    await n.click(sel('MomentActions-' + momentID));
    await n.click(sel('MomentActionPanel-' + momentID) + ' [aria-label="赞"]');
    await n.waitForSelector(rowOf + ' ' + sel('MomentLikedByMe'), { timeout: step });
    const field = sel('MomentCommentField-' + momentID);
    const aboveTheTabBar = async (width, height) => until(async () => {
      const box = await n.locator(field).boundingBox();
      const bar = await n.locator('button.tab >> visible=true').first().boundingBox();
      return box && bar && box.y >= 0 && box.y + box.height <= bar.y;
    }, 'the row\'s comment field above the tab bar at ' + width + 'x' + height, step);
    // The feed scrolled on as a person reading down scrolls it: until the bottom of what
    // `target` matches stands `gap` above the bottom of the feed's visible part.
    const readDownTo = (target, gap) => n.$eval(target, (el, gap) => {
      let feed = el.parentElement;
      while (feed && !(feed.scrollHeight > feed.clientHeight + 1 && getComputedStyle(feed).overflowY !== 'visible')) feed = feed.parentElement;
      if (feed) feed.scrollTop += el.getBoundingClientRect().bottom - (feed.getBoundingClientRect().bottom - gap);
    }, gap);
    const comment = sel('MomentActionPanel-' + momentID) + ' [aria-label="评论"]';
    const phone = n.viewportSize();
    for (const [width, height] of [[1280, 720], [phone.width, phone.height]]) {
      await resizeWindow(n, { width, height });
      // Its "..." just above the tab bar, then just far enough on for "评论" to show whole: the
      // field opens lower than the feed's visible part, which must bring it up.
      await readDownTo(sel('MomentActions-' + momentID), 6);
      await n.click(sel('MomentActions-' + momentID));
      await n.waitForSelector(comment, { timeout: step });
      await readDownTo(comment, 0);
      await n.click(comment);
      await n.waitForSelector(field, { timeout: step });
      await aboveTheTabBar(width, height);
      if (width === phone.width) break;
      // Closed again, to open it afresh at the next size.
      await n.click(sel('MomentActions-' + momentID));
      await n.click(comment);
      await n.waitForSelector(field, { state: 'detached', timeout: step });
    }
    await phoneShot(n, 'moments_row_comment_field');
    await n.fill(field, rowComment);
    await n.click(sel('MomentCommentSend-' + momentID));
    await n.waitForSelector(comments(rowOf, rowComment), { timeout: step });

    // Alice's page, open on her feed all along, shows both without a restart.
    await a.bringToFront();
    await a.waitForSelector(comments(rowOf, rowComment), { timeout: step })
      .catch(() => fail('Alice\'s feed does not show the newcomer\'s comment'));
    await a.waitForSelector(rowOf + ' [aria-label="❤ 1"]', { timeout: step })
      .catch(() => fail('Alice\'s feed does not show the newcomer\'s like'));
    await look(a, 'moments feed with a friend\'s like and comment');
    await phoneShot(a, 'moments_author_feed');

    // From the detail page: "评论", then typing, with no click in between.
    await n.bringToFront();
    await n.click(sel('MomentText-' + momentID));
    await n.waitForSelector(sel('MomentDetailScreen'), { timeout: step });
    await n.click(sel('MomentDetailScreen') + ' :is(button,[role="button"]):has([data-symbol="bubble.right"])');
    await until(async () => n.evaluate(() => document.activeElement?.closest('[data-testid="MomentDetailCommentField"]') !== null ||
      document.activeElement?.getAttribute('data-testid') === 'MomentDetailCommentField'), 'the detail\'s comment field to take the keys', step);
    await n.keyboard.type(detailComment);
    await n.keyboard.press('Enter');
    await n.waitForSelector(sel('MomentDetailScreen') + ' [data-testid^="MomentDetailComment-"]:has-text("' + detailComment + '")', { timeout: step });
    await look(n, 'moments detail after a comment');
    await phoneShot(n, 'moments_detail_comment');

    // Alice sees it on her feed, then on the post's own page with the like.
    await a.bringToFront();
    await a.waitForSelector(comments(rowOf, detailComment), { timeout: step })
      .catch(() => fail('Alice\'s feed does not show the comment written on the detail page'));
    await a.click(sel('MomentText-' + momentID));
    await a.waitForSelector(sel('MomentDetailScreen'), { timeout: step });
    for (const words of [rowComment, detailComment])
      await a.waitForSelector(sel('MomentDetailScreen') + ' [data-testid^="MomentDetailComment-"]:has-text("' + words + '")', { timeout: step });
    await a.waitForSelector(sel('MomentDetailLikes') + '[aria-label="❤ 1"]', { timeout: step });
    await look(a, 'moments detail with a friend\'s like and comments');
    await phoneShot(a, 'moments_author_detail');

    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
