// The app as a person meets it in a desktop browser, with a look at the page against the tree on
// every screen: Alice signs in on a fresh device, typing her e-mail and the code at 10 ms a key
// into the field and the digit boxes, unlocks, and goes through the tabs; from the "+" menu she
// makes a group with Bob and Carol in the new-chat sheet and writes in it at 10 ms a key; she
// searches. Every screen is looked at at each of the harness's sizes, the main ones also at 1366x650
// and 1920x1080, and kept as screenshots at 1280x720.
// Usage: node page.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import {
  args, atEachSize, centredIn, checkPage, checkSizes, enabled, fail, glyphsAndBox, launchChromium, runTest, sel, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';
import { enterFromIntro, seededPassphrase, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('page.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
const email = 'alice@zunora.test';
const step = 30000;
// A person typing fast: the host's redraws must never take a key back.
const keyDelay = 10;
const allSizes = [...checkSizes, [1366, 650], [1920, 1080]];

const look = (page, what, sizes) => checkPage(page, what, { screenshots: outDir, sizes });

async function click(page, selector) {
  await page.waitForSelector(selector, { timeout: step });
  await page.click(selector);
}

// Types into the focused field key by key and checks the field kept every one.
async function typeKeys(page, field, text) {
  await page.keyboard.type(text, { delay: keyDelay });
  await until(async () => (await page.inputValue(field)) === text,
    async () => 'the field to hold "' + text + '" (it holds "' + (await page.inputValue(field)) + '")', 5000);
}

runTest(async () => {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const { url } = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    await page.goto(url);
    await page.waitForSelector(sel('OnboardingFlow'), { timeout: step });
    await look(page, 'intro', allSizes);
    await enterFromIntro(page, { timeout: step });
    await click(page, sel('EmailLoginButton'));
    await look(page, 'sign-in');
    await click(page, '[role="radiogroup"][aria-label="登录方式"] [role="radio"][data-v="邮箱验证码"]');
    const emailField = 'input[placeholder="邮箱"]';
    await click(page, emailField);
    await typeKeys(page, emailField, email);
    await look(page, 'e-mail code');
    const sentFrom = server.text.length;
    await click(page, sel('发送验证码'));
    const code = (await server.waitFor(/e-mail code for alice@zunora\.test: (\d{6})/, { what: 'the code', from: sentFrom }))[1];

    // The code boxes: the first digit after the tap counts, and a second tap takes the keyboard back.
    const boxes = '[aria-label="验证码"][data-a="tap"]';
    const codeField = sel('OTPDigitCodeField');
    await click(page, boxes);
    await typeKeys(page, codeField, code.slice(0, 3));
    await page.click('text=验证码', { position: { x: 2, y: 2 } });
    await page.click(boxes);
    // The tap gives the hidden field the keyboard back, after the digits typed before (the
    // host's redraws of those may reach the page only after the tap elsewhere).
    await until(async () => page.$eval(codeField, (e) => e === document.activeElement || e.contains(document.activeElement)),
      'the code boxes to take the keyboard back', 5000);
    await page.keyboard.type(code.slice(3), { delay: keyDelay });
    await until(async () => (await page.inputValue(codeField)) === code,
      async () => 'all six digits of ' + code + ' in the boxes (the field holds "' + (await page.inputValue(codeField)) + '")', 5000);
    await look(page, 'code boxes');
    await click(page, sel('验证'));
    await page.waitForSelector(sel('UnlockIdentityScreen'), { timeout: step });
    await look(page, 'unlock', allSizes);
    await unlockIdentity(page, await seededPassphrase(server));

    await page.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await look(page, 'conversation list', allSizes);
    for (const tab of ['短视频', '朋友圈', '联系人', '我的']) {
      await click(page, 'button.tab:has-text("' + tab + '")');
      await page.waitForTimeout(300);
      await look(page, 'tab ' + tab, allSizes);
    }
    await click(page, 'button.tab:has-text("消息")');

    // The "+" menu names its items; the group sheet has its create button.
    await click(page, sel('ConversationNewChatMenu') + ' > summary');
    await click(page, '.menu-items [role="button"]:has-text("发起多人聊天")');
    await page.waitForSelector(sel('NewChatSheet-discussion'), { timeout: step });
    await page.waitForSelector(sel('NewChatSheet-discussion') + ' [data-testid^="NewChatContact-"]', { timeout: step });
    await look(page, 'new group sheet');
    const titleField = sel('NewChatTitleField');
    await page.fill(titleField, '');
    const groupName = '周五聚餐 Friday dinner';
    await typeKeys(page, titleField, groupName);
    for (const name of ['Bob', 'Carol']) await click(page, '[data-testid^="NewChatContact-"]:has-text("' + name + '")');
    await click(page, enabled(sel('NewChatConfirm')));
    await page.waitForSelector(sel('NewChatSheet-discussion'), { state: 'detached', timeout: step });
    await click(page, '[data-testid^="ConversationRow-"]:has-text("' + groupName + '")');
    await page.waitForSelector(sel('ChatScreen'), { timeout: step });
    await look(page, 'group chat', allSizes);
    // The note that the group was made is framed to all the width its row gives it (half, beside
    // the row's spacer, as the device divides it) and stands in the middle of that frame.
    await atEachSize(page, async (size) => {
      const noteText = sel('ChatMessageList') + ' .t:text-is("你创建了群聊")';
      const note = await glyphsAndBox(page, noteText);
      const row = await page.$eval(noteText, (el) => {
        const r = el.closest('.h');
        return { width: r.getBoundingClientRect().width, gap: parseFloat(getComputedStyle(r).columnGap) || 0 };
      });
      const width = note.box.right - note.box.left;
      if (width < (row.width - row.gap) / 2 - 1 || !centredIn(note))
        fail(size + ': the group note ' + JSON.stringify(note) + ' does not stand in the middle of its half of a ' + row.width + ' px row');
    }, allSizes);

    // The composer keeps every key.
    const composer = sel('Composer') + ' textarea, ' + sel('Composer') + ' input[type="text"]';
    await click(page, composer);
    const text = '大家好 hello group, typed fast!';
    await typeKeys(page, composer, text);
    await click(page, sel('Composer') + ' [aria-label="发送"]');
    await page.waitForSelector(sel('ChatMessageList') + ' :text("' + text + '")', { timeout: step });
    await look(page, 'group chat with a message');
  });
});
