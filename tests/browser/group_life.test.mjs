// The life of a group between two seeded people on the development server, each in their own
// zunora, in Debian's Chromium. Alice makes a group with Bob and Carol from the "+" menu, names it
// and writes in it; Bob's list gains the group, he reads her text and answers, and she reads the
// answer below her notice of the group's making, her list previewing it. Alice looks at the
// group's information and members at every window size, searches the members, makes Bob an
// administrator from his card, takes a nickname of her own in the group, mutes and unmutes it,
// and looks at its invitation link and code; Bob's information counts the group as his header
// does. Alice removes Carol, which no server call carries: her chat says it
// happened on her phone only, and Bob, who did not make the group, still sees Carol among its
// members as the server does. Alice dissolves the group: both are brought back to their lists,
// which have lost it, and her system chat says she dissolved it. In the seeded group, which Alice
// made, Bob sees every member; he leaves it: the information page says so under its buttons, his
// chat of it takes no more messages, its row stays in his list marked as left, and Alice's side
// counts one fewer. Alice, its owner, leaves it too: the server hands it on, and her row of it
// stays marked as left. Bob's app, started again on its own data, still lists the group he left.
// Usage: node group_life.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import {
  args, atEachSize, checkPage, enabled, fail, launchChromium, openFromList, runTest, sel, startDevServer,
  startZunora, until, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import { inChat, rowOf, textBubble, typeAndSend } from './lib/chat.mjs';
import { seededPassphrase, signInAndUnlock } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('group_life.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

// Upper bounds on a step of the page and on a key derivation, wide enough for a loaded machine
// and a sanitizer build.
const step = 60000;
const derivation = 180000;
const groupName = '周末露营 camping';

const systemLine = (text) => inChat(':text("' + text + '")');
const back = 'button.back >> visible=true';
// The direct chat with Bob, whose name the group's rows may quote.
const bobRow = '[data-testid^="ConversationRow-"]:has(:text-is("Bob"))';

// The seeded person's id, as the development server lists its people.
async function seededID(server, nickname) {
  return (await server.waitFor(new RegExp('@zunora\\.test\\s+' + nickname + ' \\(id (\\d+)\\)'), { what: nickname + '\'s id' }))[1];
}

// The text of what `selector` matches, or '' where nothing does.
const textOf = (page, selector) => page.textContent(selector, { timeout: 1000 }).catch(() => '');

async function expectText(page, selector, expected, what) {
  if (await page.isVisible(sel('GroupInfoScreen'))) await scrollToShow(page, 'GroupInfoScreen', selector);
  await until(async () => (await textOf(page, selector)).includes(expected),
    async () => what + ' to read "' + expected + '" (it reads "' + await textOf(page, selector) + '")', step);
}

// The member rows a page of the group shows, by the identifiers' prefix.
const memberIDs = (page, prefix) => page.locator('[data-testid^="' + prefix + '"]').evaluateAll(
  (els, p) => els.map((e) => e.getAttribute('data-testid').slice(p.length)).filter((id) => /^\d+$/.test(id)), prefix);

async function expectMembers(page, prefix, ids, what) {
  const want = [...ids].sort().join(',');
  let got = '';
  await until(async () => (got = (await memberIDs(page, prefix)).sort().join(',')) === want,
    () => what + ': members ' + want + ' (the page lists ' + got + ')', step);
}

// Back through the information flow to its first page, then its "关闭".
async function closeInfo(page) {
  await until(async () => {
    if (await page.isVisible(sel('ChatInfoClose'))) return true;
    if (await page.isVisible(back)) await page.click(back).catch(() => {});
    return false;
  }, 'the first page of the information flow', step);
  await page.click(sel('ChatInfoClose'), { timeout: step });
  await page.waitForSelector(sel('ConversationInfoSheet'), { state: 'detached', timeout: step });
}

async function backToList(page) {
  await until(async () => {
    if (await page.isVisible(sel('ConversationListScreen'))) return true;
    for (const b of [sel('ChatBackButton'), 'button.back'])
      if (await page.isVisible(b + ' >> visible=true')) await page.click(b + ' >> visible=true', { timeout: 5000 }).catch(() => {});
    return false;
  }, 'the list of chats', step);
}

async function openGroupInfo(page) {
  await page.click(sel('GroupInfoButton'), { timeout: step });
  await page.waitForSelector(sel('GroupInfoScreen'), { timeout: step });
}

// Types `query` into a member search field and expects exactly `ids` listed.
async function searchMembers(page, field, prefix, query, ids, what) {
  await page.fill(sel(field), query);
  await expectMembers(page, prefix, ids, what + ' searched for "' + query + '"');
}

// Scrolls the page under the pointer (the list of `screen`) down with the wheel, as a person
// would, until `selector` shows: a long list draws only the rows near what is in view.
async function scrollToShow(page, screen, selector) {
  let dy = -600;  // to the top first, then down
  let lastTop = null;
  await until(async () => {
    if (await page.isVisible(selector)) return true;
    // Not there this moment (replaced by a redraw, or still coming back): asked again.
    const box = await page.locator(sel(screen)).boundingBox({ timeout: 1000 }).catch(() => null);
    if (!box) return false;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, dy);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const top = await page.locator(sel(screen)).evaluate((el) => {
      for (let a = el; a; a = a.parentElement) if (a.scrollHeight > a.clientHeight + 1 && getComputedStyle(a).overflowY !== 'visible') return a.scrollTop;
      return 0;
    }).catch(() => null);
    if (dy < 0 && top === lastTop) dy = 300;
    lastTop = top;
    return false;
  }, selector + ' scrolled into view', step);
  await page.locator(selector).scrollIntoViewIfNeeded();
}

