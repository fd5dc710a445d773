// Two people on the development server, each in their own zunora, in Debian's Chromium with its
// fake camera and microphone and a set position: A records a voice clip by holding the voice
// button, takes a photo with the camera, picks two photos from files with the chat's photo picker
// and sends them as an album, and sends the position; B's chat shows the clip, the photo, the
// album and the place, and B plays the clip to its end.
// Screenshots go to the given folder.
// Usage: node richsends.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, chooseFiles, delay, fail, launchChromium, runTest, sel, startDevServer, startZunora, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import { heardClips, inChat, label, listenToClips, openDirectFromEmptyList, openMore, rowOf } from './lib/chat.mjs';
import { png } from './lib/png.mjs';

const [appPath, serverPath, outDir] = args('richsends.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

const startSeeded = (serverURL, role) => startZunora(appPath, serverURL, { argv: ['-UITestSkipAuth'], role });

// Where A says it is; the place is named by its coordinates.
const position = { latitude: 31.2304, longitude: 121.4737 };
const placeName = '31.23040, 121.47370';

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const appA = await startSeeded(dev.url, 'A');
  const appB = await startSeeded(dev.url, 'B');

  const { browser, page: a } = await launchChromium({
    extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'],
    geolocation: position,
    permissions: ['geolocation'],
    // The test's own probes of the players are evaluated scripts.
    bypassCSP: true,
  });
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'richsends');
  const explain = async () => {
    console.error('--- A said:\n' + appA.app.tail(60));
    console.error('--- B said:\n' + appB.app.tail(30));
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    await pages.show(a, 'A', appA.url);
    const b = await pages.open(browser, 'B', appB.url);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });
    await checkPage(b, 'B\'s conversation list');

    // A opens a chat with B; the page in front is the one that draws.
    await a.bringToFront();
    await openDirectFromEmptyList(a, 'zuno_test_B');

    // A voice clip: held for a second and a half, let go, sent.
    await a.click(sel('Composer') + ' ' + label('切换到语音'));
    const hold = sel('Composer') + ' ' + label('按住录音');
    await a.waitForSelector(hold, { timeout: 5000 });
    await checkPage(a, 'the composer in voice mode');
    const box = await (await a.$(hold)).boundingBox();
    await a.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const beforeHold = appA.app.output().length;
    await a.mouse.down();
    await a.waitForSelector(sel('VoiceRecordingBar'), { timeout: 10000 });
    // The hold counts from when the app has the microphone: on a loaded machine the page takes
    // longer than the hold itself to hand it over.
    await appA.app.waitFor(/\[Microphone\] (recording|recording failed.*)$/m, { what: 'the page recording', from: beforeHold, timeout: 30000 })
      .then(([line]) => { if (line.includes('failed')) fail(line); });
    await delay(1500);
    await a.mouse.up();
    await a.waitForSelector(inChat(sel('Bubble-voice')), { timeout: 30000 });
    await a.click(sel('Composer') + ' ' + label('切换到键盘'));

    // A photo from the camera: the page's camera shows in its own panel, the shutter takes the
    // picture, which waits in the tray and goes out as a photo.
    await openMore(a, '拍摄', 5000);
    await a.waitForSelector(sel('CameraCapturePanel') + ' video', { timeout: 15000 });
    await checkPage(a, 'the camera panel');
    await a.click(sel('CameraShutter'));
    await a.waitForSelector(sel('CameraCapturePanel'), { state: 'detached', timeout: 10000 });
    await a.waitForSelector(sel('PendingMediaTray') + ' [data-testid^="PendingMedia-"]', { timeout: 15000 });
    await a.click(sel('PendingMediaSend'));
    await a.waitForSelector(inChat(sel('Bubble-photo')), { timeout: 30000 });

    // Two photos from files: the chooser offers pictures and videos, several at once; both wait
    // in the tray and go out as one album.
    const chooser = await chooseFiles(a, () => openMore(a, '相册', 5000), 30000);
    if (!chooser.isMultiple()) fail('the photo picker takes one file only');
    const accept = await chooser.element().getAttribute('accept');
    if (accept !== 'image/*,video/*') fail('the photo picker offers ' + accept);
    await chooser.setFiles([
      { name: 'red.png', mimeType: 'image/png', buffer: png(64, 48, [220, 40, 40]) },
      { name: 'blue.png', mimeType: 'image/png', buffer: png(48, 64, [40, 60, 220]) },
    ]);
    await a.waitForSelector(sel('PendingMediaTray'), { timeout: 15000 });
    const pending = await a.$$(sel('PendingMediaTray') + ' [data-testid^="PendingMedia-"]');
    if (pending.length !== 2) fail(pending.length + ' photos wait in the tray');
    await a.screenshot({ path: path.join(outDir, 'richsends_tray.png') });
    await checkPage(a, 'two photos in the tray');
    // The send button's count and arrow sit in the middle of its capsule, clear of its round ends.
    const send = await a.$eval(sel('PendingMediaSend'), (button) => {
      const box = button.getBoundingClientRect();
      const content = [...button.querySelectorAll('.t,.sym')].map((e) => e.getBoundingClientRect());
      const left = Math.min(...content.map((r) => r.left)), right = Math.max(...content.map((r) => r.right));
      return { before: left - box.left, after: box.right - right };
    });
    if (!(send.before >= 8) || Math.abs(send.before - send.after) > 2) fail('the send button\'s count is off its middle: ' + JSON.stringify(send));
    await a.click(sel('PendingMediaSend'));
    await a.waitForSelector(inChat(sel('Bubble-photoAlbum')), { timeout: 30000 });

    // The position: the page's geolocation, named by its coordinates, sent from the location sheet.
    await openMore(a, '位置', 5000);
    const sheet = sel('ChatLocalFlow-location');
    await a.waitForSelector(sheet + ' :text("' + placeName + '")', { timeout: 15000 });
    await a.screenshot({ path: path.join(outDir, 'richsends_location.png') });
    await checkPage(a, 'the location sheet');
    // The place is drawn as a map 180 high across the sheet, with no word in it.
    const map = await a.$eval(sheet + ' ' + sel('LocationMap'), (m) => {
      const box = m.getBoundingClientRect();
      return { text: m.textContent, painted: getComputedStyle(m).backgroundImage !== 'none', height: Math.round(box.height), width: Math.round(box.width), column: Math.round(m.parentElement.getBoundingClientRect().width) };
    });
    if (map.text !== '' || !map.painted || map.height !== 180 || Math.abs(map.width - map.column) > 1) fail('the location map: ' + JSON.stringify(map));
    await a.locator(sheet).getByRole('button', { name: '发送位置' }).click();
    await a.waitForSelector(sheet, { state: 'detached', timeout: 10000 });
    await a.waitForSelector(inChat(sel('Bubble-location')), { timeout: 20000 });
    await a.screenshot({ path: path.join(outDir, 'richsends_sent.png') });
    await checkPage(a, 'A\'s chat after the sends');

    // B's chat shows the clip, the photo, the album and the place.
    await b.bringToFront();
    await b.click(rowOf('zuno_test_A'), { timeout: 20000 });
    await b.waitForSelector(inChat(sel('Bubble-voice')), { timeout: 30000 });
    await b.waitForSelector(inChat(sel('Bubble-photo')), { timeout: 20000 });
    await b.waitForSelector(inChat(sel('Bubble-photoAlbum') + ':has-text("2 张")'), { timeout: 20000 });
    await b.waitForSelector(inChat(sel('Bubble-location') + ':has-text("' + placeName + '")'), { timeout: 20000 });
    await b.screenshot({ path: path.join(outDir, 'richsends_received.png') });
    await checkPage(b, 'B\'s chat with what A sent');

    // B plays the clip: it is fetched, opened and played to its end in the page.
    await listenToClips(b);
    const play = inChat('[data-testid^="VoicePlay-"]');
    await b.click(play);
    await b.waitForSelector(play + ' [data-symbol="pause.fill"]', { timeout: 15000 })
      .catch(() => fail('the clip did not start playing'));
    await b.waitForSelector(play + ' [data-symbol="play.fill"]', { timeout: 15000 })
      .catch(() => fail('the clip did not end'));
    const heard = await heardClips(b);
    if (heard.ended !== 1 || !(heard.time > 0)) fail('B did not hear the clip to its end: ' + JSON.stringify(heard));

    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
