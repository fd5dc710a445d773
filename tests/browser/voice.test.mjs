// Starts the development server, serves A's side of a direct chat with B (zuno_composer_chat_host)
// and, in Debian's Chromium with its fake microphone, holds the voice button for a second and a
// half: the clip that goes out is AAC of about that length, decoded again by the host, and the
// chat shows the voice message once the server has it.
// Screenshots go to the given folder.
// Usage: node voice.test.mjs <zuno_dev_server> <zuno_composer_chat_host> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, delay, fail, freshDir, launchChromium, pageAddress, runTest, sel, start, startDevServer, tapUntilShown,
  usingBrowser, watchPageErrors,
} from './lib/harness.mjs';

const [serverPath, hostPath, outDir] = args('voice.test.mjs', ['zuno_dev_server', 'zuno_composer_chat_host', 'screenshot folder']);

const label = (text) => '[aria-label="' + text + '"]';
const holdMs = 1500;

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const host = start(hostPath, [dev.url], { ZUNO_DATA_ROOT: freshDir('zunora-voice-') });
  const pageURL = (await host.waitFor(pageAddress, { what: 'the page address' }))[1];
  await host.waitFor(/^opened (\d+)$/m, { what: 'the opened chat' });

  const { browser, page } = await launchChromium({
    extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'],
  });
  const pageErrors = [];
  watchPageErrors(page, pageErrors);
  await usingBrowser(browser, async () => {
    await page.goto(pageURL);
    const composer = sel('Composer');
    await page.waitForSelector(composer, { timeout: 20000 });
    const hold = composer + ' ' + label('按住录音');
    await tapUntilShown(page, composer + ' ' + label('切换到语音'), hold, 'the hold-to-talk button');
    await checkPage(page, 'the composer in voice mode');

    // Held: the recording bar shows at once, and the page records once the browser has started
    // its microphone, which takes a moment; let go a second and a half later: the clip goes out.
    const box = await (await page.$(hold)).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const before = host.output().length;
    await page.mouse.down();
    await page.waitForSelector(sel('VoiceRecordingBar'), { timeout: 5000 })
      .catch(() => fail('no recording bar while the button is held:\n' + host.tail(20)));
    await host.waitFor(/\[Microphone\] (recording|recording failed.*)$/m, { what: 'the page recording', from: before, timeout: 15000 })
      .then(([line]) => { if (line.includes('failed')) fail(line); });
    const recordingAt = Date.now();
    await page.screenshot({ path: path.join(outDir, 'voice_recording.png') });
    await delay(Math.max(0, holdMs - (Date.now() - recordingAt)));
    await page.mouse.up();
    const heldSeconds = (Date.now() - recordingAt) / 1000;
    await page.waitForSelector(sel('VoiceRecordingBar'), { state: 'detached', timeout: 5000 });

    const [clip] = await host.waitFor(/^clip .*$/m, { what: 'the clip', from: before });
    const [, codec, rate, channels, seconds] = clip.match(/^clip (\S+) (\d+) (\d+) ([\d.]+)$/) || fail(clip);
    if (codec !== 'aac' || rate !== '44100' || channels !== '1') fail('the clip is ' + codec + ' at ' + rate + ' Hz, ' + channels + ' channels');
    // The page hears of the release a little after it, and a loaded machine (the sanitizer run)
    // starts the browser's microphone later and feeds it slower: most of the hold, never much more.
    if (!(Number(seconds) > heldSeconds * 0.6 && Number(seconds) < heldSeconds + 1.0)) fail('a ' + heldSeconds + ' s hold made a clip of ' + seconds + ' s');

    console.log(clip);
    await host.waitFor(/\[ChatMediaSend\] voice succeeded/, { what: 'the voice send' });
    await page.waitForSelector(sel('ChatMessageList') + ' ' + sel('Bubble-voice'), { timeout: 10000 })
      .catch(() => fail('no bubble of the voice message'));
    await page.screenshot({ path: path.join(outDir, 'voice_sent.png') });
    await checkPage(page, 'the chat with a voice message');
    if (/\[Microphone\] .* failed/.test(host.output())) fail('the microphone reported trouble:\n' + host.tail(20));
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  });
});
