// Starts the development server, serves A's side of a direct chat with B (zuno_composer_chat_host)
// and checks in Debian's Chromium what a person does with the composer: picks an emoji from the
// emoji panel and sends it, sends a sticker from the packs tab, without a page error.
// Screenshots go to the given folder.
// Usage: node composer.test.mjs <zuno_dev_server> <zuno_composer_chat_host> <screenshot folder>
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [serverPath, hostPath, outDir] = process.argv.slice(2);
if (!serverPath || !hostPath || !outDir) {
  console.error('usage: composer.test.mjs <zuno_dev_server> <zuno_composer_chat_host> <screenshot folder>');
  process.exit(2);
}
const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const children = [];
const roots = [];

function fail(message) {
  throw new Error(message);
}

// Starts a program; `waitFor(pattern)` resolves with the first match of a pattern in all it printed.
function start(file, args, env) {
  const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let buffered = '';
  let exited = null;
  const waiters = [];
  const check = () => {
    for (const w of [...waiters]) {
      const m = buffered.match(w.pattern);
      if (m) {
        waiters.splice(waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve(m[1]);
      } else if (exited !== null) {
        waiters.splice(waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.reject(new Error(file + ' exited with ' + exited + ' before printing ' + w.pattern + ':\n' + buffered));
      }
    }
  };
  const onData = (chunk) => { buffered += chunk.toString(); check(); };
  child.stdout.on('data', onData);
  child.stderr.on('data', onData);
  child.on('exit', (code) => { exited = code; check(); });
  return {
    output: () => buffered,
    waitFor: (pattern, ms = 60000) => new Promise((resolve, reject) => {
      const w = { pattern, resolve, reject };
      w.timer = setTimeout(() => {
        waiters.splice(waiters.indexOf(w), 1);
        reject(new Error(file + ' printed no ' + pattern + ':\n' + buffered));
      }, ms);
      waiters.push(w);
      check();
    }),
  };
}

const sel = (testId) => '[data-testid="' + testId + '"]';
const label = (text) => '[aria-label="' + text + '"]';

async function main() {
  const server = start(serverPath, ['--port', '0'], {});
  const serverURL = await server.waitFor(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
  const root = mkdtempSync(path.join(tmpdir(), 'zunora-composer-'));
  roots.push(root);
  const host = start(hostPath, [serverURL], { ZUNO_DATA_ROOT: root });
  const pageURL = await host.waitFor(/^\s+(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)$/m);
  await host.waitFor(/^opened (\d+)$/m);

  const profile = mkdtempSync(path.join(tmpdir(), 'zunora-chromium-'));
  roots.push(profile);
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    bypassCSP: true,  // the test's own probes are evaluated scripts
    viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const pageErrors = [];
  try {
    const page = browser.pages()[0] || await browser.newPage();
    page.on('pageerror', (e) => pageErrors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) pageErrors.push(m.text()); });
    page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) pageErrors.push(r.status() + ' ' + r.url()); });
    await page.goto(pageURL);
    mkdirSync(outDir, { recursive: true });

    const composer = sel('Composer');
    await page.waitForSelector(composer, { timeout: 20000 });
    // The round buttons draw their backdrop as a whole circle, not a sliver.
    const backdrop = await page.$eval(composer + ' ' + label('表情') + ' .bgv > .shape', (e) => e.getBoundingClientRect().width);
    if (Math.round(backdrop) !== 36) fail('the emoji button\'s backdrop is ' + backdrop + ' px wide');

    // The emoji button opens the panel on the emoji tab; a tapped emoji lands in the field and
    // turns the more button into send.
    await page.click(composer + ' ' + label('表情'));
    const panel = sel('EmojiPanel');
    await page.waitForSelector(panel + ' ' + sel('AllEmojiGrid'), { timeout: 5000 });
    await page.locator(sel('AllEmojiGrid')).getByText('😂', { exact: true }).click();
    const field = composer + ' textarea, ' + composer + ' input[type="text"]';
    await page.waitForFunction((s) => document.querySelector(s)?.value === '😂', field, { timeout: 5000 })
      .catch(async () => fail('the emoji is not in the field: ' + JSON.stringify(await page.$eval(field, (e) => e.value))));
    await page.screenshot({ path: path.join(outDir, 'composer_emoji_picked.png') });
    await page.click(composer + ' ' + label('发送'));

    // The emoji goes out as a text message and the server takes it.
    const sentText = sel('ChatMessageList') + ' ' + sel('Bubble-text');
    await page.waitForFunction((s) => [...document.querySelectorAll(s)].some((b) => b.textContent.includes('😂')), sentText,
      { timeout: 10000 }).catch(() => fail('no bubble of the sent emoji'));
    await page.waitForFunction((s) => document.querySelector(s)?.value === '', field, { timeout: 5000 })
      .catch(() => fail('the field is not cleared after sending'));
    await page.waitForFunction((s) => !document.querySelector(s), panel, { timeout: 5000 })
      .catch(() => fail('the panel stays open after sending'));
    await page.screenshot({ path: path.join(outDir, 'composer_emoji_sent.png') });

    // The packs tab shows the first pack; a tapped sticker goes out as a sticker message and the
    // panel stays on its tab.
    await page.click(composer + ' ' + label('表情'));
    await page.waitForSelector(sel('StickerPanelTab.packs'), { timeout: 5000 });
    await page.click(sel('StickerPanelTab.packs'));
    await page.waitForSelector(sel('StickerGrid') + ' ' + sel('Sticker.daily-thanks'), { timeout: 5000 });
    await page.screenshot({ path: path.join(outDir, 'composer_sticker_pack.png') });
    await page.click(sel('Sticker.daily-thanks'));
    await page.waitForSelector(sel('ChatMessageList') + ' ' + sel('Bubble-sticker'), { timeout: 10000 })
      .catch(() => fail('no bubble of the sent sticker'));
    if (!(await page.$(sel('StickerGrid')))) fail('the panel left the packs tab on sending');
    await page.screenshot({ path: path.join(outDir, 'composer_sticker_sent.png') });

    if (pageErrors.length) fail('page errors: ' + pageErrors.join('\n'));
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
