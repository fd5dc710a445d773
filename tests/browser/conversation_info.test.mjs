// Two people on the development server, each in their own zunora, in Debian's Chromium: A starts
// a chat with B and sends a text; B answers; A opens the chat's settings, its privacy page and the
// report page (which says nothing was sent), each looked at against the tree; A forwards B's
// answer back into the chat from the forward sheet, and B's page shows it a second time.
// Screenshots go to the given folder.
// Usage: node conversation_info.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, launchChromium, runTest, sel, startDevServer, startZunora, until, usingBrowser, watchPageErrors,
} from './lib/harness.mjs';

const [appPath, serverPath, outDir] = args('conversation_info.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

const startSeeded = (serverURL, role) => startZunora(appPath, serverURL, { argv: ['-UITestSkipAuth'], role });
const rowOf = (name) => '[data-testid^="ConversationRow-"]:has-text("' + name + '")';
const bubble = (text) => sel('ChatMessageList') + ' [data-testid="Bubble-text"]:has-text("' + text + '")';

async function type(page, text) {
  const field = page.locator(sel('Composer') + ' textarea, ' + sel('Composer') + ' input[type="text"]').first();
  await field.fill(text);
  await page.click(sel('Composer') + ' [aria-label="发送"]');
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  const appA = await startSeeded(dev.url, 'A');
  const appB = await startSeeded(dev.url, 'B');

  const { browser, page: a } = await launchChromium();
  const pageErrors = [];
  const pages = [];
  const watch = (page, who) => {
    pages.push([who, page]);
    watchPageErrors(page, pageErrors, who);
  };
  const explain = async () => {
    console.error('--- A said:\n' + appA.app.tail(60));
    console.error('--- B said:\n' + appB.app.tail(30));
    for (const [who, page] of pages) await page.screenshot({ path: path.join(outDir, 'conversation_info_failed_' + who + '.png') }).catch(() => {});
  };
  await usingBrowser(browser, async () => {
    watch(a, 'A');
    await a.goto(appA.url);
    const b = await browser.newPage();
    watch(b, 'B');
    await b.goto(appB.url);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });

    await a.bringToFront();
    await a.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });
    await a.click(sel('ConversationEmptyAction-direct'), { timeout: 20000 });
    await a.waitForSelector(sel('NewChatSheet-direct'));
    await a.click(sel('NewChatSheet-direct') + ' [data-testid^="NewChatContact-"]:has-text("zuno_test_B")', { timeout: 20000 });
    await a.waitForSelector(sel('NewChatSheet-direct'), { state: 'detached', timeout: 15000 });
    await a.click(rowOf('zuno_test_B'), { timeout: 15000 });
    await a.waitForSelector(sel('ChatScreen'));
    await type(a, '开始聊天');
    await a.waitForSelector(bubble('开始聊天') + ':has-text("已发送")', { timeout: 15000 });

    // B answers.
    const answer = '这张单子转给大家';
    await b.bringToFront();
    await b.click(rowOf('zuno_test_A'), { timeout: 20000 });
    await b.waitForSelector(bubble('开始聊天'), { timeout: 20000 });
    await type(b, answer);
    await b.waitForSelector(bubble(answer) + ':has-text("已发送")', { timeout: 15000 });

    // A's settings of the chat, its privacy page and the report page.
    await a.bringToFront();
    await a.waitForSelector(bubble(answer), { timeout: 20000 });
    await a.click(sel('DirectChatInfoButton'));
    await a.waitForSelector(sel('DirectChatInfoScreen'), { timeout: 15000 });
    await checkPage(a, 'the chat settings', { screenshots: outDir });
    await a.click(sel('DirectChatInfoPrivacy'));
    await a.waitForSelector(sel('ChatPrivacyScreen'), { timeout: 15000 });
    await checkPage(a, 'the privacy page');
    await a.click(sel('ChatPrivacyReport'));
    await a.waitForSelector(sel('ReportConversationScreen'), { timeout: 15000 });
    await a.click(sel('ReportSubmit'));
    await a.waitForSelector(sel('ReportNotSent') + ':has-text("当前版本无法发送投诉，投诉未提交")', { timeout: 10000 });
    if ((await a.textContent(sel('ReportConversationScreen'))).includes('已提交')) fail('the report page claims a submission');
    await checkPage(a, 'the report page', { screenshots: outDir });
    // Back to the first page of the flow, whose toolbar holds "关闭".
    await until(async () => {
      if (await a.isVisible(sel('ChatInfoClose'))) return true;
      if (await a.isVisible('button.back >> visible=true')) await a.click('button.back >> visible=true').catch(() => {});
      return false;
    }, 'the first page of the flow', 20000);
    await a.click(sel('ChatInfoClose'), { timeout: 10000 });
    await a.waitForSelector(sel('ConversationInfoSheet'), { state: 'detached', timeout: 10000 });

    // A forwards B's answer back into the chat from the sheet.
    // The sheet may still be leaving when the first right click comes.
    let menu = false;
    for (let i = 0; i < 3 && !menu; ++i) {
      await a.click(bubble(answer), { button: 'right' });
      menu = await a.waitForSelector('.ctx-menu.open', { timeout: 5000 }).then(() => true, () => false);
    }
    if (!menu) fail('the bubble\'s menu did not open');
    await a.click('.ctx-menu.open button:has-text("转发")');
    await a.waitForSelector(sel('ForwardSheet'), { timeout: 10000 });
    await a.click(sel('ForwardTarget-' + (await a.getAttribute(sel('ForwardSheet') + ' [data-testid^="ForwardTarget-"]', 'data-testid')).slice('ForwardTarget-'.length)));
    await checkPage(a, 'the forward sheet', { screenshots: outDir });
    await a.click(sel('ForwardSend'));
    await a.waitForSelector(sel('ForwardSheet'), { state: 'detached', timeout: 10000 });

    await b.bringToFront();
    await until(async () => (await b.$$(bubble(answer))).length === 2, 'the forward on B\'s page', 30000);
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
