// The Me tab in Chromium against the development server, two people each in their own zunora:
// Alice (of the server's world) and a newcomer who signs up in the run. Alice opens Me, edits her
// name and bio, picks an avatar file, moves and zooms it in the crop sheet, saves and sees it on
// her card, and shows her code. The newcomer's fake camera plays the picture of that code: the
// scan screen finds Alice and sends the request. Alice's root badge reads "1 新", the contacts
// tab's "新的朋友" shows the request, she accepts it on the requests screen; the newcomer's friend
// list shows Alice's new name and the avatar the server serves back. Alice blocks the newcomer
// from her friend list behind its confirmation, finds her in the block list and unblocks her.
// Every screen visited is looked at with checkPage.
// Usage: node me.test.mjs <zunora> <zuno_dev_server> <zuno_qr_camera_file> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  args, centredIn, checkPage, chooseFiles, fail, freshDir, glyphsAndBox, launchChromium, resizeWindow, runTest, sel,
  serverAddress, start, startZunora, tapUntilShown, until, usingBrowser,
} from './lib/harness.mjs';
import { png } from './lib/png.mjs';
import { seededPassphrase, signInAndUnlock, signUpByEmailCode } from './lib/sign_in.mjs';

const [appPath, serverPath, cameraFilePath, outDir] =
  args('me.test.mjs', ['zunora', 'zuno_dev_server', 'zuno_qr_camera_file', 'screenshot folder']);

// Upper bounds on a step of the page and on a key derivation, wide enough for a loaded machine
// and a sanitizer build.
const step = 60000;
const derivation = 180000;
const newcomer = { email: 'mira@example.org', nickname: 'Mira 米拉', passphrase: '1357' };
const alice = { nickname: 'Alice 爬山', bio: '周末在山里 ⛰️' };

// The picked avatar's one colour, which survives the crop and the JPEG within a few steps.
const portrait = [200, 120, 40];
const near = (rgb, want) => rgb.length === 3 && rgb.every((v, i) => Math.abs(v - want[i]) <= 12);

// A tab, tapped again when the tap did not take (a redraw of the tab bar can swallow a
// tap on a loaded machine, and a person taps again then too).
const showTab = (page, title) =>
  tapUntilShown(page, 'button.tab:has-text("' + title + '")', 'button.tab.on:has-text("' + title + '")', 'the tab ' + title, 60000);
const showMe = (page) => showTab(page, '我的');
const back = async (page) => page.locator('button.back:visible').last().click();

// The text of an element with its runs of white space made one.
const textOf = async (page, selector) => ((await page.textContent(selector, { timeout: step })) || '').replace(/\s+/g, ' ').trim();

// An <img> under `selector` that has been fetched and drawn, and its address.
async function drawnImage(page, selector, what) {
  let src = '';
  await until(async () => {
    src = await page.locator(selector + ' img').evaluateAll((imgs) => {
      const drawn = imgs.find((i) => i.complete && i.naturalWidth > 0);
      return drawn ? drawn.src : '';
    });
    return !!src;
  }, what, step);
  return src;
}

// The colour at the middle of the drawn picture under `selector`: its bytes fetched again from
// where the page took them (another origin, which a canvas may not read) and decoded by the page.
async function centreColour(page, selector) {
  const src = await page.locator(selector + ' img').evaluateAll((imgs) => imgs.find((i) => i.complete && i.naturalWidth > 0)?.src || '');
  if (!src) return [];
  const res = await page.request.get(src);
  if (!res.ok()) fail('the picture at ' + src + ' is not served again (' + res.status() + ')');
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes]));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data;
    return [d[0], d[1], d[2]];
  }, (await res.body()).toString('base64'));
}

async function signUp(page, server) {
  await signUpByEmailCode(page, server, newcomer, { timeout: step });
  await page.waitForSelector(sel('MainTabShell'), { timeout: derivation });
}