// Taps the control `id` of the information page, scrolled to first.
async function tapInInfo(page, id) {
  await scrollToShow(page, 'GroupInfoScreen', sel(id));
  await page.click(sel(id), { timeout: step });
}

// A text of `screen` that fits the window: no wider than its row, nor its row wider than the window.
async function expectFits(page, screen, id, what) {
  await atEachSize(page, async (size) => {
    await scrollToShow(page, screen, sel(id));
    const fit = await page.$eval(sel(id), (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, width: el.scrollWidth, box: r.width, window: innerWidth, text: el.textContent };
    });
    if (fit.left < 0 || fit.right > fit.window + 0.5 || fit.width > fit.box + 1)
      fail(size + ': ' + what + ' does not fit the window: ' + JSON.stringify(fit));
  });
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const { server, url: serverURL } = await startDevServer(serverPath);
  const passphrase = await seededPassphrase(server);
  const [aliceID, bobID, carolID] = [await seededID(server, 'Alice'), await seededID(server, 'Bob'), await seededID(server, 'Carol')];
  const aRun = await startZunora(appPath, serverURL);
  const bRun = await startZunora(appPath, serverURL);
  const { browser, page: a } = await launchChromium();
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'group_life');
  const explain = async () => {
    console.error('--- Alice\'s app said:\n' + aRun.app.tail(60) + '\n--- Bob\'s app said:\n' + bRun.app.tail(60));
    for (const [who, page] of [['Alice', a], ['Bob', b]])
      if (page) console.error('--- ' + who + '\'s page:\n' + await page.textContent('body').catch(() => ''));
    await pages.screenshots();
  };
  let b;
  await usingBrowser(browser, async () => {
    pages.watch(a, 'A');
    b = await browser.newPage();
    pages.watch(b, 'B');
    await signInAndUnlock(a, aRun.url, server, 'alice@zunora.test', passphrase, { timeout: step, derivation });
    await signInAndUnlock(b, bRun.url, server, 'bob@zunora.test', passphrase, { timeout: step, derivation });

    // Alice makes the group from the "+" menu: nothing to make until it has a name and two others.
    await a.bringToFront();
    await a.waitForSelector(bobRow, { timeout: step });
    await a.click(sel('ConversationNewChatMenu') + ' > summary');
    await a.click('.menu-items [role="button"]:has-text("发起多人聊天")');
    const sheet = sel('NewChatSheet-discussion');
    await a.waitForSelector(sheet + ' ' + sel('NewChatContact-' + carolID), { timeout: step });
    if (!(await a.isDisabled(sel('NewChatConfirm')))) fail('the group can be made with no name and nobody chosen');
    await a.fill(sel('NewChatTitleField'), groupName);
    await a.click(sel('NewChatContact-' + bobID));
    if (!(await a.isDisabled(sel('NewChatConfirm')))) fail('the group can be made with one other person');
    await a.click(sel('NewChatContact-' + carolID));
    await a.click(enabled(sel('NewChatConfirm')), { timeout: step });
    await a.waitForSelector(sheet, { state: 'detached', timeout: step });
    await a.waitForSelector(rowOf(groupName) + ':has-text("3人")', { timeout: step });
    const groupID = (await a.getAttribute(rowOf(groupName), 'data-testid')).replace('ConversationRow-', '');
    await a.click(rowOf(groupName));
    await a.waitForSelector(sel('ChatScreen'), { timeout: step });
    await expectText(a, sel('ChatTitle'), groupName, 'Alice\'s chat title');
    await expectText(a, sel('ChatSubtitle'), '3 人 · 群聊', 'Alice\'s chat header');
    const hello = '周六早上出发，大家带好帐篷 ⛺';
    await typeAndSend(a, hello);
    await a.waitForSelector(textBubble(hello) + ':has-text("已发送")', { timeout: step });

    // Bob's list gains the group; he reads the text and answers; Alice reads the answer.
    await b.bringToFront();
    await b.waitForSelector(rowOf(groupName), { timeout: step });
    await b.click(rowOf(groupName));
    await b.waitForSelector(sel('ChatScreen'), { timeout: step });
    await expectText(b, sel('ChatTitle'), groupName, 'Bob\'s chat title');
    await expectText(b, sel('ChatSubtitle'), '3 人 · 群聊', 'Bob\'s chat header');
    await b.waitForSelector(textBubble(hello), { timeout: step });
    const answer = '收到，我带炉子 🔥';
    await typeAndSend(b, answer);
    await b.waitForSelector(textBubble(answer) + ':has-text("已发送")', { timeout: step });
    await a.bringToFront();
    await a.waitForSelector(textBubble(answer), { timeout: step });
    // Her notice of the group's making stands where she made it, before both texts, and her
    // list previews the newest text rather than the notice.
    const rows = await a.$$eval(inChat('[data-testid="Bubble-text"], [data-testid="Bubble-system"]'), (els) => els.map((e) => e.textContent));
    const place = (text) => rows.findIndex((t) => t.includes(text));
    if (place('你创建了群聊') !== 0 || place(hello) < 1 || place(answer) < place(hello))
      fail('the new group\'s rows do not stand in the order they came: ' + JSON.stringify(rows));
    await backToList(a);
    await a.waitForSelector(rowOf(groupName) + ':has-text("' + answer + '")', { timeout: step })
      .catch(async () => fail('the group\'s row does not preview the newest text: ' + await textOf(a, rowOf(groupName))));
    await a.click(rowOf(groupName));
    await a.waitForSelector(sel('ChatScreen'), { timeout: step });

    // The group's information: its header counts three, its owner is marked, everyone is listed.
    await openGroupInfo(a);
    await expectText(a, sel('GroupInfoSubtitle'), '群聊 · 3 位成员', 'the information\'s header');
    await expectMembers(a, 'GroupInfoMember-', [aliceID, bobID, carolID], 'the group information');
    await expectText(a, sel('GroupInfoBadge-' + aliceID), '群主', 'Alice\'s badge');
    if (await a.$(sel('GroupInfoBadge-' + bobID))) fail('Bob has a badge before he is made anything');
    if (await a.$(sel('GroupInfoRemove-' + aliceID))) fail('the owner can remove herself');
    await checkPage(a, 'the group information', { screenshots: outDir });
    // The search keeps the members whose name or handle holds the words, whatever their case.
    for (const [query, ids] of [['bob', [bobID]], ['  CAROL ', [carolID]], ['user_' + carolID, [carolID]], ['nobody', []], ['', [aliceID, bobID, carolID]]])
      await searchMembers(a, 'GroupInfoMemberSearch', 'GroupInfoMember-', query, ids, 'the group information');

    // The members page, searched, and Bob's card, where he is made an administrator.
    await tapInInfo(a, 'GroupInfoMembersLink');
    await a.waitForSelector(sel('GroupMembersScreen'), { timeout: step });
    await expectMembers(a, 'GroupMember-', [aliceID, bobID, carolID], 'the members page');
    await checkPage(a, 'the group members', { screenshots: outDir });
    for (const [query, ids] of [['Car', [carolID]], ['nobody', []], ['', [aliceID, bobID, carolID]]])
      await searchMembers(a, 'GroupMembersSearch', 'GroupMember-', query, ids, 'the members page');
    await a.click(sel('GroupMember-' + bobID));
    await a.waitForSelector(sel('GroupMemberDetailScreen') + ':has-text("Bob")', { timeout: step });
    await expectText(a, sel('GroupMemberRole'), '成员', 'Bob\'s role');
    await expectText(a, sel('GroupMemberAdmin'), '设为管理员', 'the administrator button');
    for (const id of ['GroupMemberMessage', 'GroupMemberRemove'])
      if (!(await a.isEnabled(sel(id)))) fail(id + ' is not offered on Bob\'s card');
    // Roles and removals are this phone's own: the card says so under them.
    await expectText(a, sel('GroupMemberDeviceOnlyNote'), '此更改只保存在本机', 'the note under Bob\'s card\'s actions');
    await checkPage(a, 'a member\'s card', { screenshots: outDir });
    await a.click(sel('GroupMemberAdmin'));
    await expectText(a, sel('GroupMemberRole'), '管理员', 'Bob\'s role once made an administrator');
    await expectText(a, sel('GroupMemberAdmin'), '取消管理员', 'the administrator button once Bob is one');
    await a.click(back);
    await expectText(a, sel('GroupMemberBadge-' + bobID), '管理员', 'Bob\'s badge on the members page');
    await a.click(back);
    await expectText(a, sel('GroupInfoBadge-' + bobID), '管理员', 'Bob\'s badge on the information page');

    // Alice's nickname in the group: saved, it stands for her in the group's member lists and
    // in the field when she comes back to it.
    const nickname = '营长 Alice';
    await tapInInfo(a, 'GroupInfoManagementLink');
    await a.waitForSelector(sel('GroupManagementScreen'), { timeout: step });
    if (!(await a.isDisabled(sel('GroupManagementSaveNickname')))) fail('an empty nickname can be saved');
    for (const id of ['GroupManagementNicknameNote', 'GroupManagementPermissionsNote'])
      await expectText(a, sel(id), '此更改只保存在本机', 'the management page\'s ' + id);
    await a.fill(sel('GroupManagementNickname'), nickname);
    await a.click(enabled(sel('GroupManagementSaveNickname')), { timeout: step });
    // The invitation's link and code name the group and fit the window.
    for (const id of ['GroupManagementInviteLink', 'GroupManagementQRPayload']) {
      await scrollToShow(a, 'GroupManagementScreen', sel(id));
      await expectText(a, sel(id), '/' + groupID, 'the management page\'s ' + id);
      await expectFits(a, 'GroupManagementScreen', id, id);
    }
    await checkPage(a, 'the group management', { screenshots: outDir });
    await a.click(back);
    await a.waitForSelector(sel('GroupInfoScreen'), { timeout: step });
    await expectText(a, sel('GroupInfoMember-' + aliceID), nickname, 'Alice\'s row on the information page');
    for (const id of ['GroupInfoInviteLink', 'GroupInfoQRPayload']) {
      await scrollToShow(a, 'GroupInfoScreen', sel(id));
      await expectText(a, sel(id), '/' + groupID, 'the information page\'s ' + id);
      await expectFits(a, 'GroupInfoScreen', id, id);
    }
    await tapInInfo(a, 'GroupInfoMembersLink');
    await a.waitForSelector(sel('GroupMembersScreen'), { timeout: step });
    await expectText(a, sel('GroupMember-' + aliceID), nickname, 'Alice\'s row on the members page');
    await a.click(back);
    await tapInInfo(a, 'GroupInfoManagementLink');
    await until(async () => (await a.inputValue(sel('GroupManagementNickname')).catch(() => '')) === nickname,
      'the saved nickname in its field', step);
    await a.click(back);

    // Muted, the group's row in the list says so; unmuted, it does not.
    for (const muted of [true, false]) {
      await a.waitForSelector(sel('GroupInfoScreen'), { timeout: step });
      await tapInInfo(a, 'GroupInfoMute');
      await a.waitForSelector(sel('GroupInfoMute') + ' [data-symbol="' + (muted ? 'bell.slash.fill' : 'bell') + '"]', { timeout: step });
      await closeInfo(a);
      await backToList(a);
      const mark = rowOf(groupName) + ' [data-testid^="ConversationMuted-"]';
      await a.waitForSelector(mark, { state: muted ? 'attached' : 'detached', timeout: step });
      if (muted && (await a.$(bobRow + ' [data-testid^="ConversationMuted-"]'))) fail('muting the group muted the chat with Bob');
      await a.click(rowOf(groupName));
      await a.waitForSelector(sel('ChatScreen'), { timeout: step });
      await openGroupInfo(a);
    }

    // Carol removed: her row goes, the header counts two, and the chat says who was removed.
    await tapInInfo(a, 'GroupInfoRemove-' + carolID);
    await expectMembers(a, 'GroupInfoMember-', [aliceID, bobID], 'the information page without Carol');
    await expectText(a, sel('GroupInfoSubtitle'), '群聊 · 2 位成员', 'the information\'s header without Carol');
    await closeInfo(a);
    await a.waitForSelector(systemLine('已移除 Carol（仅本机）'), { timeout: step });
    await a.waitForSelector(systemLine('已将 Bob 设为管理员（仅本机）'), { timeout: step });
    await expectText(a, sel('ChatSubtitle'), '2 人 · 群聊', 'Alice\'s chat header without Carol');

    // Bob did not make the group: his information page lists its members as the server has
    // them, Carol still among them, and counts them as his header does.
    await b.bringToFront();
    await openGroupInfo(b);
    await expectText(b, sel('GroupInfoSubtitle'), '群聊 · 3 位成员', 'Bob\'s information header');
    await expectMembers(b, 'GroupInfoMember-', [aliceID, bobID, carolID], 'Bob\'s group information');
    await expectText(b, sel('GroupInfoBadge-' + aliceID), '群主', 'Alice\'s badge on Bob\'s page');
    await checkPage(b, 'Bob\'s group information');
    await tapInInfo(b, 'GroupInfoMembersLink');
    await b.waitForSelector(sel('GroupMembersScreen'), { timeout: step });
    await expectMembers(b, 'GroupMember-', [aliceID, bobID, carolID], 'Bob\'s members page');
    await checkPage(b, 'Bob\'s group members', { screenshots: outDir });
    await closeInfo(b);

    // Alice dissolves the group: one tap, for everyone in it.
    await a.bringToFront();
    await openGroupInfo(a);
    await tapInInfo(a, 'GroupInfoDissolve');
    // Alice is back at her list, which has lost the group, and her system chat says it was dissolved.
    await a.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await a.waitForSelector(sel('ConversationRow-' + groupID), { state: 'detached', timeout: step });
    await a.waitForSelector(rowOf('系统消息') + ':has-text("你已解散「' + groupName + '」")', { timeout: step });
    // Bob, in the group's chat, is brought back to his list, where the group is gone.
    await b.bringToFront();
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await b.waitForSelector(sel('ConversationRow-' + groupID), { state: 'detached', timeout: step });
    await checkPage(b, 'Bob\'s list after the group was dissolved');
    await a.bringToFront();
    await checkPage(a, 'Alice\'s list after she dissolved the group');
    // Bob leaves the seeded group from its information page.
    const hikeRow = rowOf('周末爬山');
    await b.bringToFront();
    const hikeID = (await b.getAttribute(hikeRow, 'data-testid')).replace('ConversationRow-', '');
    await b.click(hikeRow);
    await b.waitForSelector(sel('ChatScreen'), { timeout: step });
    await openGroupInfo(b);
    await expectMembers(b, 'GroupInfoMember-', [aliceID, bobID, carolID], 'Bob\'s information of the seeded group');
    await expectText(b, sel('GroupInfoSubtitle'), '群聊 · 3 位成员', 'Bob\'s header of the seeded group');
    await tapInInfo(b, 'GroupInfoLeave');
    await b.waitForSelector(sel('GroupInfoLeftNotice'), { timeout: step });
    // The notice stands under the buttons.
    const [leaveBox, dissolveBox, noticeBox] = await Promise.all(['GroupInfoLeave', 'GroupInfoDissolve', 'GroupInfoLeftNotice']
      .map((id) => b.locator(sel(id)).boundingBox()));
    if (!leaveBox || !dissolveBox || !noticeBox || noticeBox.y < leaveBox.y + leaveBox.height - 0.5 ||
        noticeBox.y < dissolveBox.y + dissolveBox.height - 0.5)
      fail('the notice of the left group is not under the buttons: ' + JSON.stringify({ leaveBox, dissolveBox, noticeBox }));
    await expectText(b, sel('GroupInfoLeftNotice'), '你已退出群聊', 'the notice of the left group');
    await checkPage(b, 'Bob\'s information of the group he left');
    await closeInfo(b);
    await expectText(b, sel('ChatSubtitle'), '2 人 · 群聊', 'Bob\'s header of the group he left');
    // The chat of the group he left takes no more messages from him, and says why.
    await b.waitForSelector(sel('ChatLeftGroupNotice') + ':has-text("你已退出群聊")', { timeout: step });
    if (await b.$(sel('Composer'))) fail('Bob can still write to the group he left');
    await checkPage(b, 'Bob\'s chat of the group he left', { screenshots: outDir });
    await backToList(b);
    await b.waitForSelector(sel('ConversationRow-' + hikeID) + ':has-text("你已退出群聊")', { timeout: step });
    // Alice's side counts one fewer: in her list, the chat's header and its information.
    await a.bringToFront();
    await a.waitForSelector(sel('ConversationRow-' + hikeID) + ':has-text("2人")', { timeout: step });
    await a.click(sel('ConversationRow-' + hikeID));
    await a.waitForSelector(sel('ChatScreen'), { timeout: step });
    await expectText(a, sel('ChatSubtitle'), '2 人 · 群聊', 'Alice\'s header of the group Bob left');
    await openGroupInfo(a);
    await expectText(a, sel('GroupInfoSubtitle'), '群聊 · 2 位成员', 'Alice\'s information of the group Bob left');
    if (await a.$(sel('GroupInfoLeftNotice'))) fail('Alice is told she left the group Bob left');
    // The owner leaves too, though Carol remains: the server hands the group on and takes her
    // leaving. Her phone keeps the chat as one she left, or drops it once the server's removal of
    // it arrives; a refusal would have kept it with its notice as the row's last line.
    await tapInInfo(a, 'GroupInfoManagementLink');
    await a.click(sel('GroupManagementLeave'), { timeout: step });
    await until(async () => {
      if (await a.isVisible(sel('ConversationListScreen'))) return true;
      for (const control of [sel('ChatInfoClose'), back, sel('ChatBackButton')])
        if (await a.isVisible(control + ' >> visible=true')) {
          await a.click(control + ' >> visible=true', { timeout: 5000 }).catch(() => {});
          break;
        }
      return false;
    }, 'Alice\'s list after she left the group', step);
    // Her row of it stays, marked as left, also once the server's removal of it has come.
    const hikeOnA = sel('ConversationRow-' + hikeID);
    await until(async () => (await textOf(a, hikeOnA)).includes('你已退出群聊'),
      async () => 'the group Alice left, marked as left (its row reads "' + await textOf(a, hikeOnA) + '")', step);
    await checkPage(a, 'Alice\'s list after she left the group', { screenshots: outDir });

    // Bob's app starts again on its own data: the group he left is still on his list, marked.
    await b.bringToFront();
    await b.goto('about:blank');
    await bRun.app.stop();
    const bAgain = await startZunora(appPath, serverURL, { root: bRun.root });
    bRun.app = bAgain.app;
    await b.goto(bAgain.url);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await b.waitForSelector(sel('ConversationRow-' + hikeID) + ':has-text("你已退出群聊")', { timeout: step })
      .catch(() => fail('the group Bob left is not on his list, marked as left, after a restart'));
    await openFromList(b, sel('ConversationRow-' + hikeID), sel('ChatLeftGroupNotice'), 'Bob\'s chat of the group he left', step);
    if (await b.$(sel('Composer'))) fail('Bob can write to the group he left after a restart');
    await checkPage(b, 'Bob\'s chat of the group he left, after a restart');
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
