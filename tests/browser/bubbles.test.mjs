// Starts the development server, has user B send A one message of every kind the client sends
// (zuno_seed_chat_media), serves A's side of that chat (zuno_seeded_chat_host) and checks in
// Debian's Chromium what a person sees: every bubble draws without a page error, the formatted
// text underlines exactly its link and its number and leaves markup inert, a photo opens full
// screen on a page the size of the window at a phone's and two desktops' windows, zooms
// around a double-clicked spot, follows a drag and pages to the next, where sharing downloads
// exactly the picture shown, a voice clip
// plays in the page to its end, and a video plays in the player sheet until it closes.
// Screenshots go to the given folder.
// Usage: node bubbles.test.mjs <zuno_dev_server> <zuno_seed_chat_media> <zuno_seeded_chat_host> <screenshot folder>
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, delay, drag, fail, freshDir, launchChromium, pageAddress, resizeWindow, runTest, sel, start,
  startDevServer, usingBrowser,
} from './lib/harness.mjs';

const [serverPath, seedPath, hostPath, outDir] = args('bubbles.test.mjs',
  ['zuno_dev_server', 'zuno_seed_chat_media', 'zuno_seeded_chat_host', 'screenshot folder']);

// Runs the seeder to its end and returns the ids it printed, by kind.
async function seed(serverURL) {
  const seeder = start(seedPath, [serverURL]);
  await seeder.waitFor(/^seeded$/m, { what: 'the end of the seeding', timeout: 120000 });
  while (seeder.running()) await delay(50);
  const out = seeder.output();
  if (seeder.child.exitCode !== 0 || !out.includes('seeded')) fail('seeding failed (' + seeder.child.exitCode + '):\n' + out);
  const ids = {};
  for (const [, kind, id] of out.matchAll(/^(\w+) (\d+)$/gm)) (ids[kind] ||= []).push(id);
  return ids;
}

async function afterRedraw(page, action) {
  const before = await page.evaluate(() => document.body.getAttribute('data-ready'));
  await action();
  await page.waitForFunction((b) => document.body.getAttribute('data-ready') !== b, before, { timeout: 5000 });
}

// A tap where the element is now: scrolling first would let the list swap its rows meanwhile.
async function tap(page, selector) {
  await page.waitForSelector(selector, { state: 'attached', timeout: 5000 });
  await page.$eval(selector, (e) => e.click());
}

const near = (a, b, slack = 2) => Math.abs(a - b) <= slack;
const boxOf = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
});
// Waits until the element's box holds still and passes `ok`, then returns it.
async function settledBox(page, selector, ok, what) {
  let last = null;
  for (const deadline = Date.now() + 5000; Date.now() < deadline;) {
    const box = await boxOf(page, selector);
    if (last && ok(box) && ['x', 'y', 'width', 'height'].every((k) => near(box[k], last[k], 0.5))) return box;
    last = box;
    await page.waitForTimeout(80);
  }
  fail(what + ': ' + JSON.stringify(last));
}

