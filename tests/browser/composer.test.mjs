// Starts the development server, serves A's side of a direct chat with B (zuno_composer_chat_host)
// and checks in Debian's Chromium what a person does with the composer: picks an emoji from the
// emoji panel and sends it, sends a sticker from the packs tab, without a page error.
// Screenshots go to the given folder.
// Usage: node composer.test.mjs <zuno_dev_server> <zuno_composer_chat_host> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, freshDir, launchChromium, pageAddress, runTest, sel, start, startDevServer, usingBrowser, watchPageErrors,
} from './lib/harness.mjs';

const [serverPath, hostPath, outDir] = args('composer.test.mjs', ['zuno_dev_server', 'zuno_composer_chat_host', 'screenshot folder']);

const label = (text) => '[aria-label="' + text + '"]';

runTest(async () => {
  const dev = await startDevServer(serverPath);
  const host = start(hostPath, [dev.url], { ZUNO_DATA_ROOT: freshDir('zunora-composer-') });
  const pageURL = (await host.waitFor(pageAddress, { what: 'the page address' }))[1];
  await host.waitFor(/^opened (\d+)$/m, { what: 'the opened chat' });

  // The test's own probes are evaluated scripts.
  const { browser, page } = await launchChromium({ bypassCSP: true });
  const pageErrors = [];
  await usingBrowser(browser, async () => {
    watchPageErrors(page, pageErrors);
    page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) pageErrors.push(r.status() + ' ' + r.url()); });
    await page.goto(pageURL);
    mkdirSync(outDir, { recursive: true });

    const composer = sel('Composer');
    await page.waitForSelector(composer, { timeout: 20000 });
    await checkPage(page, 'the chat with its composer');
    // The round buttons draw their backdrop as a whole circle, not a sliver.
    const backdrop = await page.$eval(composer + ' ' + label('表情') + ' .bgv > .shape', (e) => e.getBoundingClientRect().width);
    if (Math.round(backdrop) !== 36) fail('the emoji button\'s backdrop is ' + backdrop + ' px wide');

    // The emoji button opens the panel on the emoji tab; a tapped emoji lands in the field and
    // turns the more button into send.
    await page.click(composer + ' ' + label('表情'));
    const panel = sel('EmojiPanel');
    await page.waitForSelector(panel + ' ' + sel('AllEmojiGrid'), { timeout: 5000 });
    await checkPage(page, 'the emoji panel');
    await page.locator(sel('AllEmojiGrid')).getByText('😂', { exact: true }).click();
    const field = composer + ' textarea, ' + composer + ' input[type="text"]';
    await page.waitForFunction((s) => document.querySelector(s)?.value === '😂', field, { timeout: 5000 })
      .catch(async () => fail('the emoji is not in the field: ' + JSON.stringify(await page.$eval(field, (e) => e.value))));
    await page.screenshot({ path: path.join(outDir, 'composer_emoji_picked.png') });
    // The plain field draws no box of its own inside the composer's, in the dark look too.
    const fieldLook = await page.$eval(field, (e) => { const cs = getComputedStyle(e); return [cs.backgroundColor, cs.borderTopWidth]; });
    if (fieldLook[0] !== 'rgba(0, 0, 0, 0)' || fieldLook[1] !== '0px') fail('the message field draws a box of its own: ' + fieldLook.join(' '));
    await page.click(composer + ' ' + label('发送'));

    // The emoji goes out as a text message and the server takes it.
    const sentText = sel('ChatMessageList') + ' ' + sel('Bubble-text');
    await page.waitForFunction((s) => [...document.querySelectorAll(s)].some((b) => b.textContent.includes('😂')), sentText,
      { timeout: 10000 }).catch(() => fail('no bubble of the sent emoji'));
    await page.waitForFunction((s) => document.querySelector(s)?.value === '', field, { timeout: 5000 })
      .catch(() => fail('the field is not cleared after sending'));
    await page.waitForFunction((s) => !document.querySelector(s), panel, { timeout: 5000 })
      .catch(() => fail('the panel stays open after sending'));
    await page.screenshot({ path: path.join(outDir, 'composer_emoji_sent.png') });
    await checkPage(page, 'the chat after sending an emoji');

    // The packs tab shows the first pack; a tapped sticker goes out as a sticker message and the
    // panel stays on its tab.
    await page.click(composer + ' ' + label('表情'));
    await page.waitForSelector(sel('StickerPanelTab.packs'), { timeout: 5000 });
    await page.click(sel('StickerPanelTab.packs'));
    await page.waitForSelector(sel('StickerGrid') + ' ' + sel('Sticker.daily-thanks'), { timeout: 5000 });
    await page.screenshot({ path: path.join(outDir, 'composer_sticker_pack.png') });
    await checkPage(page, 'a sticker pack');
    await page.click(sel('Sticker.daily-thanks'));
    await page.waitForSelector(sel('ChatMessageList') + ' ' + sel('Bubble-sticker'), { timeout: 10000 })
      .catch(() => fail('no bubble of the sent sticker'));
    if (!(await page.$(sel('StickerGrid')))) fail('the panel left the packs tab on sending');
    await page.screenshot({ path: path.join(outDir, 'composer_sticker_sent.png') });

    if (pageErrors.length) fail('page errors: ' + pageErrors.join('\n'));
  });
});
