// The video tab in Chromium against the development server's feed: Alice signs in, opens the
// tab, swipes up through three pages (by touch-like drags and the wheel) and back down, likes the
// page by a double tap (the heart fills and the server records her like), opens and closes the
// comment sheet twice, and holds a long press on the page.
// Usage: node video.test.mjs <zunora> <zuno_dev_server> [screenshot dir]
import {
  args, checkPage, delay, fail, launchChromium, runTest, sel, startDevServer, startZunora, tapUntilShown,
  until, usingBrowser,
} from './lib/harness.mjs';
import { seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath, shots] = args('video.test.mjs', ['zunora', 'zuno_dev_server']);
const email = 'alice@zunora.test';

// The page on screen: its video id.
async function shownVideo(page) {
  const ids = await page.$$eval('[data-testid^="VideoPage-"]', (els) => els
    .filter((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; })
    .map((e) => e.getAttribute('data-testid').slice('VideoPage-'.length)));
  if (ids.length !== 1) fail('expected one video page on screen, found ' + JSON.stringify(ids));
  return ids[0];
}

// A finger's drag over the page's caption, up (negative) or down by `dy` pixels.
async function swipe(page, id, dy) {
  const box = await page.locator(sel('VideoPage-' + id)).boundingBox();
  const x = box.x + box.width * 0.4;
  const y = dy < 0 ? box.y + box.height * 0.8 : box.y + box.height * 0.2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + dy, { steps: 8 });
  await page.mouse.up();
}

async function pageChangesFrom(page, id, what) {
  await until(async () => (await page.$$(sel('VideoPage-' + id))).length === 0, what);
  await page.waitForSelector('[data-testid^="VideoPage-"]', { timeout: 20000 });
  return shownVideo(page);
}

runTest(async () => {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const aliceID = (await server.waitFor(/alice@zunora\.test\s+Alice \(id (\d+)\)/, { what: 'Alice\'s id' }))[1];
  const { url } = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    await page.goto(url);
    await signInByEmailCode(page, server, email);
    await unlockIdentity(page, await seededPassphrase(server));

    await tapUntilShown(page, 'button.tab:has-text("短视频")', '[data-testid^="VideoPage-"]', 'the video tab', 20000);
    const first = await shownVideo(page);
    if (!(await page.textContent(sel('VideoPage-' + first))).includes('清晨的山间云海')) fail('the first page is not the feed\'s first video, under its caption');
    await checkPage(page, 'video tab', { screenshots: shots });

    // Up through three pages: two drags and a turn of the wheel; then back down the same way.
    const seen = [first];
    for (const how of ['drag', 'drag', 'wheel']) {
      const from = seen[seen.length - 1];
      if (how === 'drag') await swipe(page, from, -560);
      else {
        const box = await page.locator(sel('VideoPage-' + from)).boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.wheel(0, 300);
      }
      seen.push(await pageChangesFrom(page, from, 'the page after ' + from + ' (' + how + ')'));
    }
    if (new Set(seen).size !== 4) fail('the swipes did not show four different pages: ' + seen);
    const third = await page.textContent(sel('VideoPage-' + seen[3]));
    if (!third.includes('城市夜景延时摄影')) fail('three pages on is not the fourth video: ' + third);
    for (let i = 3; i > 0; --i) {
      await swipe(page, seen[i], 560);
      const back = await pageChangesFrom(page, seen[i], 'the page before ' + seen[i]);
      if (back !== seen[i - 1]) fail('swiping back from ' + seen[i] + ' showed ' + back + ', not ' + seen[i - 1]);
    }

    // A double tap on the caption likes the video: the heart fills and the server has the like.
    const likedFrom = server.text.length;
    await page.dblclick(sel('VideoPage-' + first) + ' >> text=清晨的山间云海');
    await page.waitForSelector(sel('VideoLike-' + first) + ' [data-symbol="heart.fill"]', { timeout: 20000 });
    await server.waitFor(new RegExp('user ' + aliceID + ' liked video ' + first + '\\b'), { what: 'the like on the server', from: likedFrom });
    if (!(await page.textContent(sel('VideoLike-' + first))).includes('1')) fail('the like count did not go up');

    // The comment sheet opens from the page, closes, and opens again.
    for (let round = 0; round < 2; ++round) {
      await page.click(sel('VideoComments-' + first));
      await page.waitForSelector(sel('VideoCommentSheet'), { timeout: 20000 });
      if (!(await page.textContent(sel('VideoCommentSheet'))).includes('暂时无法加载评论')) fail('the sheet does not say it has no comments');
      if (round === 0) await checkPage(page, 'video comments', { screenshots: shots });
      await page.keyboard.press('Escape');
      await page.waitForSelector(sel('VideoCommentSheet'), { state: 'detached', timeout: 20000 });
    }

    // A held press plays at double speed while it lasts; the page stays where it was.
    const caption = await page.locator(sel('VideoPage-' + first) + ' >> text=清晨的山间云海').boundingBox();
    await page.mouse.move(caption.x + 4, caption.y + 4);
    await page.mouse.down();
    await delay(500);
    await page.mouse.up();
    if ((await shownVideo(page)) !== first) fail('the long press moved the feed');
    await checkPage(page, 'video tab after a long press');
  });
});
