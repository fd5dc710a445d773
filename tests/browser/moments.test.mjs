// Two friends on the development server (its seeded Alice and Bob, each signed in by e-mail code
// and holding their identity, which wraps their media), each in their own zunora: A picks two pictures in the
// moments compose sheet, publishes them to friends and comments under the post; B's moments tab
// shows the post, opens a picture full screen, pages to the second and zooms it, then likes,
// comments and answers A's comment on its thread page; A's page, which refreshes a post's likes and
// comments when A likes it, shows B's like, comment and answer, in the row and on the detail page.
// Every moments screen is looked at against the tree. Screenshots go to the given folder.
// Usage: node moments.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, atEachSize, checkPage, chooseFiles, drag, fail, launchChromium, runTest, sel, startDevServer, startZunora, until, usingBrowser,
  watchedPages,
} from './lib/harness.mjs';
import { png } from './lib/png.mjs';
import { seededPassphrase, signInAndUnlock } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('moments.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
// Upper bound on a step of the page, as wide as the other tests' for a loaded machine.
const step = 60000;
// Upper bound on the passphrase derivation on a loaded machine or a sanitizer build.
const derivation = 180000;
const text = '海边的日落';
const ownComment = '拍于傍晚六点';
const comment = '真好看';
const answer = '下次一起去';

// A signed-in person whose identity is unlocked on this device, at the main shell.
const signIn = (page, app, dev, email, passphrase) => signInAndUnlock(page, app.url, dev.server, email, passphrase, { timeout: step, derivation });
const look = (page, what) => checkPage(page, what, { screenshots: outDir });
const row = '[data-testid^="MomentRow-"]:has-text("' + text + '")';

// Measures the page at each window size a person may use; `ok` judges each measure.
const atBothSizes = (page, what, measure, ok) => atEachSize(page, async (size) => {
  const measured = await measure();
  if (!ok(measured)) fail(what + ' at ' + size + ': ' + JSON.stringify(measured));
});

async function click(page, selector) {
  await page.waitForSelector(selector, { timeout: step });
  await page.click(selector);
}

// Writes a comment under the post from its row's action panel.
async function commentFromRow(page, momentID, words) {
  await click(page, sel('MomentActions-' + momentID));
  await click(page, sel('MomentActionPanel-' + momentID) + ' [aria-label="评论"]');
  const field = sel('MomentCommentField-' + momentID);
  await page.waitForSelector(field, { timeout: step });
  await page.fill(field, words);
  await click(page, sel('MomentCommentSend-' + momentID));
  await page.waitForSelector(sel('MomentRow-' + momentID) + ' [data-testid^="MomentComment-"]:has-text("' + words + '")', { timeout: step });
}

const back = (page) => page.locator('.navbar .back >> visible=true').last().click({ timeout: step });

const counter = async (page) => (await page.textContent(sel('MomentPreviewCounter'))).replace(/\s/g, '');

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const passphrase = await seededPassphrase(dev.server);
  const appA = await startZunora(appPath, dev.url);
  // B's app starts once A's post is out: its moments tab loads the feed once, when first shown.
  let appB = null;
  const { browser, page: a } = await launchChromium();
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'moments');
  const explain = async () => {
    console.error('--- A said:\n' + appA.app.tail(60));
    if (appB) console.error('--- B said:\n' + appB.app.tail(40));
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    pages.watch(a, 'A');
    await signIn(a, appA, dev, 'alice@zunora.test', passphrase);
    await a.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await click(a, 'button.tab:has-text("朋友圈")');
    await a.waitForSelector(sel('MomentsScreen'), { timeout: step });
    await look(a, 'moments feed');
    // The cover spans the feed from edge to edge.
    await atBothSizes(a, 'the cover does not span the feed', () => a.$eval(sel('MomentsScreen'), (screen) => {
      const cover = screen.querySelector('[data-testid="MomentCoverEmpty"],[data-testid="MomentCoverLoaded"]');
      return { screen: screen.getBoundingClientRect().width, cover: cover.getBoundingClientRect().width };
    }), (w) => w.screen > 300 && Math.abs(w.cover - w.screen) <= 1);

    // A writes the post with two pictures picked from files; visibility stays at friends.
    await click(a, sel('MomentsCompose'));
    await a.waitForSelector(sel('MomentComposeScreen'), { timeout: step });
    const chooser = await chooseFiles(a, () => click(a, sel('MomentComposeAddMedia')), step);
    if (!chooser.isMultiple()) fail('the picker takes one file only');
    await chooser.setFiles([
      { name: 'red.png', mimeType: 'image/png', buffer: png(64, 48, [220, 40, 40]) },
      { name: 'blue.png', mimeType: 'image/png', buffer: png(48, 64, [40, 60, 220]) },
    ]);
    await a.waitForSelector(sel('MomentComposeScreen') + ' :text("添加媒体 2/9")', { timeout: step });
    await a.fill(sel('MomentComposeText'), text);
    // Seen by some only: the viewers are picked on a page of their own; then back to friends.
    const visibility = sel('MomentComposeVisibility') + ' select';
    await a.selectOption(visibility, { label: '部分可见' });
    await click(a, sel('MomentComposeViewers'));
    await a.waitForSelector(sel('MomentViewerPickerScreen') + ' [data-testid^="MomentViewer-"]', { timeout: step });
    await look(a, 'moments viewers');
    await click(a, 'button.back >> visible=true');
    await a.selectOption(visibility, { label: '好友可见' });
    await a.waitForSelector(sel('MomentComposeViewers'), { state: 'detached', timeout: step });
    await a.waitForSelector(sel('MomentComposeScreen') + ' option[selected]:has-text("好友可见")', { state: 'attached', timeout: step });
    await look(a, 'moments compose');
    await click(a, sel('MomentComposePublish'));
    await a.waitForSelector(sel('MomentComposeScreen'), { state: 'detached', timeout: 60000 });
    await a.waitForSelector(row, { timeout: step });
    const momentID = (await a.getAttribute(row, 'data-testid')).slice('MomentRow-'.length);
    await a.screenshot({ path: path.join(outDir, 'moments_published.png') });
    await commentFromRow(a, momentID, ownComment);

    // B's first look at the tab loads the feed with A's post and its two pictures.
    appB = await startZunora(appPath, dev.url);
    const b = await browser.newPage();
    pages.watch(b, 'B');
    await b.bringToFront();
    await signIn(b, appB, dev, 'bob@zunora.test', passphrase);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await click(b, 'button.tab:has-text("朋友圈")');
    await b.waitForSelector(sel('MomentRow-' + momentID), { timeout: 60000 });
    const tiles = sel('MomentRow-' + momentID) + ' [data-testid^="MomentMediaTile-"]';
    await until(async () => (await b.$$(tiles)).length === 2, 'two tiles on B\'s post', step);
    await until(async () => (await b.$$(sel('MomentRow-' + momentID) + ' [data-testid^="MomentMediaPicture-"]')).length === 2,
      'B\'s tiles to show the decrypted pictures', 60000);
    await look(b, 'moments feed with a post');
    // A post in the feed spans the feed, not the width of its words.
    await atBothSizes(b, 'the post does not span the feed', () => b.$eval(sel('MomentsScreen'), (screen) => ({
      screen: screen.getBoundingClientRect().width,
      post: screen.querySelector('[data-testid^="MomentRow-"]').getBoundingClientRect().width,
    })), (w) => w.screen > 300 && Math.abs(w.post - w.screen) <= 1);

    // The preview: opens on the first picture, pages to the second and zooms it.
    await click(b, tiles);
    await b.waitForSelector(sel('MomentMediaPreviewScreen'), { timeout: step });
    if ((await counter(b)) !== '1/2') fail('the preview opens at ' + (await counter(b)));
    await look(b, 'moments preview');
    // The preview fills the window: its bottom bar at the bottom, across the column; its page,
    // showing a wide picture, as wide as the column.
    // The host lays the pages out anew for a new window size: measured once that redraw came.
    const previewFills = (m) => m.width > 300 && Math.abs(m.barRight - 34) <= 4 && Math.abs(m.barBottom - 16) <= 4 &&
      Math.abs(m.page - m.width) <= 1;
    await atBothSizes(b, 'the preview is not laid out across the window', async () => {
      let m;
      for (const end = Date.now() + 5000; ;) {
        m = await b.$eval(sel('MomentMediaPreviewScreen'), (screen) => {
          const s = screen.getBoundingClientRect();
          const more = screen.querySelector('[data-testid="MomentPreviewAction-更多"]').getBoundingClientRect();
          const page = screen.querySelector('[data-testid^="MediaPage-"]').getBoundingClientRect();
          return { width: s.width, barRight: s.right - more.right, barBottom: s.bottom - more.bottom, page: page.width };
        });
        if (previewFills(m) || Date.now() > end) return m;
        await b.waitForTimeout(100);
      }
    }, previewFills);
    await drag(b, sel('NativeMediaPagePreview'), -220, 0);
    await until(async () => (await counter(b)) === '2/2', 'the drag to page', 10000);
    // The picture's node is redrawn as the zoom animates: a box read while it is replaced is no width.
    const width = async () => (await b.locator('[data-testid^="MediaPage-"]').first().boundingBox().catch(() => null))?.width ?? 0;
    const before = await width();
    await b.dblclick(sel('NativeMediaPagePreview'));
    await until(async () => (await width()) > before * 1.5, 'the double tap to zoom', 10000);
    await b.screenshot({ path: path.join(outDir, 'moments_preview_zoomed.png') });
    await click(b, '[aria-label="关闭预览"]');
    await b.waitForSelector(sel('MomentMediaPreviewScreen'), { state: 'detached', timeout: step });

    // B likes and comments from the row; A's own comment came with the feed.
    await b.waitForSelector(sel('MomentRow-' + momentID) + ' [data-testid^="MomentComment-"]:has-text("' + ownComment + '")', { timeout: step });
    await click(b, sel('MomentActions-' + momentID));
    await click(b, sel('MomentActionPanel-' + momentID) + ' [aria-label="赞"]');
    await b.waitForSelector(sel('MomentRow-' + momentID) + ' ' + sel('MomentLikedByMe'), { timeout: step });
    await commentFromRow(b, momentID, comment);
    await look(b, 'moments feed after a like and a comment');

    // B answers A's comment on its thread page, reached from the post's detail page.
    await click(b, sel('MomentText-' + momentID));
    await b.waitForSelector(sel('MomentDetailScreen'), { timeout: step });
    await click(b, '[data-testid^="MomentDetailComment-"]:has-text("' + ownComment + '")');
    await b.waitForSelector(sel('MomentCommentThreadScreen'), { timeout: step });
    await look(b, 'moments comment thread');
    // A list row starts at the row's leading edge; the send button's word keeps its one line.
    await atBothSizes(b, 'the thread page is not laid out as a list', () => b.$eval(sel('MomentCommentThreadScreen'), (screen) => {
      const row = screen.querySelector('.sec > .h');
      const send = screen.querySelector('[data-testid="MomentThreadReplySend"] .bt');
      const lineHeight = parseFloat(getComputedStyle(send).fontSize) * 1.6;
      return { indent: row.firstElementChild.getBoundingClientRect().left - row.getBoundingClientRect().left,
        sendHeight: send.getBoundingClientRect().height, lineHeight };
    }), (m) => m.indent >= 0 && m.indent <= 17 && m.sendHeight < m.lineHeight);
    // The app keeps to the dark scheme: the page is the moments palette's dark colour down to the
    // tab bar, and its section titles are light on it.
    const shade = await b.$eval(sel('MomentCommentThreadScreen'), (screen) => {
      const r = screen.getBoundingClientRect();
      const fill = (el) => {
        for (; el; el = el.parentElement) {
          const c = getComputedStyle(el).backgroundColor;
          if (c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent') return c;
        }
        return 'none';
      };
      return { below: fill(document.elementFromPoint(r.left + r.width / 2, r.bottom - 10)),
        title: getComputedStyle(screen.querySelector('.sech .t')).color };
    });
    const brightness = (c) => { const [r, g, bl] = c.match(/[\d.]+/g).map(Number); return (r + g + bl) / 3; };
    if (shade.below !== 'rgb(10, 11, 13)' || brightness(shade.title) < 128)
      fail('the thread page is not drawn in the dark scheme: ' + JSON.stringify(shade));
    await b.fill(sel('MomentThreadReplyField'), answer);
    await click(b, sel('MomentThreadReplySend'));
    await until(async () => (await b.inputValue(sel('MomentThreadReplyField'))) === '', 'the answer to be sent', step);
    await back(b);
    await b.waitForSelector(sel('MomentDetailScreen') + ' [data-testid^="MomentDetailComment-"]:has-text("' + answer + '")', { timeout: step });
    const answerShown = await b.textContent(sel('MomentDetailScreen') + ' [data-testid^="MomentDetailComment-"]:has-text("' + answer + '")');
    if (!answerShown.includes('回复')) fail('B\'s answer does not read as an answer: ' + answerShown);
    await look(b, 'moments detail with an answer');

    // A likes the post too, which refreshes its likers and comments: B's like and comment show.
    await a.bringToFront();
    await click(a, sel('MomentActions-' + momentID));
    await click(a, sel('MomentActionPanel-' + momentID) + ' [aria-label="赞"]');
    for (const words of [comment, answer])
      await a.waitForSelector(sel('MomentRow-' + momentID) + ' [data-testid^="MomentComment-"]:has-text("' + words + '")', { timeout: step });
    await until(async () => (await a.textContent(sel('MomentRow-' + momentID) + ' ' + sel('MomentLikedByMe'))).includes('2'),
      'two likes on A\'s post', step);
    await a.screenshot({ path: path.join(outDir, 'moments_author_sees_both.png') });

    // The detail page of the post, looked at too.
    await click(a, sel('MomentText-' + momentID));
    await a.waitForSelector(sel('MomentDetailScreen'), { timeout: step });
    for (const words of [ownComment, comment, answer])
      await a.waitForSelector(sel('MomentDetailScreen') + ' [data-testid^="MomentDetailComment-"]:has-text("' + words + '")', { timeout: step });
    await look(a, 'moments detail');
    // The author, the post and the comment bar span the page, not the width of their words.
    await atBothSizes(a, 'the detail page is not laid out across its width', () => a.$eval(sel('MomentDetailScreen'), (screen) => {
      const width = (q) => screen.querySelector(q).getBoundingClientRect().width;
      return { screen: screen.getBoundingClientRect().width, author: width('[data-testid="MomentAuthorHeader"]'),
               post: width('[data-testid^="MomentRow-"]'), field: width('[data-testid="MomentDetailCommentField"]') };
    }), (w) => w.screen > 300 && w.author >= w.screen - 30 && Math.abs(w.post - w.screen) <= 1 && w.field >= 0.6 * w.screen);

    // The likers page lists both.
    await click(a, sel('MomentDetailLikes'));
    await a.waitForSelector(sel('MomentLikesScreen'), { timeout: step });
    await until(async () => (await a.$$(sel('MomentLikesScreen') + ' [data-testid^="MomentLiker-"]')).length === 2, 'two likers', step);
    await look(a, 'moments likers');

    // Who may see the post, and the author's album, from the detail page.
    await click(a, 'button.back >> visible=true');
    await click(a, sel('MomentDetailScreen') + ' :is(button,[role="button"]):has-text("好友可见")');
    await a.waitForSelector(sel('MomentVisibilityTitle') + ':has-text("好友可见")', { timeout: step });
    await look(a, 'moments visibility');
    await click(a, 'button.back >> visible=true');
    await click(a, sel('MomentAuthorHeader'));
    await a.waitForSelector(sel('MomentAuthorArchiveScreen') + ' [data-testid^="MomentArchiveRow-"]', { timeout: step });
    await look(a, 'moments album');
    // A post's picture in the album is the small square its row gives it.
    await atBothSizes(a, 'the album\'s picture is not its 58-point square', () => a.$eval(
      sel('MomentAuthorArchiveScreen') + ' [data-testid^="MomentMediaTile-"]', (tile) => {
        const r = tile.getBoundingClientRect();
        return { width: Math.round(r.width), height: Math.round(r.height), html: tile.outerHTML.slice(0, 300) };
      }), (t) => t.width === 58 && t.height === 58);

    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
