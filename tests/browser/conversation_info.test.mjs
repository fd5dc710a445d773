// Four people on the development server, each in their own zunora, in Debian's Chromium: A starts
// a chat with B and sends a text; B answers with a text and a photo; A opens the chat's settings,
// its privacy page and the report page (which says nothing was sent), each looked at against the
// tree, and finds B's answer from the settings' search. A makes a group with B and D, invites C
// from the group's information (C's list gains the group), opens a member's detail, publishes an
// announcement and looks at the group's management, permission and owner-transfer pages. A
// forwards B's answer back into the chat, then B's photo to the group and to the chat with C: B's
// and C's pages draw it as a picture, once, and the group's information lists it among the group's
// pictures. The group is listed once in A's list and in the forward sheet.
// Screenshots go to the given folder.
// Usage: node conversation_info.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, chooseFiles, enabled, fail, launchChromium, runTest, screenshot, sel, startDevServer, startZunora,
  until, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import { inChat, openMore, pickDirectContact, rowOf, typeAndSend } from './lib/chat.mjs';
import { png } from './lib/png.mjs';

const [appPath, serverPath, outDir] = args('conversation_info.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

const startSeeded = (serverURL, role) => startZunora(appPath, serverURL, { argv: ['-UITestSkipAuth'], role });
const bubble = (text) => inChat('[data-testid="Bubble-text"]:has-text("' + text + '")');
// The bubble itself, which holds the message's menu: its row is as wide as the list, and a click
// at the row's middle lands beside a short received bubble.
const menuOf = (row) => row + ' [data-ctx]';
const groupName = '出差小组 trip';
// An upper bound on a step of the page, wide enough for a loaded machine and a sanitizer build.
const step = 60000;

// One photo from a file through the chat's photo picker, sent from the tray.
async function sendPhoto(page, colour) {
  const chooser = await chooseFiles(page, () => openMore(page, '相册', step), step);
  chooser.setFiles([{ name: 'colour.png', mimeType: 'image/png', buffer: png(64, 48, colour) }]);
  await page.waitForSelector(sel('PendingMediaTray') + ' [data-testid^="PendingMedia-"]', { timeout: step });
  await page.click(sel('PendingMediaSend'));
  await page.waitForSelector(inChat(sel('Bubble-photo') + ':has-text("已发送")'), { timeout: step });
}

// Whether the chat on show draws `count` photos, each fetched, opened and decoded.
async function photosDrawn(page, count) {
  return (await page.locator(inChat(sel('Bubble-photo') + ' img')).evaluateAll(
    (imgs) => imgs.filter((i) => i.complete && i.naturalWidth > 0).length)) >= count;
}

async function expectOnce(page, selector, what) {
  const n = await page.locator(selector).count();
  if (n !== 1) fail(what + ' shows ' + n + ' times, not once');
}

// A direct chat with `name` from the empty list's action or the "+" menu.
async function startDirect(page, name) {
  if (await page.isVisible(sel('ConversationEmptyAction-direct'))) {
    await page.click(sel('ConversationEmptyAction-direct'));
  } else {
    await page.click(sel('ConversationNewChatMenu') + ' > summary');
    await page.click('.menu-items [role="button"]:has-text("发起聊天")');
  }
  await pickDirectContact(page, name);
}

// Back through the information flow to its first page, then its "关闭".
async function closeInfo(page) {
  await until(async () => {
    if (await page.isVisible(sel('ChatInfoClose'))) return true;
    if (await page.isVisible('button.back >> visible=true')) await page.click('button.back >> visible=true').catch(() => {});
    return false;
  }, 'the first page of the flow', step);
  await page.click(sel('ChatInfoClose'), { timeout: step });
  await page.waitForSelector(sel('ConversationInfoSheet'), { state: 'detached', timeout: step });
}

// A back that cannot be clicked (something over it) is told apart from one the app did not act on.
async function backToList(page) {
  let refused = '';
  await until(async () => {
    if (await page.isVisible(sel('ConversationListScreen'))) return true;
    for (const back of [sel('ChatBackButton'), 'button.back'])
      if (await page.isVisible(back + ' >> visible=true'))
        await page.click(back + ' >> visible=true', { timeout: 5000 }).catch((e) => { refused = back + ': ' + e.message.split('\n')[0]; });
    return false;
  }, async () => 'the list of chats (the page has ' + (await page.locator(sel('ConversationListScreen')).count()) +
    ' lists, ' + (await page.locator(sel('ChatScreen')).count()) + ' chats, ' + (await page.locator('[data-layer]').count()) +
    ' layers' + (refused ? '; the last refused click: ' + refused : '') + ')', step);
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath);
  // C and D first: signing in seeds each as A's friend, so A's friends hold them by the time A
  // starts. D only makes the group's second member (a group takes two besides its maker).
  const appC = await startSeeded(dev.url, 'C');
  const appD = await startSeeded(dev.url, 'D');
  await appD.app.waitFor(/\[UITEST\] WSS wire OK/, { what: 'D signed in' });
  const { browser, page: c } = await launchChromium();
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'conversation_info');
  const apps = [];
  const explain = async () => {
    for (const [who, app] of apps) console.error('--- ' + who + ' said:\n' + app.app.tail(40));
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    apps.push(['C', appC], ['D', appD]);
    await pages.show(c, 'C', appC.url);
    await c.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    const appA = await startSeeded(dev.url, 'A');
    const appB = await startSeeded(dev.url, 'B');
    apps.unshift(['A', appA], ['B', appB]);

    const a = await pages.open(browser, 'A', appA.url);
    const b = await pages.open(browser, 'B', appB.url);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: step });

    await a.bringToFront();
    await a.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    // A's group with B and D, made on the server from the empty list's "创建群聊".
    await a.click(sel('ConversationEmptyAction-group'), { timeout: step });
    await a.waitForSelector(sel('NewChatSheet-group'), { timeout: step });
    await a.fill(sel('NewChatTitleField'), groupName);
    for (const member of ['zuno_test_B', 'zuno_test_D'])
      await a.click(sel('NewChatSheet-group') + ' [data-testid^="NewChatContact-"]:has-text("' + member + '")', { timeout: step });
    await a.click(enabled(sel('NewChatConfirm')));
    await a.waitForSelector(sel('NewChatSheet-group'), { state: 'detached', timeout: step });
    await a.waitForSelector(rowOf(groupName), { timeout: step });
    await startDirect(a, 'zuno_test_B');
    await expectOnce(a, rowOf(groupName), 'the new group in A\'s list');
    await a.click(rowOf('zuno_test_B'), { timeout: step });
    await a.waitForSelector(sel('ChatScreen'));
    await typeAndSend(a, '开始聊天');
    await a.waitForSelector(bubble('开始聊天') + ':has-text("已发送")', { timeout: step });

    // B answers with a text and a photo.
    const answer = '这张单子转给大家';
    await b.bringToFront();
    await b.click(rowOf('zuno_test_A'), { timeout: step });
    await b.waitForSelector(bubble('开始聊天'), { timeout: step });
    await typeAndSend(b, answer);
    await b.waitForSelector(bubble(answer) + ':has-text("已发送")', { timeout: step });
    await sendPhoto(b, [30, 160, 90]);

    // A's settings of the chat, its privacy page and the report page.
    await a.bringToFront();
    await a.waitForSelector(bubble(answer), { timeout: step });
    await until(() => photosDrawn(a, 1), 'B\'s photo on A\'s page', step);
    await a.click(sel('DirectChatInfoButton'));
    await a.waitForSelector(sel('DirectChatInfoScreen'), { timeout: step });
    await checkPage(a, 'the chat settings', { screenshots: outDir });
    // The three quick actions share the width evenly, the link among them as much as the buttons.
    const centres = await a.$$eval(['DirectChatInfoAudio', 'DirectChatInfoVideo', 'DirectChatInfoSearch'].map(sel).join(','),
      (els) => els.map((e) => { const r = e.getBoundingClientRect(); return r.left + r.width / 2; }));
    if (centres.length !== 3 || !(centres[1] - centres[0] > 50) || Math.abs((centres[1] - centres[0]) - (centres[2] - centres[1])) > 2)
      fail('the quick actions are not spread evenly: centres at ' + centres.join(', '));
    // Looking for a word of B's answer in the chat finds that message alone.
    await a.click(sel('DirectChatInfoSearch'));
    await a.fill(sel('ChatSearchField'), '单子', { timeout: step });
    await until(async () => {
      const found = await a.locator(sel('ChatSearchScreen') + ' [data-testid^="ChatSearchResult-"]').allTextContents();
      return found.length === 1 && found[0].includes(answer) && found[0].includes('对方发送');
    }, 'B\'s answer alone among the results', step);
    await checkPage(a, 'search in the chat', { screenshots: outDir });
    await a.click('button.back >> visible=true');
    await a.click(sel('DirectChatInfoPrivacy'));
    await a.waitForSelector(sel('ChatPrivacyScreen'), { timeout: step });
    await checkPage(a, 'the privacy page');
    await a.click(sel('ChatPrivacyReport'));
    await a.waitForSelector(sel('ReportConversationScreen'), { timeout: step });
    // The reason row reads "原因" beside its drop-down; another reason chosen stays chosen.
    const reason = sel('ReportReason');
    // The title at the row's leading edge, the drop-down at its trailing edge.
    const row = await a.$eval(reason, (r) => {
      const box = r.getBoundingClientRect(), title = r.querySelector('.tgl'), select = r.querySelector('select');
      return { title: title?.textContent, options: [...r.querySelectorAll('option')].map((o) => o.value),
        edges: [Math.round(title.getBoundingClientRect().left - box.left), Math.round(box.right - select.getBoundingClientRect().right)] };
    });
    if (row.title !== '原因' || row.options.length < 2 || row.edges.some((e) => e > 20)) fail('the reason row: ' + JSON.stringify(row));
    const other = row.options[row.options.length - 1];
    await a.selectOption(reason + ' select', other);
    await until(async () => (await a.$eval(reason + ' option[selected]', (o) => o.value).catch(() => '')) === other, 'the host to take the reason', step);
    await a.click(sel('ReportSubmit'));
    await a.waitForSelector(sel('ReportNotSent') + ':has-text("当前版本无法发送投诉，投诉未提交")', { timeout: step });
    if ((await a.textContent(sel('ReportConversationScreen'))).includes('已提交')) fail('the report page claims a submission');
    await checkPage(a, 'the report page', { screenshots: outDir });
    await closeInfo(a);

    // A forwards B's answer back into the chat from the sheet: a right click on the bubble opens its menu.
    await a.click(menuOf(bubble(answer)), { button: 'right' });
    await a.waitForSelector('.ctx-menu.open', { timeout: step });
    await a.click('.ctx-menu.open button:has-text("转发")');
    await a.waitForSelector(sel('ForwardSheet'), { timeout: step });
    if (!(await a.isDisabled(sel('ForwardSend')))) fail('the forward sheet sends with no chat chosen');
    await a.click(sel('ForwardSheet') + ' [data-testid^="ForwardTarget-"]:has-text("zuno_test_B")');
    await checkPage(a, 'the forward sheet', { screenshots: outDir });
    await a.click(sel('ForwardSend'));
    await a.waitForSelector(sel('ForwardSheet'), { state: 'detached', timeout: step });
    await b.bringToFront();
    await until(async () => (await b.$$(bubble(answer))).length === 2, 'the forward on B\'s page', step);

    // A's chat with C.
    await backToList(a);
    await startDirect(a, 'zuno_test_C');

    // The group's information: C ticked and invited; C's list gains the group.
    await a.click(rowOf(groupName), { timeout: step });
    await a.waitForSelector(sel('ChatScreen'));
    await a.click(sel('GroupInfoButton'));
    await a.waitForSelector(sel('GroupInfoScreen'), { timeout: step });
    const invite = sel('GroupInfoInvite');
    if (!(await a.isDisabled(invite))) fail('"邀请选中成员" is enabled with nobody ticked');
    const candidate = sel('GroupInfoScreen') + ' [data-testid^="GroupInfoCandidate-"]:has-text("zuno_test_C")';
    await a.click(candidate, { timeout: step });
    await checkPage(a, 'the group information', { screenshots: outDir });
    // A switch's label stands at its row's start and the switch at its end.
    const toggle = await a.$eval(sel('GroupInfoAllowInvite'), (row) => {
      const r = row.getBoundingClientRect();
      return { left: row.querySelector('.tgl').getBoundingClientRect().left - r.left,
               right: r.right - row.querySelector('input').getBoundingClientRect().right, width: r.width };
    });
    if (!(toggle.width > 300) || toggle.left > 24 || toggle.right > 24) fail('the switch row is not laid out end to end: ' + JSON.stringify(toggle));
    await a.click(enabled(invite));
    await a.waitForSelector(sel('GroupInfoScreen') + ' [data-testid^="GroupInfoMember-"]:has-text("zuno_test_C")', { timeout: step });
    await c.bringToFront();
    await c.waitForSelector(rowOf(groupName), { timeout: step });

    // A member's detail, from the members page.
    await a.bringToFront();
    await a.click(sel('GroupInfoMembersLink'));
    await a.waitForSelector(sel('GroupMembersScreen'), { timeout: step });
    await a.click(sel('GroupMembersScreen') + ' [data-testid^="GroupMember-"]:has-text("zuno_test_B")');
    await a.waitForSelector(sel('GroupMemberDetailScreen') + ':has-text("zuno_test_B")', { timeout: step });
    await checkPage(a, 'a member\'s detail', { screenshots: outDir });
    await a.click('button.back >> visible=true');
    await a.click('button.back >> visible=true');

    // The announcement A publishes is the group's current one.
    const notice = '周六早上八点集合';
    await a.click(sel('GroupInfoAnnouncementLink'));
    await a.fill(sel('GroupAnnouncementEditor'), notice, { timeout: step });
    await a.click(enabled(sel('GroupAnnouncementPublish')));
    await a.waitForSelector(sel('GroupAnnouncementCurrent') + ':has-text("' + notice + '")', { timeout: step });
    await checkPage(a, 'the group announcement', { screenshots: outDir });
    await a.click('button.back >> visible=true');

    // The group's management, its permissions and the owner's transfer, as its owner sees them.
    await a.click(sel('GroupInfoManagementLink'));
    await a.waitForSelector(sel('GroupManagementScreen'), { timeout: step });
    await checkPage(a, 'the group management', { screenshots: outDir });
    await a.click(sel('GroupManagementPermissions'));
    await a.waitForSelector(sel('GroupPermissionsScreen'), { timeout: step });
    await checkPage(a, 'the group permissions', { screenshots: outDir });
    await a.click('button.back >> visible=true');
    await a.click(sel('GroupManagementTransfer'));
    await a.waitForSelector(sel('GroupTransferOwnerScreen') + ' [data-testid^="GroupTransferCandidate-"]', { timeout: step });
    await checkPage(a, 'the owner transfer', { screenshots: outDir });
    await closeInfo(a);

    // B's photo forwarded to the group and to the chat with C.
    await backToList(a);
    await expectOnce(a, rowOf(groupName), 'the group in A\'s list');
    await a.click(rowOf('zuno_test_B'), { timeout: step });
    await a.waitForSelector(sel('ChatScreen'));
    await until(() => photosDrawn(a, 1), 'B\'s photo on A\'s page again', step);
    await a.click(menuOf(inChat(sel('Bubble-photo'))), { button: 'right' });
    await a.waitForSelector('.ctx-menu.open', { timeout: step });
    await a.click('.ctx-menu.open button:has-text("转发")');
    await a.waitForSelector(sel('ForwardSheet'), { timeout: step });
    await expectOnce(a, sel('ForwardSheet') + ' [data-testid^="ForwardTarget-"]:has-text("' + groupName + '")', 'the group in the forward sheet');
    for (const target of [groupName, 'zuno_test_C'])
      await a.click(sel('ForwardSheet') + ' [data-testid^="ForwardTarget-"]:has-text("' + target + '")');
    await a.click(enabled(sel('ForwardSend')));
    await a.waitForSelector(sel('ForwardSheet'), { state: 'detached', timeout: step });
    // A's copy in the group is sent on the server's answer, and there is one of it.
    await backToList(a);
    await a.click(rowOf(groupName), { timeout: step });
    await a.waitForSelector(inChat(sel('Bubble-photo') + ':has-text("已发送")'), { timeout: step });
    await expectOnce(a, inChat(sel('Bubble-photo')), 'the forwarded photo in A\'s group');
    // The group's information lists the photo among its pictures.
    await a.click(sel('GroupInfoButton'));
    await a.click(sel('GroupInfoMedia'), { timeout: step });
    await until(async () => (await a.locator(sel('ConversationResourceScreen-图片和视频') + ' .h').count()) === 1,
      'the photo among the group\'s pictures', step);
    await checkPage(a, 'the group\'s pictures', { screenshots: outDir });
    await closeInfo(a);

    for (const [who, page, chat] of [['B', b, groupName], ['C', c, 'zuno_test_A']]) {
      await page.bringToFront();
      await backToList(page);
      await expectOnce(page, rowOf(chat), 'the chat in ' + who + '\'s list');
      await page.click(rowOf(chat), { timeout: step });
      await page.waitForSelector(sel('ChatScreen'));
      // A, B, D and the invited C: the header counts as the server does.
      if (chat === groupName) await page.waitForSelector(sel('ChatSubtitle') + ':has-text("4 人")', { timeout: step });
      await until(() => photosDrawn(page, 1), 'the forwarded photo drawn on ' + who + '\'s page', step);
      await expectOnce(page, inChat(sel('Bubble-photo')), 'the forwarded photo on ' + who + '\'s page');
    }
    await screenshot(b, path.join(outDir, 'conversation_info_forwarded_photo.png'));
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
