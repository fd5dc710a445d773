// The contacts tab in Chromium against the development server: Alice signs in with an e-mail
// code, opens the contacts tab, finds Carol by searching, starts a chat with her and lands in it;
// then scans Bob's friend code, which Chromium's fake camera shows, and sees Bob's card.
// Usage: node contacts.test.mjs <zunora> <zuno_dev_server> <zuno_qr_camera_file>
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [appPath, serverPath, cameraFilePath] = process.argv.slice(2);
if (!appPath || !serverPath || !cameraFilePath) {
  console.error('usage: contacts.test.mjs <zunora> <zuno_dev_server> <zuno_qr_camera_file>');
  process.exit(2);
}
const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const children = [];
const roots = [];
const email = 'alice@zunora.test';
const passphrase = '8642';

function fail(message) {
  throw new Error(message);
}

function start(file, args, env) {
  const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  const out = { child, text: '' };
  child.stdout.on('data', (chunk) => { out.text += chunk.toString(); });
  child.stderr.on('data', (chunk) => { out.text += chunk.toString(); });
  return out;
}

async function waitForOutput(out, pattern, what, from = 0) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const m = out.text.slice(from).match(pattern);
    if (m) return m;
    if (out.child.exitCode !== null) fail(what + ': the program ended:\n' + out.text);
    if (Date.now() > deadline) fail(what + ' did not show up in:\n' + out.text);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function freshRoot() {
  const root = mkdtempSync(path.join(tmpdir(), 'zunora-contacts-'));
  roots.push(root);
  return root;
}

// The page's policy allows no evaluated script, so conditions are polled from here.
async function until(condition, what) {
  for (const deadline = Date.now() + 15000; !(await condition());) {
    if (Date.now() > deadline) fail('waited in vain for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const byId = (id) => '[data-testid="' + id + '"]';

async function click(page, selector) {
  await page.waitForSelector(selector, { timeout: 20000 });
  await page.click(selector);
}

// The e-mail code road from the intro to the main shell, setting up the identity when asked.
async function signIn(page, server) {
  await click(page, byId('进入 Zunora'));
  await click(page, byId('EmailLoginButton'));
  await page.selectOption('select[aria-label="登录方式"]', '邮箱验证码');
  await page.getByPlaceholder('邮箱').fill(email);
  const sentFrom = server.text.length;
  await click(page, byId('发送验证码'));
  const code = (await waitForOutput(server, new RegExp('e-mail code for ' + email + ': (\\d{6})'), 'the code', sentFrom))[1];
  await page.waitForSelector(byId('OTPDigitCodeField'), { timeout: 15000 });
  await page.fill(byId('OTPDigitCodeField'), code);
  await click(page, byId('验证'));
  // An account without an identity yet goes through the profile and passphrase steps first.
  await page.getByPlaceholder('昵称').waitFor({ timeout: 30000 });
  if (!(await page.getByPlaceholder('昵称').inputValue())) await page.getByPlaceholder('昵称').fill('Alice');
  await click(page, byId('继续'));
  await page.waitForSelector(byId('PassphraseDigitCodeField'), { timeout: 15000 });
  await page.fill(byId('PassphraseDigitCodeField'), passphrase);
  await click(page, byId('我已了解恢复风险'));
  await page.waitForSelector(byId('已了解恢复风险'), { timeout: 15000 });
  await click(page, byId('下一步'));
  await page.waitForSelector(byId('ConfirmPassphraseDigitCodeField'), { timeout: 15000 });
  await page.fill(byId('ConfirmPassphraseDigitCodeField'), passphrase);
  await click(page, byId('确认'));
  await page.waitForSelector(byId('MainTabShell'), { timeout: 30000 });
}

async function main() {
  const server = start(serverPath, ['--port', '0'], {});
  const serverURL = (await waitForOutput(server, /listening on (http:\/\/127\.0\.0\.1:\d+)\//, 'the server address'))[1];
  const carolID = (await waitForOutput(server, /carol@zunora\.test\s+Carol \(id (\d+)\)/, 'Carol\'s id'))[1];
  const bobID = (await waitForOutput(server, /bob@zunora\.test\s+Bob \(id (\d+)\)/, 'Bob\'s id'))[1];
  // What the camera films: Bob's friend code, as his phone would show it.
  const video = path.join(freshRoot(), 'bob-code.y4m');
  execFileSync(cameraFilePath, ['zunora://user/' + bobID + '?id=user_' + bobID, video]);

  const app = start(appPath, [], { ZUNO_DATA_ROOT: freshRoot(), ZUNO_API_BASE_URL: serverURL });
  const url = (await waitForOutput(app, /^\s+(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)$/m, 'the page address'))[1];

  const browser = await chromium.launchPersistentContext(freshRoot(), {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream', '--use-file-for-fake-video-capture=' + video],
  });
  try {
    const page = browser.pages()[0] || await browser.newPage();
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
  } catch (e) {
    const page = browser.pages()[0];
    if (page) console.error('page text at the failure:\n' + (await page.textContent('body').catch(() => '')));
    throw e;
  } finally {
    await browser.close();
  }
  console.log('1 passed, 0 failed');
}

main()
  .catch((e) => {
    console.error(e);
    process.exitCode = 1;
  })
  .finally(() => {
    for (const c of children) c.kill('SIGTERM');
    for (const r of roots) rmSync(r, { recursive: true, force: true });
  });
