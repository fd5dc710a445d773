// Alice and Bob of the development server, each in their own zunora, share in Debian's Chromium:
// Alice sends Bob three pictures at once from the chat's album picker (her zunora runs in the
// mode that offers it) and Bob sees one album, every picture drawn, which opens full screen.
// Bob forwards Alice's text to his group through the forward sheet
// (cancelled once, then sent): its preview holds the text, and the text reaches the group once,
// not the chat it came from. Alice posts two moments; Bob comments five times on the second from
// its detail page; Alice, her app opened again, finds all five on her post's detail page and the
// count in her feed, then
// deletes the post after a question, and once both apps are opened again their feeds hold the
// other post but not the deleted one. The album picker, the forward sheet and the moment's detail
// page are looked at against the tree.
// Usage: node share_flows.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, atEachSize, checkPage, chooseFiles, enabled, fail, launchChromium, runTest, screenshot, sel, startDevServer,
  startZunora, tapUntilShown, until, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import { inChat, openMore, rowOf, textBubble, typeAndSend } from './lib/chat.mjs';
import { png } from './lib/png.mjs';
import { seededPassphrase, signInAndUnlock, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath, shots] = args('share_flows.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
const outDir = path.join(shots, 'share_flows');
// Upper bounds on a step of the page and on a key derivation, wide enough for a loaded machine
// and a sanitizer build.
const step = 60000;
const derivation = 180000;

// The album's pictures: each its own colour and size, so a page that draws one in place of
// another, or a blurred preview in place of the picture, is told apart.
const pictures = [
  { name: 'red.png', size: [96, 64], colour: [220, 40, 40] },
  { name: 'green.png', size: [64, 96], colour: [40, 180, 60] },
  { name: 'blue.png', size: [80, 80], colour: [40, 60, 220] },
];
const group = '周末爬山';
const kept = '清晨的第一缕光';
const moment = '山顶的云海';
const comments = ['壮观！', '下次带上我', '在哪座山？', '几点出发的', '照片呢？'];

const back = (page) => page.locator('.navbar .back >> visible=true').last().click({ timeout: step });

// What the pictures in `selector` draw: each one's natural size and the colour at its middle
// (only pictures fully loaded count).
const drawn = (page, selector) => page.locator(selector).evaluateAll((imgs) => imgs.map((img) => {
  if (!img.complete || !img.naturalWidth) return null;
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const g = canvas.getContext('2d');
  g.drawImage(img, 0, 0);
  const [r, gr, b] = g.getImageData(img.naturalWidth >> 1, img.naturalHeight >> 1, 1, 1).data;
  return { width: img.naturalWidth, height: img.naturalHeight, colour: [r, gr, b] };
}));

// Whether a drawn picture is `picture`: its size, and its colour within what JPEG keeps of it.
const isPicture = (shown, picture) => shown && shown.width === picture.size[0] && shown.height === picture.size[1] &&
  shown.colour.every((c, i) => Math.abs(c - picture.colour[i]) <= 24);

// Back on the list of chats from a chat, then into the chat named `name`.
async function openChat(page, name) {
  if (await page.isVisible(sel('ChatBackButton'))) await tapUntilShown(page, sel('ChatBackButton'), rowOf(name), 'the list of chats', step);
  await tapUntilShown(page, rowOf(name), sel('Composer'), 'the chat with ' + name, step);
}

// The tab bar is hidden in a chat: the tab is opened from the list of chats.
async function openTab(page, title, shown) {
  if (await page.isVisible(sel('ChatBackButton')))
    await tapUntilShown(page, sel('ChatBackButton'), sel('ConversationListScreen'), 'the list of chats', step);
  await tapUntilShown(page, 'button.tab:has-text("' + title + '")', shown, 'the ' + title + ' tab', step);
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const passphrase = await seededPassphrase(dev.server);
  // Alice's zunora offers the chat's own album picker in place of the platform's.
  const appA = await startZunora(appPath, dev.url, { env: { ZUNO_UITESTS: '1' } });
  const appB = await startZunora(appPath, dev.url);
  const { browser, page: a } = await launchChromium();
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'share_flows');
  // Each person's zunora now: the apps are opened again at the end.
  const runs = { Alice: appA, Bob: appB };
  // One person's app opened again on its data: the moments feed loads afresh only then.
  const reopen = async (who, page) => {
    // The page is closed before its app, which it would otherwise try to reach again.
    await page.bringToFront();
    await page.goto('about:blank');
    await runs[who].app.stop();
    runs[who] = await startZunora(appPath, dev.url, { root: runs[who].root, env: who === 'Alice' ? { ZUNO_UITESTS: '1' } : {} });
    await page.goto(runs[who].url);
    await page.waitForSelector(sel('UnlockIdentityScreen') + ', ' + sel('MainTabShell'), { timeout: step });
    if (await page.$(sel('UnlockIdentityScreen'))) await unlockIdentity(page, passphrase, { timeout: step, derivation });
    await openTab(page, '朋友圈', sel('MomentsScreen'));
  };
  const explain = async () => {
    for (const [who, run] of Object.entries(runs)) console.error('--- ' + who + '\'s app said:\n' + run.app.tail(60));
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    pages.watch(a, 'A');
    const b = await browser.newPage();
    pages.watch(b, 'B');
    await signInAndUnlock(a, appA.url, dev.server, 'alice@zunora.test', passphrase, { timeout: step, derivation });
    await b.bringToFront();
    await signInAndUnlock(b, appB.url, dev.server, 'bob@zunora.test', passphrase, { timeout: step, derivation });

    // 1. The album: three pictures picked at once, all chosen, sent full size as one message.
    await a.bringToFront();
    await openChat(a, 'Bob');
    const sheet = sel('ChatLocalFlow-album');
    await openMore(a, '相册', step);
    await a.waitForSelector(sheet, { timeout: step });
    if (!(await a.isDisabled(sel('AlbumSend')))) fail('the album picker sends with nothing picked');
    const chooser = await chooseFiles(a, () => a.click(sel('AlbumOpenPicker'), { timeout: step }), step);
    if (!chooser.isMultiple()) fail('the album picker takes one file only');
    await chooser.setFiles(pictures.map((p) => ({ name: p.name, mimeType: 'image/png', buffer: png(...p.size, p.colour) })));
    await until(async () => (await a.locator(sheet + ' [data-testid^="AlbumTile-"]').count()) === pictures.length,
      'a tile for each picked picture', step);
    // Each picture is chosen, numbered in the order picked.
    const badges = await a.locator(sheet + ' [data-testid^="AlbumBadge-"]').allTextContents();
    if (badges.map((t) => t.trim()).join() !== '1,2,3') fail('the picked pictures are numbered ' + JSON.stringify(badges));
    await a.waitForSelector(sel('AlbumSend') + ':has-text("发送(3)")', { timeout: step });
    // A tile tapped is left out and the send counts one less; tapped again it is back.
    const first = sheet + ' [data-testid^="AlbumTile-"] >> nth=0';
    await a.click(first);
    await a.waitForSelector(sel('AlbumSend') + ':has-text("发送(2)")', { timeout: step });
    await a.click(first);
    await a.waitForSelector(sel('AlbumSend') + ':has-text("发送(3)")', { timeout: step });
    await a.click(sel('AlbumOriginal'));
    await a.waitForSelector(sel('AlbumOriginal') + ' [data-symbol="checkmark.circle.fill"]', { timeout: step });
    await checkPage(a, 'the album picker', { screenshots: outDir });
    // The grid's three columns share the sheet's width: each tile a third of it, square.
    await atEachSize(a, async (size) => {
      const m = await a.$eval(sheet, (el) => ({
        sheet: el.getBoundingClientRect().width,
        tiles: [...el.querySelectorAll('[data-testid^="AlbumTile-"]')].map((t) => {
          const r = t.getBoundingClientRect();
          return { width: Math.round(r.width), height: Math.round(r.height) };
        }),
      }));
      if (!m.tiles.every((t) => t.width >= m.sheet / 3 - 6 && Math.abs(t.width - t.height) <= 1))
        fail('the album picker\'s tiles do not share its width at ' + size + ': ' + JSON.stringify(m));
    });
    await a.click(sel('AlbumSend'));
    await a.waitForSelector(sheet, { state: 'detached', timeout: step });
    await a.waitForSelector(inChat(sel('Bubble-photoAlbum') + ':has-text("已发送")'), { timeout: step });

    // Bob's chat holds one album of three, each picture drawn as sent.
    await b.bringToFront();
    await openChat(b, 'Alice');
    const album = inChat('[data-testid^="ReceivedAlbum-"]');
    await b.waitForSelector(album, { timeout: step });
    if ((await b.locator(album).count()) !== 1) fail('Bob\'s chat shows ' + (await b.locator(album).count()) + ' albums, not one');
    if (!(await b.textContent(album)).includes('3 张')) fail('Bob\'s album does not count three pictures: ' + (await b.textContent(album)));
    let tiles = [];
    await until(async () => {
      tiles = await drawn(b, album + ' img');
      return tiles.length === pictures.length && pictures.every((p, i) => isPicture(tiles[i], p));
    }, () => 'Bob\'s album to draw the three pictures (it draws ' + JSON.stringify(tiles) + ')', step);
    await screenshot(b, path.join(outDir, 'bob_album.png'));

    // Opened, the album is a page of the chat's pictures, which shows what the message carries
    // (the preview sent with it), and says where it stands among them.
    await tapUntilShown(b, album, sel('FullscreenMediaPreview'), 'the album opened', step);
    const at = ((await b.textContent(sel('PreviewCounter'))) || '').replace(/\s/g, '').match(/^(\d+)\/(\d+)$/);
    if (!at || Number(at[1]) < 1 || Number(at[1]) > Number(at[2])) fail('the opened album\'s counter reads ' + (at ? at[0] : 'nothing'));
    let page = [];
    await until(async () => {
      page = await drawn(b, '[data-testid^="MediaPage-"] img, img[data-testid^="MediaPage-"]');
      return page.length >= 1;
    }, () => 'the opened album drawn full screen (the page draws ' + JSON.stringify(page) + ')', step);
    await b.click(sel('PreviewClose'));
    await b.waitForSelector(sel('FullscreenMediaPreview'), { state: 'detached', timeout: step });

    // 2. The forward: Bob forwards Alice's text to his group, cancelling once first.
    const note = '明早七点山脚集合';
    await a.bringToFront();
    await typeAndSend(a, note);
    await a.waitForSelector(textBubble(note) + ':has-text("已发送")', { timeout: step });
    await b.bringToFront();
    await b.waitForSelector(textBubble(note), { timeout: step });
    const target = sel('ForwardSheet') + ' [data-testid^="ForwardTarget-"]:has-text("' + group + '")';
    const openForward = async () => {
      await b.click(textBubble(note) + ' [data-ctx]', { button: 'right', timeout: step });
      await b.click('.ctx-menu.open button:has-text("转发")', { timeout: step });
      await b.waitForSelector(sel('ForwardSheet'), { timeout: step });
      const preview = (await b.textContent(sel('ForwardPreview'))).trim();
      if (preview !== note) fail('the forward sheet previews "' + preview + '", not the text forwarded');
      if (await b.$(sel('ForwardSheet') + ' [data-testid^="ForwardTarget-"]:has-text("Alice")') === null)
        fail('the forward sheet does not offer the chat with Alice');
      await b.click(target, { timeout: step });
      await b.waitForSelector(enabled(sel('ForwardSend')), { timeout: step });
    };
    await openForward();
    await checkPage(b, 'the forward sheet', { screenshots: outDir });
    await b.click(sel('ForwardCancel'));
    await b.waitForSelector(sel('ForwardSheet'), { state: 'detached', timeout: step });
    const inDirect = await b.locator(textBubble(note)).count();
    await openForward();
    await b.click(sel('ForwardSend'));
    await b.waitForSelector(sel('ForwardSheet'), { state: 'detached', timeout: step });
    if ((await b.locator(textBubble(note)).count()) !== inDirect) fail('the forward landed in the chat it came from');
    // The group holds the text once, sent, on Bob's side and on Alice's.
    await openChat(b, group);
    await b.waitForSelector(textBubble(note) + ':has-text("已发送")', { timeout: step });
    if ((await b.locator(textBubble(note)).count()) !== 1) fail('Bob\'s group shows the forward ' + (await b.locator(textBubble(note)).count()) + ' times');
    await a.bringToFront();
    await openChat(a, group);
    await a.waitForSelector(textBubble(note), { timeout: step });
    // The cancelled sheet sent nothing: Bob's one forward is all the group got.
    await until(async () => (await a.locator(textBubble(note)).count()) === 1, 'one forward in Alice\'s group', step);

    // 3. The moments: Alice posts two, Bob comments on the second from its detail page.
    await openTab(a, '朋友圈', sel('MomentsScreen'));
    const rows = {};
    for (const text of [kept, moment]) {
      await tapUntilShown(a, sel('MomentsCompose'), sel('MomentComposeScreen'), 'the compose sheet', step);
      await a.fill(sel('MomentComposeText'), text);
      await a.click(sel('MomentComposePublish'));
      await a.waitForSelector(sel('MomentComposeScreen'), { state: 'detached', timeout: step });
      const row = '[data-testid^="MomentRow-"]:has-text("' + text + '")';
      await a.waitForSelector(row, { timeout: step });
      rows[text] = (await a.getAttribute(row, 'data-testid')).slice('MomentRow-'.length);
    }
    const momentID = rows[moment];
    const rowOfMoment = sel('MomentRow-' + momentID);
    const commentIn = (where, words) => where + ' [data-testid^="MomentDetailComment-"]:has-text("' + words + '")';

    await b.bringToFront();
    await openTab(b, '朋友圈', sel('MomentsScreen'));
    await b.waitForSelector(rowOfMoment, { timeout: step });
    if (await b.$(sel('MomentDelete-' + momentID))) fail('Bob is offered to delete Alice\'s post');
    await tapUntilShown(b, sel('MomentText-' + momentID), sel('MomentDetailScreen'), 'the moment\'s detail', step);
    if (!(await b.isDisabled(sel('MomentDetailCommentSend')))) fail('the detail page sends an empty comment');
    for (const words of comments) {
      await b.fill(sel('MomentDetailCommentField'), words);
      await b.click(enabled(sel('MomentDetailCommentSend')), { timeout: step });
      await b.waitForSelector(commentIn(sel('MomentDetailScreen'), words), { timeout: step });
    }
    if ((await b.inputValue(sel('MomentDetailCommentField'))) !== '') fail('the comment field keeps the sent comment');
    await checkPage(b, 'the moment detail', { screenshots: outDir });
    await back(b);
    await b.waitForSelector(rowOfMoment, { timeout: step });

    // Alice's feed, loaded afresh, has Bob's comments: her post's detail page lists all five, in
    // the order written, and her feed's row shows the first four and says there are five.
    await reopen('Alice', a);
    await a.waitForSelector(rowOfMoment, { timeout: step });
    await tapUntilShown(a, sel('MomentText-' + momentID), sel('MomentDetailScreen'), 'Alice\'s post in detail', step);
    for (const words of comments) await a.waitForSelector(commentIn(sel('MomentDetailScreen'), words), { timeout: step });
    const shown = await a.locator(sel('MomentDetailScreen') + ' [data-testid^="MomentDetailComment-"]').allTextContents();
    if (shown.length !== comments.length || !comments.every((words, i) => shown[i].includes('Bob') && shown[i].includes(words)))
      fail('Alice\'s detail page lists the comments as ' + JSON.stringify(shown));
    await back(a);
    await a.waitForSelector(sel('MomentAllComments-' + momentID) + ':has-text("查看全部 5 条评论")', { timeout: step });
    const inline = await a.locator(rowOfMoment + ' [data-testid^="MomentComment-"]').allTextContents();
    if (inline.length !== 4 || !comments.slice(0, 4).every((words, i) => inline[i].includes(words)))
      fail('Alice\'s row shows the comments as ' + JSON.stringify(inline));

    // Alice deletes the post, cancelling the question once; it leaves her feed at once.
    const question = '[role="alertdialog"]';
    await tapUntilShown(a, sel('MomentDelete-' + momentID), question, 'the question before deleting', step);
    await a.click(question + ' .alert-btn:has-text("取消")');
    await a.waitForSelector(question, { state: 'detached', timeout: step });
    if (!(await a.$(rowOfMoment))) fail('cancelling the question deleted the post');
    await tapUntilShown(a, sel('MomentDelete-' + momentID), question, 'the question before deleting', step);
    await a.click(question + ' .alert-btn.destructive:has-text("删除")');
    await a.waitForSelector(rowOfMoment, { state: 'detached', timeout: step });
    await a.waitForSelector(sel('MomentRow-' + rows[kept]), { timeout: step });

    // Both apps opened again load their feeds afresh: the other post is there, the deleted one not.
    for (const [who, page] of [['Alice', a], ['Bob', b]]) {
      await reopen(who, page);
      await page.waitForSelector(sel('MomentRow-' + rows[kept]), { timeout: step });
      if (await page.$(rowOfMoment)) fail('the deleted post is still in ' + who + '\'s feed');
    }
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
