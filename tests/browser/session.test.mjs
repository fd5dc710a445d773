// Starts the development server and zunora, opens the printed address in Debian's Chromium and
// checks what a person sees: the sign-in entry when signed out, the main shell after a seeded
// test sign-in, and that the page refuses strangers.
// Usage: node session.test.mjs <zunora> <zuno_dev_server>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [appPath, serverPath] = process.argv.slice(2);
if (!appPath || !serverPath) {
  console.error('usage: session.test.mjs <zunora> <zuno_dev_server>');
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
        resolve({ child, match: m[1] });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(file + ' exited with ' + code + ':\n' + buffered)));
  });
}

function startApp(serverURL, extraArgs) {
  const root = mkdtempSync(path.join(tmpdir(), 'zunora-app-'));
  roots.push(root);
  return startAndRead(appPath, extraArgs, { ZUNO_DATA_ROOT: root, ZUNO_API_BASE_URL: serverURL },
    /^\s+(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)$/m);
}

function startForeignSite(wsUrl) {
  const html = '<!doctype html><title>pending</title><script>' +
    'const ws = new WebSocket(' + JSON.stringify(wsUrl) + ');' +
    'ws.onopen = () => { document.title = "opened"; };' +
    'ws.onclose = () => { if (document.title !== "opened") document.title = "refused"; };' +
    '</script>';
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(html);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function textOf(page, testId) {
  await page.waitForSelector('[data-testid="' + testId + '"]', { timeout: 15000 });
  return page.textContent('[data-testid="' + testId + '"]');
}

async function main() {
  const server = await startAndRead(serverPath, ['--port', '0'], {}, /listening on (http:\/\/127\.0\.0\.1:\d+)\//);
  const serverURL = server.match;

  const profile = mkdtempSync(path.join(tmpdir(), 'zunora-chromium-'));
  roots.push(profile);
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = browser.pages()[0] || await browser.newPage();

    // Signed out: after the boot check the sign-in entry says so.
    const signedOut = await startApp(serverURL, []);
    await page.goto(signedOut.match);
    const entry = await textOf(page, 'OnboardingFlow');
    if (!entry.includes('有人在身边，话就不会冷掉')) fail('the sign-in entry does not open with the introduction: ' + entry);
    if (await page.$('[data-testid="SplashScreen"]')) fail('the splash stayed after the boot check');

    // The page and its WebSocket refuse strangers.
    const origin = new URL(signedOut.match).origin;
    for (const target of [origin + '/', origin + '/' + '0'.repeat(64) + '/']) {
      const res = await page.goto(target);
      if (res.status() !== 403) fail('served without the secret: ' + target + ' ' + res.status());
    }
    const foreign = await startForeignSite(signedOut.match.replace(/^http:/, 'ws:') + 'ws');
    try {
      await page.goto('http://127.0.0.1:' + foreign.address().port + '/');
      await page.waitForFunction(() => document.title !== 'pending', null, { timeout: 10000 });
      if ((await page.title()) !== 'refused') fail('a WebSocket from another origin was ' + (await page.title()));
    } finally {
      foreign.close();
    }

    // A seeded test user signs in through the test path and reaches the main shell, connected:
    // the conversation list loads and shows no connection pill.
    const signedIn = await startApp(serverURL, ['-UITestSkipAuth']);
    await page.goto(signedIn.match);
    await page.waitForSelector('[data-testid="MainTabShell"] [data-testid="ConversationListScreen"]', { timeout: 15000 });
    await page.waitForFunction(() => !document.querySelector('[data-testid="ConversationConnectionPill"]'), null, {
      timeout: 15000,
    });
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
