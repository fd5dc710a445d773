// A newcomer and a seeded person on the development server, each in their own zunora, in Debian's
// Chromium with its fake microphone: the newcomer signs up by e-mail code (nickname, passphrase),
// finds Bob and asks to be his friend; Bob signs in, unlocks, and accepts the request that names
// the newcomer; the newcomer starts the chat from the contacts tab. Then texts, a reply, a photo
// and a voice clip go both ways, each read (or seen and played) on the other side; both headers
// say the chat is sealed, Bob's list keeps its other chats, and what the server keeps of every
// text is not the text. Last, a bubble's menu opens from its padding, its status line and a long
// press; a recalled message reads the same, in the middle of the chat, on both sides, before and
// after both apps restart.
// Usage: node newcomer_chat.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, chooseFiles, delay, fail, freshDir, launchChromium, openFromList, runTest, screenshot, sel,
  serverAddress, start, startZunora, until, usingBrowser, watchedPages,
} from './lib/harness.mjs';
import {
  bubbleBody, heardClips, inChat, label, listenToClips, openMenu, openMore, rowOf, textBubble, typeAndSend,
} from './lib/chat.mjs';
import { png } from './lib/png.mjs';
import { seededPassphrase, signInAndUnlock, signUpByEmailCode } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('newcomer_chat.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

// Upper bounds on a step of the page and on a key derivation, wide enough for a loaded machine
// and a sanitizer build.
const step = 60000;
const derivation = 180000;
// What a recalled message reads as, on both sides, while the apps run and after a restart.
const recalledText = '消息已撤回';

// The whole bubble takes its menu: a right click on its padding or on its status line, and a
// hold of the mouse for most of a second. Each opens it; a click beside it closes it again.
async function menuOpensOnTheWholeBubble(page, text, who) {
  const body = bubbleBody(text);
  await page.locator(body).scrollIntoViewIfNeeded();
  const box = await page.locator(body).boundingBox();
  const status = await page.locator(body + ' >> text=已发送').boundingBox();
  const closed = () => closeMenu(page, who);
  for (const [where, x, y] of [['its padding', box.x + 4, box.y + 4], ['its status line', status.x + status.width / 2, status.y + status.height / 2]]) {
    await page.mouse.click(x, y, { button: 'right' });
    await page.waitForSelector(openMenu, { timeout: 5000 }).catch(() => fail(who + ': a right click on ' + where + ' of "' + text + '" opens no menu'));
    await closed();
  }
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await delay(800);
  await page.mouse.up();
  await page.waitForSelector(openMenu, { timeout: 5000 }).catch(() => fail(who + ': a long press on "' + text + '" opens no menu'));
  await delay(300);
  if (!(await page.$(openMenu))) fail(who + ': the menu a long press opened closed when the button came up');
}

// A click on the chat's title closes the open menu.
async function closeMenu(page, who) {
  await page.click(sel('ChatTitle'));
  await page.waitForSelector(openMenu, { state: 'detached', timeout: step }).catch(() => fail(who + ': the menu did not close'));
}

// The recall notice of the open chat: its text, once, in the middle of the list (whoever sent it).
async function expectRecallNotice(page, who) {
  const notice = inChat(sel('Bubble-system') + ':has-text("' + recalledText + '")');
  await page.waitForSelector(notice, { timeout: step }).catch(async () =>
    fail(who + ' does not read "' + recalledText + '": ' + await page.textContent(sel('ChatMessageList'))));
  if (await page.$(inChat(':text("[已撤回]")'))) fail(who + ' reads the recall another way too');
  const list = await page.locator(sel('ChatMessageList')).boundingBox();
  const words = await page.locator(notice + ' >> text=' + recalledText).boundingBox();
  const offCentre = words.x + words.width / 2 - (list.x + list.width / 2);
  if (Math.abs(offCentre) > 3) fail(who + '\'s recall notice stands ' + offCentre.toFixed(1) + ' px off the middle of the chat');
}

// A long name, as some people choose: headers and rows must keep their buttons in the window.
const newcomer = { email: 'newbie@example.org', nickname: 'Newbie 新人 from the far side of the mountains 远方来客', passphrase: '2468' };

// What the client logs when a text goes out unsealed, or comes in where it has no key to open it.
const unsealed = /sendText without session key|kept unopened .* reason=(no session key|no key provider|key lookup failed)/;

// The messages the development server keeps in its world file, as the JSON records it writes
// (the file and its write-ahead log, read as they lie on disk).
function keptMessages(worldFile) {
  let text = '';
  for (const f of [worldFile, worldFile + '-wal']) if (existsSync(f)) text += readFileSync(f).toString('latin1');
  const record = /\{"conversationID":(\d+),"message":\{"clientMsgID":"[^"]*","editedAtMs":-?\d+,"id":(\d+),"msgType":(-?\d+),"nonce":\[[\d,]*\],"payload":\[([\d,]*)\]/g;
  const found = new Map();
  for (const m of text.matchAll(record)) {
    const payload = Buffer.from(m[4] ? m[4].split(',').map(Number) : []);
    found.set(m[2], { conversation: Number(m[1]), type: Number(m[3]), payload });
  }
  return [...found.values()];
}

// One photo from a file through the chat's photo picker, sent from the tray.
async function sendPhoto(page, colour) {
  const chooser = await chooseFiles(page, () => openMore(page, '相册', step), step);
  chooser.setFiles([{ name: 'colour.png', mimeType: 'image/png', buffer: png(64, 48, colour) }]);
  await page.waitForSelector(sel('PendingMediaTray') + ' [data-testid^="PendingMedia-"]', { timeout: step });
  const before = await page.locator(inChat(sel('Bubble-photo'))).count();
  await page.click(sel('PendingMediaSend'));
  await until(async () => (await page.locator(inChat(sel('Bubble-photo'))).count()) > before, 'the photo in the sender\'s chat', step);
}

// A photo bubble is read when its picture has been fetched, opened and drawn.
async function expectPhotosDrawn(page, count, who) {
  await until(async () => (await page.locator(inChat(sel('Bubble-photo') + ' img')).evaluateAll(
    (imgs) => imgs.filter((i) => i.complete && i.naturalWidth > 0).length)) >= count,
  who + ' to draw ' + count + ' photo(s)', step);
}

// A voice clip held for a second and a half from the page's fake microphone.
async function sendVoice(page, run) {
  await page.click(sel('Composer') + ' ' + label('切换到语音'));
  const hold = sel('Composer') + ' ' + label('按住录音');
  await page.waitForSelector(hold, { timeout: step });
  const box = await (await page.$(hold)).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const from = run.app.output().length;
  const before = await page.locator(inChat(sel('Bubble-voice'))).count();
  await page.mouse.down();
  await page.waitForSelector(sel('VoiceRecordingBar'), { timeout: step });
  await run.app.waitFor(/\[Microphone\] (recording|recording failed.*)$/m, { what: 'the page recording', from, timeout: step })
    .then(([line]) => { if (line.includes('failed')) fail(line); });
  await delay(1500);
  await page.mouse.up();
  await until(async () => (await page.locator(inChat(sel('Bubble-voice'))).count()) > before, 'the clip in the sender\'s chat', step);
  await page.click(sel('Composer') + ' ' + label('切换到键盘'));
}

// The newest clip of the chat plays to its end.
async function playNewestClip(page, who) {
  await listenToClips(page);
  const play = page.locator(inChat('[data-testid^="VoicePlay-"]')).last();
  await play.click();
  await play.locator('[data-symbol="pause.fill"]').waitFor({ timeout: step }).catch(() => fail(who + '\'s clip did not start'));
  await play.locator('[data-symbol="play.fill"]').waitFor({ timeout: step }).catch(() => fail(who + '\'s clip did not end'));
  const heard = await heardClips(page);
  if (heard.ended < 1 || !(heard.time > 0)) fail(who + ' did not hear the clip to its end: ' + JSON.stringify(heard));
}

async function expectHeader(page, title, who) {
  await page.waitForSelector(sel('ChatTitle') + ':text-is("' + title + '")', { timeout: step })
    .catch(async () => fail(who + '\'s chat is titled "' + await page.textContent(sel('ChatTitle')) + '"'));
  await page.waitForSelector(sel('ChatSubtitle') + ':text-is("端到端加密")', { timeout: step })
    .catch(async () => fail(who + '\'s header says "' + await page.textContent(sel('ChatSubtitle')) + '"'));
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  // The world is kept in a file, so the test reads what the server stored.
  const worldFile = path.join(freshDir('zunora-world-'), 'world.db');
  const server = start(serverPath, ['--port', '0', '--world', worldFile]);
  const serverURL = (await server.waitFor(serverAddress, { what: 'the server address' }))[1];
  const passphrase = await seededPassphrase(server);
  const bobID = (await server.waitFor(/bob@zunora\.test\s+Bob \(id (\d+)\)/, { what: 'Bob\'s id' }))[1];
  const nRun = await startZunora(appPath, serverURL);
  const bRun = await startZunora(appPath, serverURL);

  const { browser, page: n } = await launchChromium({
    extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'],
    bypassCSP: true,
  });
  const pageErrors = [];
  const pages = watchedPages(pageErrors, outDir, 'newcomer_chat');
  const explain = async () => {
    console.error('--- the newcomer\'s app said:\n' + nRun.app.tail(60) + '\n--- Bob\'s app said:\n' + bRun.app.tail(60));
    await pages.screenshots();
  };
  await usingBrowser(browser, async () => {
    pages.watch(n, 'N');
    const b = await browser.newPage();
    pages.watch(b, 'B');

    // The newcomer signs up: code, nickname, passphrase, main shell.
    await n.bringToFront();
    await n.goto(nRun.url);
    await signUpByEmailCode(n, server, newcomer, { timeout: step });
    await n.waitForSelector(sel('ConversationListScreen'), { timeout: derivation });
    // The first-chat card sits inside the list's side insets, like the rows above it.
    await n.waitForSelector(sel('ConversationEmptyActions'), { timeout: step });
    const list = await n.locator(sel('ConversationList')).boundingBox();
    const card = await n.locator(sel('ConversationEmptyActions')).boundingBox();
    if (card.x - list.x < 10 || list.x + list.width - (card.x + card.width) < 10)
      fail('the first-chat card touches the list\'s edge: card ' + JSON.stringify(card) + ' in ' + JSON.stringify(list));
    await checkPage(n, 'the newcomer\'s empty list');

    // ... finds Bob by name and asks to be his friend.
    await n.click(sel('ConversationEmptyAction-addFriend'), { timeout: step });
    await n.waitForSelector(sel('NewChatSheet-addFriend'), { timeout: step });
    await n.fill(sel('NewChatSearchField'), 'Bob');
    await n.click(sel('NewChatSearchButton'));
    const candidate = sel('FriendCandidate-' + bobID);
    await n.click(candidate + ' button:has-text("申请添加")', { timeout: step });
    await n.waitForSelector(candidate + ' button:has-text("已发送")', { timeout: step });
    await checkPage(n, 'the add-friend sheet with a sent request');
    await n.click(sel('NewChatCancel'));
    await n.waitForSelector(sel('NewChatSheet-addFriend'), { state: 'detached', timeout: step });

    // Bob signs in on his own device, unlocks, and accepts the request, which names the newcomer.
    await b.bringToFront();
    await signInAndUnlock(b, bRun.url, server, 'bob@zunora.test', passphrase, { timeout: step, derivation });
    await b.waitForSelector(rowOf('Alice'), { timeout: step });
    await b.click('button.tab:has-text("联系人")');
    await b.click(sel('ContactsNewFriends'), { timeout: step });
    const request = sel('FriendRequestsScreen') + ' [data-testid^="FriendRequest-"]';
    await b.waitForSelector(request, { timeout: step });
    const asked = await b.textContent(request);
    if (!asked.includes(newcomer.nickname)) fail('the request does not name the newcomer: ' + asked);
    await checkPage(b, 'Bob\'s friend requests');
    await b.click(sel('FriendRequestsScreen') + ' [data-testid^="FriendRequestAccept-"]');
    await b.waitForSelector(request, { state: 'detached', timeout: step });
    await b.click('button.tab:has-text("消息")');
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: step });

    // The newcomer starts the chat from the contacts tab and writes first.
    await n.bringToFront();
    await n.click('button.tab:has-text("联系人")');
    await n.click(sel('ContactStartChat-' + bobID), { timeout: step });
    await n.waitForSelector(sel('ChatScreen'), { timeout: step });
    await expectHeader(n, 'Bob', 'the newcomer');
    const hello = '你好 Bob，我是新来的 👋';
    await typeAndSend(n, hello);
    await n.waitForSelector(textBubble(hello) + ':has-text("已发送")', { timeout: step });

    // Bob's list gains the chat and keeps the others; the chat reads as text under a true header.
    await b.bringToFront();
    await b.waitForSelector(rowOf(newcomer.nickname), { timeout: step });
    for (const name of ['Alice', '周末爬山'])
      if (!(await b.$(rowOf(name)))) fail('Bob\'s list lost the row of ' + name + ' when the chat arrived');
    await checkPage(b, 'Bob\'s list with the newcomer\'s chat');
    await b.click(rowOf(newcomer.nickname));
    await b.waitForSelector(sel('ChatScreen'), { timeout: step });
    await expectHeader(b, newcomer.nickname, 'Bob');
    await b.waitForSelector(textBubble(hello), { timeout: step });
    if (await b.$(inChat(':text("[加密消息]")'))) fail('Bob sees a message he cannot open');

    // Bob answers with a reply to it; the newcomer reads the reply and what it quotes.
    await b.click(textBubble(hello), { button: 'right' });
    await b.click('.ctx-menu.open button:has-text("回复")');
    await b.waitForSelector(sel('ReplyPreview'), { timeout: step });
    const reply = '欢迎！周六一起爬山吗？';
    await typeAndSend(b, reply);
    await b.waitForSelector(textBubble(reply) + ':has-text("已发送")', { timeout: step });
    await n.bringToFront();
    await n.waitForSelector(textBubble(reply), { timeout: step });
    await n.waitForSelector(inChat('[data-testid^="BubbleReplyPreview-"]:has-text("' + hello + '")'), { timeout: step });
    const answer = '好呀，几点集合？';
    await typeAndSend(n, answer);
    await n.waitForSelector(textBubble(answer) + ':has-text("已发送")', { timeout: step });

    // A photo and a voice clip each way, drawn and played on the other side.
    await sendPhoto(n, [220, 40, 40]);
    await sendVoice(n, nRun);
    await b.bringToFront();
    await b.waitForSelector(textBubble(answer), { timeout: step });
    await b.waitForSelector(inChat(sel('Bubble-photo')), { timeout: step });
    await expectPhotosDrawn(b, 1, 'Bob');
    await b.waitForSelector(inChat(sel('Bubble-voice')), { timeout: step });
    await playNewestClip(b, 'Bob');
    await sendPhoto(b, [40, 60, 220]);
    await sendVoice(b, bRun);
    await screenshot(b, path.join(outDir, 'newcomer_chat_bob.png'));
    await n.bringToFront();
    await until(async () => (await n.locator(inChat(sel('Bubble-photo'))).count()) >= 2, 'Bob\'s photo at the newcomer', step);
    await expectPhotosDrawn(n, 2, 'the newcomer');
    await until(async () => (await n.locator(inChat(sel('Bubble-voice'))).count()) >= 2, 'Bob\'s clip at the newcomer', step);
    await playNewestClip(n, 'the newcomer');
    await screenshot(n, path.join(outDir, 'newcomer_chat_newcomer.png'));
    if (await n.$(inChat(':text("[加密消息]")'))) fail('the newcomer sees a message she cannot open');

    // Both chats show what the tree holds, and neither page logged an error (a picture's address
    // that no longer answers counts).
    await checkPage(n, 'newcomer chat', { screenshots: outDir });
    await b.bringToFront();
    await checkPage(b, 'Bob\'s chat with the newcomer');


    // What the server keeps of the chat is sealed: every text is there, none as written.
    const texts = [hello, reply, answer];
    let kept = [];
    await until(async () => {
      kept = keptMessages(worldFile);
      return texts.every((t) => kept.some((m) => m.type === 1 && m.payload.length === Buffer.byteLength(t) + 28));
    }, 'the texts in the world file', step);
    const chat = kept.find((m) => m.type === 1 && m.payload.length === Buffer.byteLength(hello) + 28).conversation;
    const ours = kept.filter((m) => m.conversation === chat);
    // Records the file keeps over several pages (the media messages) are not read this way.
    if (ours.length < texts.length) fail('the world file holds ' + ours.length + ' messages of the chat');
    for (const m of ours)
      for (const t of texts)
        if (m.payload.includes(Buffer.from(t))) fail('the server keeps "' + t + '" as written');

    for (const [who, run] of [['the newcomer', nRun], ['Bob', bRun]]) {
      const line = run.app.output().split('\n').find((l) => unsealed.test(l));
      if (line) fail(who + '\'s client handled a message in the clear: ' + line);
    }

    // A short message has the whole bubble for its menu; the newcomer recalls it from the menu a
    // long press opened, and both read the same notice in the same place.
    await n.bringToFront();
    const party = '🎉';
    await typeAndSend(n, party);
    await n.waitForSelector(textBubble(party) + ':has-text("已发送")', { timeout: step });
    await menuOpensOnTheWholeBubble(n, party, 'the newcomer');
    await n.click(openMenu + ' button:has-text("撤回")');
    await expectRecallNotice(n, 'the newcomer');
    await b.bringToFront();
    await expectRecallNotice(b, 'Bob');
    await b.waitForSelector(textBubble(reply), { timeout: step });
    await menuOpensOnTheWholeBubble(b, reply, 'Bob');
    await closeMenu(b, 'Bob');

    // Both apps start again on their own data: the notice reads and stands as it did.
    for (const [page, run, title, who] of [[n, nRun, 'Bob', 'the newcomer'], [b, bRun, newcomer.nickname, 'Bob']]) {
      await page.goto('about:blank');
      await run.app.stop();
      const again = await startZunora(appPath, serverURL, { root: run.root });
      run.app = again.app;
      await page.bringToFront();
      await page.goto(again.url);
      await openFromList(page, rowOf(title), sel('ChatScreen'), 'the chat of ' + who + ' after a restart', step);
      await expectRecallNotice(page, who + ' after a restart');
      await checkPage(page, 'the chat of ' + who + ' after a restart');
    }
    await screenshot(n, path.join(outDir, 'newcomer_chat_recalled.png'));
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