// The full-screen pager at a window size: its page fills the whole window (not only the app's
// column), a double click at an off-centre spot zooms with that spot held under the pointer and
// a second one zooms out, and a drag moves the page with the pointer before it is let go.
async function checkPager(page, id, pictureSel, size) {
  await resizeWindow(page, size);
  const column = await boxOf(page, '.phone');
  if (!near(column.height, size.height) || !near(column.width, Math.min(size.width, 480)))
    fail('the app column is not the window\'s: ' + JSON.stringify(column));
  const pageSel = '[data-testid^="PreviewPage-' + id + '-"]';
  const window = { x: 0, y: 0, ...size };
  const filled = (b) => near(b.x, window.x) && near(b.y, window.y) && near(b.width, window.width) && near(b.height, window.height);
  const pageBox = await settledBox(page, pageSel, filled, 'at ' + size.width + 'x' + size.height + ' the page does not fill the window');
  const before = await settledBox(page, pictureSel, (b) => b.width > 0, 'the picture is not drawn');
  if (!(near(before.width, pageBox.width) || near(before.height, pageBox.height)))
    fail('the picture is not fitted to the page ' + JSON.stringify(pageBox) + ': ' + JSON.stringify(before));
  if (!near(before.x + before.width / 2, pageBox.x + pageBox.width / 2) || !near(before.y + before.height / 2, pageBox.y + pageBox.height / 2))
    fail('the fitted picture is not centred in the page: ' + JSON.stringify(before));

  // A spot a third of the way across the picture, at its middle height.
  const spot = { x: before.x + before.width * 0.3, y: before.y + before.height * 0.5 };
  await afterRedraw(page, () => page.mouse.dblclick(spot.x, spot.y));
  const zoomed = await settledBox(page, pictureSel, (b) => near(b.width, before.width * 2.5, 3),
    'a double click at ' + size.width + 'x' + size.height + ' did not zoom the picture 2.5 times (from ' + JSON.stringify(before) + ')');
  const held = { x: zoomed.x + zoomed.width * 0.3, y: zoomed.y + zoomed.height * 0.5 };
  if (!near(held.x, spot.x, 3) || !near(held.y, spot.y, 3))
    fail('the zoom moved the double-clicked spot from ' + JSON.stringify(spot) + ' to ' + JSON.stringify(held));
  await page.screenshot({ path: path.join(outDir, 'bubbles_preview_zoomed_' + size.width + 'x' + size.height + '.png') });
  await afterRedraw(page, () => page.mouse.dblclick(spot.x, spot.y));
  await settledBox(page, pictureSel, (b) => near(b.width, before.width) && near(b.x, before.x),
    'a second double click did not zoom back out');
  // The tap counting of both clicks ends with the bars shown as before.
  await page.waitForTimeout(400);
  if (!(await page.$(sel('PreviewCounter')))) fail('the double clicks toggled the bars away');

  // The page follows a drag before it is let go, then springs back when not dragged far.
  const start = { x: pageBox.x + pageBox.width / 2, y: pageBox.y + pageBox.height / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x - 60, start.y, { steps: 4 });
  await page.mouse.move(start.x - 100, start.y, { steps: 4 });
  await settledBox(page, pageSel, (b) => near(b.x, pageBox.x - 100, 3), 'the page does not follow the pointer 100 px left');
  await afterRedraw(page, () => page.mouse.up());
  await settledBox(page, pageSel, (b) => near(b.x, pageBox.x), 'the page does not settle back after a short drag');
  const counter = (await page.textContent(sel('PreviewCounter'))).replace(/\s/g, '');
  if (counter !== '1/3') fail('a short drag paged: ' + counter);
}

