// The contacts tab in Chromium against the development server: Alice signs in with an e-mail
// code, opens the contacts tab, finds Carol by searching, starts a chat with her and lands in it
// (a drag over the button does not), goes back by a swipe from the left edge and by the back
// button; then opens "新的朋友", the friend requests screen; opens the messages tab's search by its
// entry and by a wheel at the top; finds Bob in the add-friend sheet by e-mail and shown id.
// Usage: node contacts.test.mjs <zunora> <zuno_dev_server>
import {
  args, checkPage, enabled, fail, launchChromium, runTest, sel as byId, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';
import { seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath] = args('contacts.test.mjs', ['zunora', 'zuno_dev_server']);
const email = 'alice@zunora.test';
// An upper bound on a step of the page, wide enough for a loaded machine and a sanitizer build.
const step = 60000;

async function click(page, selector) {
  await page.waitForSelector(selector, { timeout: step });
  await page.click(selector);
}

// The e-mail code road from the intro to the main shell: Alice has an identity, which this new
// device unlocks with her passphrase.
async function signIn(page, server) {
  await signInByEmailCode(page, server, email);
  await unlockIdentity(page, await seededPassphrase(server));
}

runTest(async () => {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const carolID = (await server.waitFor(/carol@zunora\.test\s+Carol \(id (\d+)\)/, { what: 'Carol\'s id' }))[1];
  const bobID = (await server.waitFor(/bob@zunora\.test\s+Bob \(id (\d+)\)/, { what: 'Bob\'s id' }))[1];

  const { url } = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    await page.goto(url);
    await signIn(page, server);

    // The contacts tab lists Alice's friends; the search narrows them to Carol.
    await click(page, 'button.tab:has-text("联系人")');
    await page.waitForSelector(byId('ContactStartChat-' + carolID), { timeout: step });
    const list = await page.textContent(byId('ContactsList'));
    for (const name of ['Bob', 'Carol']) if (!list.includes(name)) fail(name + ' is not listed: ' + list);
    await page.fill(byId('ContactsSearchField'), 'car');
    await until(async () => !(await page.textContent(byId('ContactsList'))).includes('Bob'), 'the search to hide Bob');
    if (!(await page.textContent(byId('ContactsList'))).includes('Carol')) fail('the search lost Carol');
    await checkPage(page, 'the contacts tab');

    // A press that moves away is a drag, not a tap of the button under it.
    const button = await page.locator(byId('ContactStartChat-' + carolID)).first().boundingBox();
    await page.mouse.move(button.x + button.width / 2, button.y + button.height / 2);
    await page.mouse.down();
    await page.mouse.move(button.x + button.width / 2, button.y + button.height / 2 + 40, { steps: 5 });
    await page.mouse.up();
    await page.waitForTimeout(1000);
    if (await page.$(byId('ChatScreen'))) fail('a drag over the start-chat button opened the chat');

    // Starting a chat with her opens it on the contacts tab.
    await click(page, byId('ContactStartChat-' + carolID));
    await page.waitForSelector(byId('ChatScreen'), { timeout: step });
    const chat = await page.textContent(byId('ChatScreen'));
    if (!chat.includes('Carol')) fail('the chat is not Carol\'s: ' + chat);
    await checkPage(page, 'a chat opened from the contacts');

    // A drag from the left edge of the column goes back, though the chat hides the back button
    // of the bar; on the tab's root it does nothing.
    const swipeFromEdge = async () => {
      const column = await page.locator('#app').boundingBox();
      const y = column.y + column.height / 2;
      await page.mouse.move(column.x + 4, y);
      await page.mouse.down();
      await page.mouse.move(column.x + 200, y + 12, { steps: 8 });
      await page.mouse.up();
    };
    await swipeFromEdge();
    await page.waitForSelector(byId('ChatScreen'), { state: 'detached', timeout: step });
    await page.waitForSelector(byId('ContactStartChat-' + carolID), { timeout: step });
    await swipeFromEdge();
    await page.waitForTimeout(500);
    if (!(await page.$(byId('ContactStartChat-' + carolID)))) fail('a swipe on the tab\'s root left it');

    // "新的朋友" opens the friend requests screen.
    await click(page, byId('ContactStartChat-' + carolID));
    await page.waitForSelector(byId('ChatScreen'), { timeout: step });
    await click(page, byId('ChatBackButton'));
    await click(page, byId('ContactsNewFriends'));
    await page.waitForSelector(byId('FriendRequestsScreen'), { timeout: step });
    const requests = await page.textContent(byId('FriendRequestsScreen'));
    if (!requests.includes('暂无新的好友申请')) fail('the requests screen does not say it has no request: ' + requests);
    await checkPage(page, 'the friend requests');

    // The messages tab shows its search entry; a wheel up at the top of the list opens the
    // search bar as a pull does.
    await click(page, 'button.tab:has-text("消息")');
    await page.waitForSelector(byId('ConversationSearchEntry'), { timeout: step });
    const rows = await page.locator(byId('ConversationList')).boundingBox();
    await page.mouse.move(rows.x + rows.width / 2, rows.y + rows.height / 2);
    await page.mouse.wheel(0, -300);
    await page.waitForSelector(byId('ConversationSearchField'), { timeout: step });
    await checkPage(page, 'the conversation search');
    await click(page, byId('ConversationSearchCancel'));
    await click(page, byId('ConversationSearchEntry'));
    await page.waitForSelector(byId('ConversationSearchField'), { timeout: step });
    await click(page, byId('ConversationSearchCancel'));

    // The add-friend search finds Bob by his e-mail and by the id the contacts list shows; a
    // miss reads as a sentence. A miss before each hit clears the results, so each hit is that
    // search's own; the button takes a tap again once the search before has answered.
    const addFriend = async (query) => {
      await page.fill(byId('NewChatSearchField'), query);
      await click(page, enabled(byId('NewChatSearchButton')));
    };
    await click(page, byId('ConversationNewChatMenu') + ' > summary');
    await click(page, '.menu-items [role="button"]:has-text("添加好友")');
    await page.waitForSelector(byId('NewChatSearchField'), { timeout: step });
    await checkPage(page, 'the add-friend sheet');
    for (const query of ['bob@zunora.test', 'user_' + bobID]) {
      await addFriend('nobody@zunora.test');
      await page.waitForSelector(byId('NewChatError'), { timeout: step });
      const miss = await page.textContent(byId('NewChatError'));
      if (!/没有找到/.test(miss) || /_/.test(miss)) fail('a miss reads "' + miss + '"');
      if (await page.$(byId('FriendCandidate-' + bobID))) fail('an old hit stays after a miss');
      await addFriend(query);
      await page.waitForSelector(byId('FriendCandidate-' + bobID), { timeout: step })
        .catch(async () => fail('searching ' + query + ' did not find Bob: ' + await page.textContent('body')));
    }
    await checkPage(page, 'a found friend candidate');
  });
});
