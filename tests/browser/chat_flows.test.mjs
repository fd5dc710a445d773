// What the chat's "more" panel opens, in Chromium against the development server: Alice signs in,
// reads the system messages and a notice's detail, then opens her chat with Bob and sends a file
// picked in the page. She keeps Bob's greeting among her favourites from its menu and forwards it
// back from the favourites sheet, and opens the contact-card sheet; then she makes a voice and a
// video call, each connected and hung up, which leaves its record in the chat. The Me tab's
// favourites hold the greeting. Last, the AI sticker composer. Each page is looked at with
// checkPage at every window size.
// Usage: node chat_flows.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import path from 'node:path';
import { args, atEachSize, checkPage, chooseFiles, fail, openFromList, runTest, sel, tapUntilShown, until } from './lib/harness.mjs';
import { inChat, label, openMore, rowOf } from './lib/chat.mjs';
import { asAlice } from './lib/sign_in.mjs';

const [appPath, serverPath, shots] = args('chat_flows.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
const outDir = path.join(shots, 'chat_flows');
const step = 60000;

runTest(() => asAlice(appPath, serverPath, async (page) => {
  // The system messages: the welcome notice and its detail.
  await tapUntilShown(page, rowOf('系统消息'), sel('SystemNoticeList'), 'the system messages', step);
  const detail = sel('SystemNoticeList') + ' [data-testid^="SystemNoticeDetailButton-"]';
  await page.waitForSelector(detail, { timeout: step });
  await checkPage(page, 'the system messages', { screenshots: outDir });
  await tapUntilShown(page, detail, sel('SystemNoticeDetailClose'), 'a notice\'s detail', step);
  await checkPage(page, 'a system notice', { screenshots: outDir });
  await page.click(sel('SystemNoticeDetailClose'));
  await page.waitForSelector(sel('SystemNoticeDetailClose'), { state: 'detached', timeout: step });
  await tapUntilShown(page, sel('ChatBackButton'), rowOf('Bob'), 'the chat list', step);

  await tapUntilShown(page, rowOf('Bob'), sel('Composer'), 'the chat with Bob', step);

  // A file from the page's chooser goes out as a document.
  const chooser = await chooseFiles(page, () => openMore(page, '文件', step), step);
  await chooser.setFiles([{ name: '需求草稿.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n% draft\n') }]);
  await page.waitForSelector(inChat(sel('Bubble-document') + ':has-text("需求草稿.pdf")'), { timeout: step });

  // Bob's greeting, kept among the favourites from its menu, is forwarded back into the chat
  // from the favourites sheet.
  const greeting = inChat(sel('Bubble-text') + ':has-text("嗨，Alice。")');
  await page.click(greeting + ' [data-ctx]', { button: 'right', timeout: step });
  await page.click('.ctx-menu.open button:has-text("收藏")', { timeout: step });
  await openMore(page, '收藏', step);
  const favourite = sel('ChatLocalFlow-favorites') + ' [data-testid^="Favorite-"]:has-text("嗨，Alice。")';
  await page.waitForSelector(favourite, { timeout: step });
  await checkPage(page, 'the favorites sheet', { screenshots: outDir });
  await page.click(favourite);
  await page.waitForSelector(sel('ChatLocalFlow-favorites'), { state: 'detached', timeout: step });
  await until(async () => (await page.locator(greeting).count()) === 2, 'the forwarded greeting in the chat', step);

  // The contact-card sheet: looked at, then closed by its bar's "关闭".
  const cardSheet = sel('ChatLocalFlow-contact');
  await openMore(page, '名片', step);
  await page.waitForSelector(cardSheet, { timeout: step });
  await checkPage(page, 'the contact sheet', { screenshots: outDir });
  await page.locator(cardSheet + ' .navbar :is(button,[role="button"]):has-text("关闭")').click({ timeout: step });
  await page.waitForSelector(cardSheet, { state: 'detached', timeout: step });

  // Calls: connected, looked at, hung up; the chat keeps the record, a voice call's reading as
  // one and a video call's drawn as a video.
  const records = { voiceCall: inChat(sel('Bubble-voice') + ':has-text("语音通话 00:00")'), videoCall: inChat(sel('Bubble-video')) };
  for (const [title, raw, stage] of [['语音通话', 'voiceCall', 'VoiceCallStage'], ['视频通话', 'videoCall', 'VideoCallStage']]) {
    const sheet = sel('ChatLocalFlow-' + raw);
    await openMore(page, title, step);
    await page.waitForSelector(sheet + ' ' + sel('CallExperience'), { timeout: step });
    await page.click(sel('CallConnect'), { timeout: step });
    await page.waitForSelector(sel(stage), { timeout: step });
    await checkPage(page, 'the ' + raw + ' sheet', { screenshots: outDir });
    await page.click(sel('CallHangUp'), { timeout: step });
    await page.waitForSelector(sheet, { state: 'detached', timeout: step });
    await page.waitForSelector(records[raw], { timeout: step });
  }

  // The Me tab's favourites hold the greeting too.
  await page.click(sel('ChatBackButton'), { timeout: step });
  await tapUntilShown(page, 'button.tab:has-text("我的")', sel('MeRow-favorites'), 'the Me list', step);
  await openFromList(page, sel('MeRow-favorites'), sel('FavoritesCenterScreen'), 'the favourites', step);
  await page.waitForSelector(sel('FavoritesCenterScreen') + ' [data-testid^="Favorite-"]:has-text("嗨，Alice。")', { timeout: step });
  await checkPage(page, 'the favorites of the Me tab', { screenshots: outDir });
  await tapUntilShown(page, 'button.tab:has-text("消息")', rowOf('Bob'), 'the chat list', step);
  await tapUntilShown(page, rowOf('Bob'), sel('Composer'), 'the chat with Bob', step);

  // A sticker made with AI, from the custom tab's "添加".
  await page.click(sel('Composer') + ' ' + label('表情'));
  await page.click(sel('StickerPanelTab.custom'), { timeout: step });
  await page.click(sel('AddSticker'), { timeout: step });
  await page.getByRole('button', { name: 'AI 二次创建' }).click({ timeout: step });
  await page.waitForSelector(sel('AIStickerComposer') + ' ' + sel('AIPromptEditor'), { timeout: step });
  await checkPage(page, 'the AI sticker composer', { screenshots: outDir });
  // Its two material cards share the width of the panel and hold their words in the middle.
  await atEachSize(page, async (size) => {
    const cards = await page.$$eval([sel('AISourceCard'), sel('AITargetCard')].join(','), (els) => els.map((card) => {
      const r = card.getBoundingClientRect(), words = card.querySelector('.t').getBoundingClientRect();
      const symbol = card.querySelector('.sym').getBoundingClientRect();
      const panel = card.closest('[data-testid="AIStickerComposer"]').getBoundingClientRect();
      return { width: r.width, panel: panel.width, above: symbol.top - r.top, below: r.bottom - words.bottom,
               left: words.left - r.left, right: r.right - words.right };
    }));
    const ok = cards.length === 2 && cards.every((c) => c.width > 0.35 * c.panel && Math.abs(c.left - c.right) <= 2) &&
      Math.abs(cards[0].width - cards[1].width) <= 1 && cards.every((c) => Math.abs(c.above - c.below) <= 3);
    if (!ok) fail('the material cards at ' + size + ': ' + JSON.stringify(cards));
  });
}, { timeout: step }));