runTest(async () => {
  const { url: serverURL } = await startDevServer(serverPath);
  const ids = await seed(serverURL);
  for (const kind of ['conversation', 'text', 'photo', 'album', 'voice', 'video', 'reply'])
    if (!ids[kind]) fail('the seeder printed no ' + kind + ': ' + JSON.stringify(ids));

  const host = start(hostPath, [serverURL, ids.conversation[0]], { ZUNO_DATA_ROOT: freshDir('zunora-chat-') });
  const pageURL = (await host.waitFor(pageAddress, { what: 'the page address' }))[1];

  // What each photo's preview shows, as the host read it from the decrypted message.
  const previews = {};
  await host.waitFor(/^opened \d+ messages$/m, { what: 'the opened chat' });
  for (const [, id, digest] of host.output().matchAll(/^preview (\d+) ([0-9a-f]{64})$/gm)) previews[id] = digest;
  for (const id of ids.photo) if (!previews[id]) fail('the host printed no preview of photo ' + id + ':\n' + host.output());

  const { browser, page } = await launchChromium({
    bypassCSP: true,  // the test's own probes are evaluated scripts
    acceptDownloads: true,
    extraArgs: ['--use-fake-device-for-media-stream', '--autoplay-policy=no-user-gesture-required'],
  });
  const pageErrors = [];
  await usingBrowser(browser, async () => {
    page.on('pageerror', (e) => pageErrors.push(e.message));
    // A failed load is reported by its address below; the browser's own favicon probe is no error.
    page.on('console', (m) => { if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) pageErrors.push(m.text()); });
    page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) pageErrors.push(r.status() + ' ' + r.url()); });
    await page.goto(pageURL);
    // What the page's players do, seen from outside: media events do not bubble, but pass the document.
    await page.evaluate(() => {
      const seen = window.__media = { sources: [], audioEnded: 0, audioTime: 0, videoTime: 0 };
      document.addEventListener('play', (e) => seen.sources.push(e.target.currentSrc), true);
      document.addEventListener('ended', (e) => { if (e.target.matches('[data-zuno-audio]')) seen.audioEnded++; }, true);
      document.addEventListener('timeupdate', (e) => {
        const t = e.target;
        if (t.matches('[data-zuno-audio]')) seen.audioTime = Math.max(seen.audioTime, t.currentTime);
        if (t.matches('[data-zuno-video]')) seen.videoTime = Math.max(seen.videoTime, t.currentTime);
      }, true);
    });
    const media = () => page.evaluate(() => window.__media);

    // Every message draws as its bubble, the received media fetched and opened.
    const chat = sel('ChatMessageList');
    const text = ids.text[0];
    const [photo, secondPhoto] = ids.photo;
    await page.waitForSelector(chat + ' ' + sel('BubbleReplyPreview-' + ids.reply[0]), { timeout: 20000 });
    for (const id of ids.photo) await page.waitForSelector(sel('PhotoPicture-' + id) + '.img', { timeout: 20000 });
    for (const testId of ['VoicePlay-' + ids.voice[0], 'VideoBubble-' + ids.video[0]])
      await page.waitForSelector(chat + ' ' + sel(testId), { timeout: 20000 });
    const kinds = await page.$$eval(chat + ' [data-testid^="Bubble-"]', (els) => els.map((e) => e.getAttribute('data-testid')));
    for (const kind of ['Bubble-text', 'Bubble-photo', 'Bubble-photoAlbum', 'Bubble-voice', 'Bubble-video'])
      if (!kinds.includes(kind)) fail('no ' + kind + ' among ' + kinds.join(' '));
    // Each bubble's own shape fills it, not a sliver at its edge.
    const shapes = await page.$$eval(chat + ' [data-testid^="Bubble-"] > .bgv > .shape', (els) =>
      els.map((e) => [e.closest('[data-testid^="Bubble-"]').getAttribute('data-testid'), Math.round(e.getBoundingClientRect().width)]));
    if (shapes.length < kinds.length || shapes.some(([, w]) => w < 40)) fail('bubble shapes: ' + JSON.stringify(shapes));

    // No bubble reaches past the window, however long its one-line reply preview.
    const edges = await page.$$eval(chat + ' [data-ctx] > .bgv > .shape', (els) => els.map((e) => Math.round(e.getBoundingClientRect().right)));
    if (edges.length < kinds.length || edges.some((right) => right > 390)) fail('bubble right edges: ' + JSON.stringify(edges));

    // What a person types starts from an empty field, not from page markup.
    const field = await page.$eval(sel('Composer') + ' textarea, ' + sel('Composer') + ' input', (e) => e.value);
    if (field !== '') fail('the composer field holds: ' + field);

    // The formatted text: bold, exactly one web link and one phone link, the markup as text.
    const formatted = await page.$$eval(chat + ' [data-testid="Bubble-text"] .t', (els) => els.map((e) => ({
      html: e.innerHTML,
      text: e.textContent,
      links: [...e.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.textContent]),
      bold: [...e.querySelectorAll('b,strong')].map((b) => b.textContent),
    })));
    const greeting = formatted.find((f) => f.text.includes('看看'));
    if (!greeting) fail('the formatted text is not drawn: ' + JSON.stringify(formatted));
    if (!greeting.text.includes('<b>不是粗体</b>')) fail('the markup is not shown as text: ' + greeting.text);
    if (JSON.stringify(greeting.bold) !== JSON.stringify(['你好'])) fail('bold runs: ' + JSON.stringify(greeting.bold));
    const links = JSON.stringify(greeting.links);
    if (links !== JSON.stringify([['https://www.zunora.cn', 'www.zunora.cn'], ['tel:13800138000', '138 0013 8000']]))
      fail('links of the formatted text: ' + links);
    if (!JSON.stringify(formatted).includes('回复上面那条')) fail('the reply text is not drawn');

    mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, 'bubbles_chat_top.png') });
    await checkPage(page, 'the chat of every kind of bubble');
    const videoRow = sel('VideoBubble-' + ids.video[0]);
    const videoTop = () => page.evaluate(([list, row]) => {
      const l = document.querySelector(list).getBoundingClientRect();
      const r = document.querySelector(row)?.getBoundingClientRect();
      return r ? Math.round(r.top - l.top) : null;
    }, [chat, videoRow]);
    await page.$eval(videoRow, (e) => e.scrollIntoView());
    const scrolledTo = await videoTop();
    await page.screenshot({ path: path.join(outDir, 'bubbles_chat_bottom.png') });
    // The list stays where the person scrolled it, whatever the host draws after hearing of it.
    const stayed = await videoTop();
    if (stayed === null || Math.abs(stayed - scrolledTo) > 2) fail('the list moved from the video the person scrolled to: ' + scrolledTo + ' -> ' + stayed);

    // A photo opens full screen on its own page and a leftward drag turns to the next one.
    await afterRedraw(page, () => tap(page, sel('PhotoBubble-' + photo)));
    await page.waitForSelector(sel('FullscreenMediaPreview'), { timeout: 5000 });
    const counter = async () => (await page.textContent(sel('PreviewCounter'))).replace(/\s/g, '');
    if ((await counter()) !== '1/3') fail('the preview does not open on the tapped photo: ' + (await counter()));
    const pageOf = (id) => '[data-testid^="MediaPage-' + id + '-"]';
    await page.waitForSelector(pageOf(photo), { state: 'attached', timeout: 5000 });
    await page.screenshot({ path: path.join(outDir, 'bubbles_preview_first.png') });
    await checkPager(page, photo, pageOf(photo), { width: 390, height: 844 });
    await checkPager(page, photo, pageOf(photo), { width: 1280, height: 720 });
    await checkPager(page, photo, pageOf(photo), { width: 1920, height: 1080 });
    await resizeWindow(page, { width: 390, height: 844 });
    await afterRedraw(page, () => drag(page, sel('NativeMediaPagePreview'), -220, 0));
    await page.waitForFunction((s) => document.querySelector(s).textContent.replace(/\s/g, '') === '2/3',
      sel('PreviewCounter'), { timeout: 5000 }).catch(async () => fail('the drag did not page: ' + (await counter())));
    await page.screenshot({ path: path.join(outDir, 'bubbles_preview_next.png') });
    if (!(await page.$(pageOf(secondPhoto)))) fail('the next page is not the second photo');
    await checkPage(page, 'a photo full screen');

    // Sharing downloads the page on show, byte for byte, and the share sheet goes once it is handed over.
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 10000 }),
      tap(page, '[aria-label="分享图片"]'),
    ]);
    const shared = readFileSync(await download.path());
    const digest = createHash('sha256').update(shared).digest('hex');
    if (digest !== previews[secondPhoto])
      fail('the download (' + shared.length + ' bytes, ' + download.suggestedFilename() + ') is not the second photo\'s picture');
    if (!/^zunora-[\w-]+\.(jpg|png)$/.test(download.suggestedFilename())) fail('download named ' + download.suggestedFilename());
    await page.waitForFunction((s) => !document.querySelector(s), sel('ImageShareSheet'), { timeout: 5000 })
      .catch(() => fail('the share sheet stays after the download'));
    await afterRedraw(page, () => page.click(sel('PreviewClose')));
    await page.waitForFunction((s) => !document.querySelector(s), sel('FullscreenMediaPreview'), { timeout: 5000 });

    // The voice clip is fetched, opened as audio and played to its end, then offers play again.
    const play = sel('VoicePlay-' + ids.voice[0]);
    const symbol = () => page.$eval(play + ' [data-symbol]', (e) => e.getAttribute('data-symbol'));
    await tap(page, play);
    await page.waitForFunction((s) => document.querySelector(s + ' [data-symbol="pause.fill"]'), play, { timeout: 10000 })
      .catch(async () => fail('the voice clip did not start: ' + (await symbol()) + '\n' + host.output()));
    await page.$eval(play, (e) => e.scrollIntoView({ block: 'center' }));
    await page.screenshot({ path: path.join(outDir, 'bubbles_voice_playing.png') });
    await page.waitForFunction((s) => document.querySelector(s + ' [data-symbol="play.fill"]'), play, { timeout: 10000 })
      .catch(async () => fail('the voice clip did not end: ' + (await symbol())));
    const heard = await media();
    if (heard.audioEnded !== 1 || !(heard.audioTime > 0)) fail('the page did not play the clip to its end: ' + JSON.stringify(heard));
    if (await page.$('[data-zuno-audio]')) fail('the ended clip\'s element stays in the page');

    // The video opens in the player sheet paused; played there, its time runs; closing it stops it.
    await tap(page, sel('VideoBubble-' + ids.video[0]));
    const video = sel('VideoPlayerView') + ' video[data-zuno-video]';
    await page.waitForSelector(video, { state: 'attached', timeout: 20000 });
    if (!(await page.$eval(video, (v) => v.paused))) fail('the video started by itself');
    await page.$eval(video, (v) => v.play());
    await page.waitForFunction(() => window.__media.videoTime > 0, null, { timeout: 10000 })
      .catch(async () => fail('the video does not play: ' + JSON.stringify(await media())));
    await page.screenshot({ path: path.join(outDir, 'bubbles_video_playing.png') });
    await checkPage(page, 'the video player');
    // The close button lies over the video, where a finger reaches it.
    const onTop = await page.$eval(sel('VideoPlayerClose') + ' [data-symbol]', (e) => {
      const r = e.getBoundingClientRect();
      const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return !!top && !!top.closest('[data-testid="VideoPlayerClose"]');
    });
    if (!onTop) fail('the video covers its close button');
    // Closing takes the element out of the page with its source: nothing of the video plays on.
    await afterRedraw(page, () => tap(page, sel('VideoPlayerClose')));
    await page.waitForFunction(() => !document.querySelector('[data-zuno-video]'), null, { timeout: 5000 })
      .catch(() => fail('the video stays in the page after its sheet closed'));
    // The page is handed addresses under the launch secret, never the cache files' paths.
    const sources = (await media()).sources;
    if (sources.length < 2 || sources.some((u) => !u.startsWith(pageURL + 'media/'))) fail('played sources: ' + JSON.stringify(sources));

    // The long-press menu lies above the bubbles below it, and its delete asks first.
    await page.$eval(sel('Bubble-text'), (e) => e.scrollIntoView());
    await page.click(chat + ' ' + sel('Bubble-text'), { button: 'right' });
    const items = await page.$$eval('.ctx-menu.open button', (els) => els.map((e) => {
      const r = e.getBoundingClientRect();
      const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return [e.textContent, top === e || e.contains(top)];
    }));
    if (!items.length || items.some(([, onTop]) => !onTop)) fail('the menu is covered: ' + JSON.stringify(items));
    await page.screenshot({ path: path.join(outDir, 'bubbles_menu.png') });
    await afterRedraw(page, () => page.click('.ctx-menu.open button:has-text("删除本地消息")'));
    await page.waitForSelector('[data-layer="alert"]:has-text("删除本地消息？")', { timeout: 5000 });
    await checkPage(page, 'the question before deleting');
    await afterRedraw(page, () => page.click('[data-layer="alert"] button:has-text("取消")'));

    if (pageErrors.length) fail('page errors: ' + pageErrors.join('\n'));
  });
});