// A drag of the mouse from the middle of `selector` by (dx, dy), in steps a page hears as a move.
async function dragBy(page, selector, dx, dy) {
  // The element may be between two redraws of it: wait until it has a box again.
  let box = null;
  await until(async () => !!(box = await page.locator(selector).boundingBox()), 'a box to drag in ' + selector, step);
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 10 });
  await page.mouse.up();
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const server = start(serverPath, ['--port', '0']);
  const serverURL = (await server.waitFor(serverAddress, { what: 'the server address' }))[1];
  const passphrase = await seededPassphrase(server);
  const aliceID = (await server.waitFor(/alice@zunora\.test\s+Alice \(id (\d+)\)/, { what: 'Alice\'s id' }))[1];
  const aRun = await startZunora(appPath, serverURL);
  const nRun = await startZunora(appPath, serverURL);

  // The fake camera plays a file opened when the camera starts: what it shows is written once
  // Alice's page shows her code.
  const cameraFile = path.join(freshDir('zunora-camera-'), 'code.y4m');
  execFileSync(cameraFilePath, ['not a friend code', cameraFile]);
  const { browser, page: a } = await launchChromium({
    extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--use-file-for-fake-video-capture=' + cameraFile],
  });
  const pages = [];
  const explain = async () => {
    console.error('--- Alice\'s app said:\n' + aRun.app.tail(60) + '\n--- the newcomer\'s app said:\n' + nRun.app.tail(60));
    for (const [who, page] of pages) {
      console.error('--- ' + who + '\'s page shows:\n' + (await page.textContent('body').catch(() => '')));
      await page.screenshot({ path: path.join(outDir, 'me_failed_' + who + '.png') }).catch(() => {});
    }
  };
  await usingBrowser(browser, async () => {
    const n = await browser.newPage();
    pages.push(['Alice', a], ['newcomer', n]);

    // The newcomer signs up; Alice signs in on a device of her own and unlocks her identity.
    await n.goto(nRun.url);
    await signUp(n, server);
    await a.bringToFront();
    await signInAndUnlock(a, aRun.url, server, 'alice@zunora.test', passphrase, { timeout: step, derivation });

    // Alice's Me tab: her card, the rows, no request yet.
    await showMe(a);
    await a.waitForSelector(sel('ProfileCard') + ':has-text("Alice")', { timeout: step });
    await checkPage(a, 'Me', { screenshots: outDir });
    if (await a.$(sel('MeRowBadge-friends'))) fail('the friends row has a badge before any request: ' + await textOf(a, sel('MeRowBadge-friends')));

    // The editor: name and bio typed, an avatar picked from a file.
    await a.click(sel('ProfileCard'));
    await a.waitForSelector(sel('EditProfileScreen'), { timeout: step });
    await checkPage(a, 'profile editor');
    await a.fill(sel('EditProfileNickname'), alice.nickname);
    await a.fill(sel('EditProfileBio') + ' textarea, textarea' + sel('EditProfileBio'), alice.bio);
    await until(async () => (await textOf(a, sel('EditProfileBioCounter'))).startsWith(String([...new Intl.Segmenter().segment(alice.bio)].length)),
      'the bio counter to count what was typed', step);
    const chooser = await chooseFiles(a, () => a.click(sel('EditProfileAvatarRow')), step);
    chooser.setFiles([{ name: 'portrait.png', mimeType: 'image/png', buffer: png(300, 200, portrait) }]);

    // The crop sheet: a drag moves the photo, the wheel zooms it.
    const photo = sel('AvatarCropPhoto');
    await a.waitForSelector(photo, { timeout: step });
    await checkPage(a, 'avatar crop sheet', { screenshots: outDir });
    // On the smallest phone the square is drawn smaller, whole inside the window.
    const window = a.viewportSize();
    await resizeWindow(a, { width: 320, height: 568 });
    await until(async () => {
      const area = await a.locator(sel('AvatarCropArea')).boundingBox();
      return area && area.x >= 0 && area.x + area.width <= 320 && area.y + area.height <= 568;
    }, 'the crop square to fit a 320x568 window', step).catch(async (e) =>
      fail(e.message + ': ' + JSON.stringify(await a.locator(sel('AvatarCropArea')).boundingBox())));
    await resizeWindow(a, window);
    // Where the photo is drawn now, once the page has one in place (it has none for a moment
    // while it puts a new one in).
    const box = async () => {
      let b = null;
      await until(async () => !!(b = await a.locator(photo).boundingBox()), 'the photo in the crop sheet', step);
      return b;
    };
    const before = await box();
    const { x, y } = before;
    await a.mouse.move(x + before.width / 2, y + before.height / 2);
    for (let i = 0; i < 4; ++i) await a.mouse.wheel(0, -120);
    await until(async () => (await box()).width > before.width * 1.3, 'the wheel to zoom the photo', step);
    // The zoom is about the photo's centre, which only a move shifts.
    const centre = async () => { const b = await box(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; };
    const zoomed = await centre();
    if (Math.abs(zoomed.x - (x + before.width / 2)) > 2) fail('the zoom moved the photo\'s centre');
    await dragBy(a, photo, 60, 0);
    await until(async () => Math.abs((await centre()).x - zoomed.x - 60) < 3, 'the drag to move the photo as far as the pointer', step)
      .catch(async (e) => fail(e.message + ': from ' + JSON.stringify(zoomed) + ' to ' + JSON.stringify(await centre()) + ', ' +
        await a.getAttribute(photo, 'style')));
    await a.click(sel('AvatarCropDone'));
    await a.waitForSelector(sel('AvatarCropSheet'), { state: 'detached', timeout: step });
    await a.waitForSelector(sel('AvatarUploadState'), { state: 'detached', timeout: step });
    const error = await a.$(sel('EditProfileError'));
    if (error) fail('the avatar upload failed: ' + await error.textContent());
    await drawnImage(a, sel('EditProfileAvatarRow'), 'the uploaded avatar in the editor');

    // Saved, the editor closes and the card shows the name, the bio and the avatar.
    await a.click(sel('EditProfileSave'));
    await a.waitForSelector(sel('EditProfileScreen'), { state: 'detached', timeout: step });
    await until(async () => {
      const card = await textOf(a, sel('ProfileCard'));
      return card.includes(alice.nickname) && card.includes(alice.bio);
    }, 'the card to show the saved name and bio', step);
    await drawnImage(a, sel('ProfileCard'), 'the avatar on the card');
    const colour = await centreColour(a, sel('ProfileCard'));
    if (!near(colour, portrait)) fail('the card\'s avatar is ' + colour + ', not the picked ' + portrait);
    await checkPage(a, 'Me after the save');

    // Her code, shown as a picture, is what the newcomer's camera sees.
    await a.click(sel('MeRow-myQRCode'));
    await a.waitForSelector(sel('MyQRCodeScreen'), { timeout: step });
    const codeSrc = await drawnImage(a, sel('MyQRCodeScreen'), 'the code picture');
    if (!(await textOf(a, sel('MyQRCodeScreen'))).includes(alice.nickname)) fail('the code screen does not name Alice');
    // The page check redraws the screen at two window sizes: the code keeps its address.
    await checkPage(a, 'my QR code', { screenshots: outDir });
    const picture = await a.request.get(codeSrc);
    if (!picture.ok()) fail('the code picture is not served: ' + picture.status());
    const pictureFile = path.join(path.dirname(cameraFile), 'code.png');
    writeFileSync(pictureFile, await picture.body());
    execFileSync(cameraFilePath, ['--picture', pictureFile, cameraFile]);
    await back(a);

    // The newcomer scans it and asks to be Alice's friend.
    await n.bringToFront();
    await showMe(n);
    await n.waitForSelector(sel('ProfileCard') + ':has-text("' + newcomer.nickname + '")', { timeout: step });
    await checkPage(n, 'the newcomer\'s Me');
    await n.click(sel('MeRow-scanQRCode'));
    await n.waitForSelector(sel('ScanQRCodeScreen'), { timeout: step });
    const found = sel('ScanFoundUser');
    await n.waitForSelector(found + ':has-text("' + alice.nickname + '")', { timeout: step })
      .catch(async () => fail('the scan found nobody: ' + await textOf(n, sel('ScanQRCodeScreen'))));
    await checkPage(n, 'scan screen', { screenshots: outDir });
    // The camera's picture fills the room above the actions, across the screen, with no word of its own.
    const preview = await n.$eval(sel('ScanQRCodeScreen'), (screen) => {
      const piece = screen.querySelector('[data-testid="QRCameraPreview"]');
      const box = (piece.matches('.piece') ? piece : piece.querySelector('.piece')).getBoundingClientRect();
      return { text: piece.textContent, width: Math.round(box.width), screen: Math.round(screen.getBoundingClientRect().width), height: Math.round(box.height) };
    });
    if (preview.text !== '' || preview.width !== preview.screen || preview.height < 300) fail('the camera preview: ' + JSON.stringify(preview));
    await n.click(sel('ScanAddFriend'));
    await n.waitForSelector(sel('ScanMessage') + ':has-text("好友申请已发送")', { timeout: step })
      .catch(async () => fail('the request was not sent: ' + await textOf(n, sel('ScanQRCodeScreen'))));
    await back(n);

    // Alice's root counts the request once the tab shows again.
    await a.bringToFront();
    await showTab(a, '消息');
    await showMe(a);
    await a.waitForSelector(sel('MeRowBadge-friends'), { timeout: step });
    const badge = await textOf(a, sel('MeRowBadge-friends'));
    if (badge !== '1 新') fail('the friends row reads "' + badge + '"');
    await checkPage(a, 'Me with a request');

    // The contacts tab's "新的朋友" is the same requests screen, with the request.
    const request = sel('FriendRequestsScreen') + ' [data-testid^="FriendRequest-"]:has-text("' + newcomer.nickname + '")';
    await a.click('button.tab:has-text("联系人")');
    await a.click(sel('ContactsNewFriends'), { timeout: step });
    await a.waitForSelector(request, { timeout: step });
    await checkPage(a, 'friend requests from the contacts tab');
    // No error, no row for it: the list draws its sections and nothing beside them.
    const strays = await a.$eval(sel('FriendRequestsScreen'), (screen) => {
      const list = screen.matches('.list') ? screen : screen.querySelector('.list');
      return [...list.querySelectorAll(':scope > :not(.sec,.grp,.bgv,.ovl)')].filter((r) => r.getBoundingClientRect().height > 0).length;
    });
    if (strays) fail('the requests list draws ' + strays + ' row(s) of nothing beside its sections');
    await back(a);

    // She accepts it on the requests screen of her friend list.
    await showMe(a);
    await a.click(sel('MeRow-friends'));
    await a.waitForSelector(sel('FriendListScreen'), { timeout: step });
    await checkPage(a, 'friend list');
    // The pending count sits in the middle of its red circle.
    const count = await glyphsAndBox(a, sel('FriendRequestsBadge'));
    if (!centredIn(count)) fail('the friend request count ' + JSON.stringify(count.glyphs) + ' is not in the middle of its circle ' + JSON.stringify(count.box));
    await a.click(sel('FriendListNewFriends'));
    await a.waitForSelector(request, { timeout: step });
    const asked = await textOf(a, request);
    if (!asked.includes('通过二维码添加')) fail('the request does not say it came by the code: ' + asked);
    await checkPage(a, 'friend requests', { screenshots: outDir });
    await a.click(request + ' [data-testid^="FriendRequestAccept-"]');
    await a.waitForSelector(request, { state: 'detached', timeout: step });
    await a.waitForSelector(sel('FriendActionMessage'), { timeout: step });
    // The accepted request stays in sight, saying whom and how it ended.
    await a.waitForSelector(sel('FriendRequestsScreen') + ' [data-testid^="HandledFriendRequest-"]:has-text("' + newcomer.nickname + '"):has-text("已通过")',
      { timeout: step });
    await checkPage(a, 'friend requests after an accept', { screenshots: outDir });
    await back(a);
    const row = sel('FriendListScreen') + ' [data-testid^="Friend-"]:has-text("' + newcomer.nickname + '")';
    await a.waitForSelector(row, { timeout: step });
    const newcomerID = (await a.getAttribute(row, 'data-testid')).slice('Friend-'.length);

    // The newcomer's friend list shows Alice by her new name, with the avatar the server serves.
    await n.bringToFront();
    await n.click(sel('MeRow-friends'), { timeout: step });
    const aliceRow = sel('Friend-' + aliceID);
    await n.waitForSelector(aliceRow, { timeout: step });
    if (!(await textOf(n, aliceRow)).includes(alice.nickname)) fail('the newcomer\'s list names Alice "' + await textOf(n, aliceRow) + '"');
    await drawnImage(n, aliceRow, 'Alice\'s avatar in the newcomer\'s list');
    const served = await centreColour(n, aliceRow);
    if (!near(colour, portrait)) fail('Alice\'s avatar in the newcomer\'s list is ' + colour + ', not the picked ' + portrait);
    await checkPage(n, 'the newcomer\'s friend list', { screenshots: outDir });

    // Alice blocks the newcomer from her friend list, behind its confirmation.
    await a.bringToFront();
    await dragBy(a, row, -120, 0);
    await a.click(row + ' .swipe-actions.trail [role="button"]:has-text("拉黑")', { timeout: step });
    const confirm = '[data-a="alert"]:has-text("拉黑 ' + newcomer.nickname + '")';
    await a.waitForSelector(confirm, { timeout: step });
    await checkPage(a, 'block confirmation');
    await a.click(confirm);
    await a.waitForSelector(row, { state: 'detached', timeout: step });
    await back(a);

    // The block list holds her until Alice removes her, behind its confirmation too.
    await a.click(sel('MeRow-privacy'));
    await a.waitForSelector(sel('PrivacySettingsScreen'), { timeout: step });
    await checkPage(a, 'privacy');
    // A switch looks and turns like the device's: a pill whose knob moves to its end, on and back off.
    const phoneSearch = sel('PrivacySearchByPhone') + ' input';
    const switchLook = () => a.$eval(phoneSearch, (el) => {
      const r = el.getBoundingClientRect();
      return { on: el.checked, width: r.width, height: r.height, knob: getComputedStyle(el, '::before').transform };
    });
    const off = await switchLook();
    if (off.on || off.width !== 51 || off.height !== 31) fail('the phone search switch is not an off switch: ' + JSON.stringify(off));
    await a.click(phoneSearch);
    await until(async () => { const on = await switchLook(); return on.on && on.knob.startsWith('matrix(1, 0, 0, 1, 20'); },
      'the phone search switch on, its knob at the end', step);
    await a.click(phoneSearch);
    await until(async () => !(await switchLook()).on, 'the phone search switch back off', step);
    await a.click(sel('PrivacyBlacklist'));
    await a.waitForSelector(sel('Blocked-' + newcomerID), { timeout: step });
    await checkPage(a, 'block list', { screenshots: outDir });
    await a.click(sel('Unblock-' + newcomerID));
    const unblock = '[data-a="alert"]:has-text("移除 ' + newcomer.nickname + '")';
    await a.waitForSelector(unblock, { timeout: step });
    await a.click(unblock);
    await a.waitForSelector(sel('BlacklistScreen') + ':has-text("暂无黑名单")', { timeout: step });
    if (await a.$(sel('Blocked-' + newcomerID))) fail('the newcomer stays in the block list');
    await checkPage(a, 'empty block list');
  }, explain);
});
