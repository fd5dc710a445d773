// The contacts tab in Chromium against the development server: Alice signs in with an e-mail
// code, opens the contacts tab, finds Carol by searching, starts a chat with her and lands in it;
// then scans Bob's friend code, which Chromium's fake camera shows, and sees Bob's card.
// Usage: node contacts.test.mjs <zunora> <zuno_dev_server> <zuno_qr_camera_file>
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  args, fail, freshDir, launchChromium, runTest, sel as byId, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';
import { seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath, cameraFilePath] = args('contacts.test.mjs', ['zunora', 'zuno_dev_server', 'zuno_qr_camera_file']);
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
  const bobID = (await server.waitFor(/bob@zunora\.test\s+Bob \(id (\d+)\)/, { what: 'Bob\'s id' }))[1];
  // What the camera films: Bob's friend code, as his phone would show it.
  const video = path.join(freshDir('zunora-contacts-'), 'bob-code.y4m');
  execFileSync(cameraFilePath, ['zunora://user/' + bobID + '?id=user_' + bobID, video]);

  const { url } = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium({
    extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
      '--use-file-for-fake-video-capture=' + video],
  });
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

    // Scan to add: the page's camera films Bob's code, and the scanner shows who it is.
    await click(page, byId('ChatBackButton'));
    await click(page, byId('ContactsNewFriends'));
    await click(page, byId('ScanToAddButton'));
    await page.waitForSelector(byId('ScanPreviewCard'), { timeout: 30000 });
    if (!(await page.$(byId('QRCameraPreview') + ' video'))) fail('the scanner does not show what the camera films');
    const card = await page.textContent(byId('ScanPreviewCard'));
    if (!card.includes('Bob')) fail('the scanned card is not Bob\'s: ' + card);
  });
});
