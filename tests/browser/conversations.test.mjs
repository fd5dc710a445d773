// Two people on the development server, each in their own zunora, in Debian's Chromium, both
// signed in from the start: A opens the new-chat sheet, starts a chat with B, sends a text and a
// reply; B's list shows the unread row as it arrives, B opens it and the badge clears.
// Screenshots of the list and the chat go to the given folder.
// Usage: node conversations.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [appPath, serverPath, outDir] = process.argv.slice(2);
if (!appPath || !serverPath || !outDir) {
  console.error('usage: conversations.test.mjs <zunora> <zuno_dev_server> <screenshot folder>');
  process.exit(2);
}
const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const children = [];
const roots = [];

function fail(message) {
  throw new Error(message);
}

// Starts a program and resolves with the first match of `pattern` in its output.
function startAndRead(file, args, env, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(child);
    let buffered = '';
    const timer = setTimeout(() => reject(new Error(file + ' printed no ' + pattern + ':\n' + buffered)), 30000);
    const onData = (chunk) => {
      buffered += chunk.toString();
      const m = buffered.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m[1], output: () => buffered });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(file + ' exited with ' + code + ':\n' + buffered)));
  });
}

// One of the two seeded test users, signed in through the test path.
function startApp(serverURL, role) {
  const root = mkdtempSync(path.join(tmpdir(), 'zunora-' + role + '-'));
  roots.push(root);
  return startAndRead(appPath, ['-UITestSkipAuth'], { ZUNO_DATA_ROOT: root, ZUNO_API_BASE_URL: serverURL, ZUNO_TEST_ROLE: role },
    /^\s+(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)$/m);
}

const sel = (testId) => '[data-testid="' + testId + '"]';
const rowOf = (name) => '[data-testid^="ConversationRow-"]:has-text("' + name + '")';

async function type(page, text) {
  const field = page.locator(sel('Composer') + ' textarea, ' + sel('Composer') + ' input[type="text"]').first();
  await field.fill(text);
  await page.click(sel('Composer') + ' [aria-label="发送"]');
}

async function main() {
  mkdirSync(outDir, { recursive: true });
  const server = await startAndRead(serverPath, ['--port', '0'], {}, /listening on (http:\/\/127\.0\.0\.1:\d+)\//);
  const appA = await startApp(server.match, 'A');
  const appB = await startApp(server.match, 'B');

  const profile = mkdtempSync(path.join(tmpdir(), 'zunora-chromium-'));
  roots.push(profile);
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const pageErrors = [];
  const pages = [];
  const watch = (page, who) => {
    pages.push([who, page]);
    page.on('pageerror', (e) => pageErrors.push(who + ': ' + e.message));
    page.on('console', (m) => {
      if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) pageErrors.push(who + ': ' + m.text());
    });
  };
  try {
    const a = browser.pages()[0] || await browser.newPage();
    watch(a, 'A');
    await a.goto(appA.match);
    const b = await browser.newPage();
    watch(b, 'B');
    await b.goto(appB.match);
    await b.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });
    // A starts the chat with B from the new-chat sheet.
    await a.waitForSelector(sel('ConversationListScreen'), { timeout: 20000 });
    await a.click(sel('ConversationEmptyAction-direct'), { timeout: 20000 });
    await a.waitForSelector(sel('NewChatSheet-direct'));
    await a.click(sel('NewChatSheet-direct') + ' [data-testid^="NewChatContact-"]:has-text("zuno_test_B")', { timeout: 20000 });
    await a.waitForSelector(sel('NewChatSheet-direct'), { state: 'detached', timeout: 15000 });
    await a.click(rowOf('zuno_test_B'), { timeout: 15000 });
    await a.waitForSelector(sel('ChatScreen'));

    // A text and a reply to it.
    const first = '你好，这是第一条消息';
    const reply = '回复：收到请回答';
    await type(a, first);
    const firstBubble = sel('ChatMessageList') + ' [data-testid="Bubble-text"]:has-text("' + first + '")';
    await a.waitForSelector(firstBubble + ':has-text("已发送")', { timeout: 15000 });
    await a.click(firstBubble, { button: 'right' });
    await a.click('.ctx-menu.open button:has-text("回复")');
    await a.waitForSelector(sel('ReplyPreview'));
    await type(a, reply);
    await a.waitForSelector(sel('ChatMessageList') + ' [data-testid^="BubbleReplyPreview-"]', { timeout: 15000 });
    if (await a.$(sel('ReplyPreview'))) fail('the reply bar stayed after the reply was sent');

    // B's list shows the chat with two unread messages; opening it clears them.
    const rowB = rowOf('zuno_test_A');
    await b.waitForSelector(rowB + ' [data-testid^="ConversationUnread-"]:has-text("2")', { timeout: 20000 });
    await b.screenshot({ path: path.join(outDir, 'conversations_list.png') });
    await b.click(rowB);
    await b.waitForSelector(sel('ChatMessageList') + ' :text("' + reply + '")', { timeout: 15000 });
    await b.waitForSelector(sel('ChatMessageList') + ' :text("' + first + '")');
    await b.screenshot({ path: path.join(outDir, 'conversations_chat.png') });
    await b.click(sel('ChatBackButton'));
    await b.waitForSelector(rowB, { timeout: 10000 });
    await b.waitForSelector(rowB + ' [data-testid^="ConversationUnread-"]', { state: 'detached', timeout: 10000 });


    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  } catch (e) {
    // What each side showed when it failed.
    console.error('--- B said:\n' + appB.output().split('\n').slice(-40).join('\n'));
    for (const [who, page] of pages) await page.screenshot({ path: path.join(outDir, 'conversations_failed_' + who + '.png') }).catch(() => {});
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
