// The contacts tab in Chromium against the development server: Alice signs in with an e-mail
// code, opens the contacts tab, finds Carol by searching, starts a chat with her and lands in it;
// then opens "新的朋友", the friend requests screen.
// Usage: node contacts.test.mjs <zunora> <zuno_dev_server>
import {
  args, fail, launchChromium, runTest, sel as byId, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';
import { seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath] = args('contacts.test.mjs', ['zunora', 'zuno_dev_server']);
const email = 'alice@zunora.test';

async function click(page, selector) {
  await page.waitForSelector(selector, { timeout: 20000 });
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

  const { url } = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    await page.goto(url);
    await signIn(page, server);

    // The contacts tab lists Alice's friends; the search narrows them to Carol.
    await click(page, 'button.tab:has-text("联系人")');
    await page.waitForSelector(byId('ContactStartChat-' + carolID), { timeout: 20000 });
    const list = await page.textContent(byId('ContactsList'));
    for (const name of ['Bob', 'Carol']) if (!list.includes(name)) fail(name + ' is not listed: ' + list);
    await page.fill(byId('ContactsSearchField'), 'car');
    await until(async () => !(await page.textContent(byId('ContactsList'))).includes('Bob'), 'the search to hide Bob');
    if (!(await page.textContent(byId('ContactsList'))).includes('Carol')) fail('the search lost Carol');

    // Starting a chat with her opens it on the contacts tab.
    await click(page, byId('ContactStartChat-' + carolID));
    await page.waitForSelector(byId('ChatScreen'), { timeout: 20000 });
    const chat = await page.textContent(byId('ChatScreen'));
    if (!chat.includes('Carol')) fail('the chat is not Carol\'s: ' + chat);

    // "新的朋友" opens the friend requests screen.
    await click(page, byId('ChatBackButton'));
    await click(page, byId('ContactsNewFriends'));
    await page.waitForSelector(byId('FriendRequestsScreen'), { timeout: 20000 });
    const requests = await page.textContent(byId('FriendRequestsScreen'));
    if (!requests.includes('暂无新的好友申请')) fail('the requests screen does not say it has no request: ' + requests);
  });
});
