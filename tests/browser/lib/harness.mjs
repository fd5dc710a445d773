// What every browser test needs around the page: its command line, programs started and read,
// scratch folders, Debian's Chromium, and the clean-up at the end whatever happened.
//
//   import { runTest, args, start, startDevServer, startZunora, launchChromium, sel, fail } from './lib/harness.mjs';
//   const [appPath, serverPath] = args('name.test.mjs', ['zunora', 'zuno_dev_server']);
//   runTest(async () => { const dev = await startDevServer(serverPath); ... });
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

export const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

// Upper bound on waiting for a program's line, wide enough for a loaded machine and a sanitizer build.
export const outputTimeout = 60000;

// The address zunora (or a host of its screens) prints for its page, and the development server's.
export const pageAddress = /^\s+(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)$/m;
export const serverAddress = /listening on (http:\/\/127\.0\.0\.1:\d+)\//;

const programs = [];
const folders = [];

export function fail(message) {
  throw new Error(message);
}

export const sel = (testId) => '[data-testid="' + testId + '"]';

export const delay = (ms) => new Promise((r) => setTimeout(r, ms));

// The positional arguments named in `names`; a missing one ends the test with its usage.
export function args(script, names) {
  const given = process.argv.slice(2);
  if (given.length < names.length || names.some((_, i) => !given[i])) {
    console.error('usage: ' + script + ' ' + names.map((n) => '<' + n + '>').join(' '));
    process.exit(2);
  }
  return given;
}

// A folder removed when the test ends.
export function freshDir(prefix = 'zunora-') {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  folders.push(dir);
  return dir;
}

// Starts a program and keeps all it prints (both streams), so later lines can be waited for.
export function start(file, argv = [], env = {}) {
  const child = spawn(file, argv, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let ended = false;
  const exited = new Promise((resolve) => {
    const end = () => { ended = true; resolve(); };
    child.once('close', end);
    child.once('error', end);  // never started
  });
  const program = {
    child,
    file,
    text: '',
    output: () => program.text,
    // The last lines it printed, for a failure message.
    tail: (lines = 40) => program.text.split('\n').slice(-lines).join('\n'),
    // Until its output has ended too, so a waiter sees its last line before its end.
    running: () => !ended,
    // Resolves with the first match of `pattern` in what it printed after offset `from`.
    async waitFor(pattern, { what = String(pattern), from = 0, timeout = outputTimeout } = {}) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const m = program.text.slice(from).match(pattern);
        if (m) return m;
        if (!program.running()) fail(what + ': ' + path.basename(file) + ' ended (' + (child.exitCode ?? child.signalCode) + '):\n' + program.text);
        if (Date.now() > deadline) fail(what + ' did not show up in what ' + path.basename(file) + ' printed:\n' + program.text);
        await delay(50);
      }
    },
    // Ends it and waits until it has: a program still writing into a folder cannot have it removed.
    async stop(ms = 10000) {
      if (!program.running()) return exited;
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), ms);
      await exited;
      clearTimeout(timer);
    },
  };
  child.stdout.on('data', (chunk) => { program.text += chunk.toString(); });
  child.stderr.on('data', (chunk) => { program.text += chunk.toString(); });
  child.on('error', (e) => { program.text += '\n' + e.message + '\n'; });
  programs.push(program);
  return program;
}

// The development server on a free port: the program and its base address.
export async function startDevServer(serverPath) {
  const server = start(serverPath, ['--port', '0']);
  const url = (await server.waitFor(serverAddress, { what: 'the server address' }))[1];
  return { server, url };
}

// zunora against the development server on a data folder of its own (a fresh one unless given);
// `role` picks the seeded user the test sign-in path takes.
export async function startZunora(appPath, serverURL, { argv = [], env = {}, root, role } = {}) {
  root ||= freshDir('zunora-' + (role ? role + '-' : 'app-'));
  const app = start(appPath, argv, {
    ZUNO_DATA_ROOT: root,
    ZUNO_API_BASE_URL: serverURL,
    ...(role ? { ZUNO_TEST_ROLE: role } : {}),
    ...env,
  });
  const url = (await app.waitFor(pageAddress, { what: 'the page address' }))[1];
  return { app, url, root };
}

// Debian's Chromium on a fresh profile, headless, at a phone's size; `extraArgs` adds switches
// (a fake camera), `options` adds context options.
export async function launchChromium({ extraArgs = [], ...options } = {}) {
  const browser = await chromium.launchPersistentContext(freshDir('zunora-chromium-'), {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...extraArgs],
    ...options,
  });
  const page = browser.pages()[0] || await browser.newPage();
  return { browser, page };
}

// What the first page shows, for a failure message.
export async function explainPageText(browser) {
  const page = browser.pages()[0];
  if (page) console.error('page text at the failure:\n' + (await page.textContent('body').catch(() => '')));
}

// Runs `body` and closes the browser whatever happens; on a failure `explain(browser)` first says
// what the pages showed.
export async function usingBrowser(browser, body, explain = explainPageText) {
  try {
    await body();
  } catch (e) {
    await explain(browser);
    throw e;
  } finally {
    await browser.close();
  }
}

// Collects what goes wrong on a page (thrown errors, console errors other than a failed load) into `into`.
export function watchPageErrors(page, into, who = '') {
  const prefix = who ? who + ': ' : '';
  page.on('pageerror', (e) => into.push(prefix + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) into.push(prefix + m.text());
  });
}

// Polls a condition from here (the app's page allows no evaluated script).
export async function until(condition, what, timeout = 15000) {
  for (const deadline = Date.now() + timeout; !(await condition());) {
    if (Date.now() > deadline) fail('waited in vain for ' + what);
    await delay(100);
  }
}

async function cleanUp() {
  await Promise.all(programs.map((p) => p.stop()));
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
}

// Runs the test's body, reports it, and always stops every program and removes every folder.
export function runTest(body) {
  body()
    .then(() => console.log('1 passed, 0 failed'))
    .catch((e) => {
      console.error(e);
      process.exitCode = 1;
    })
    .finally(cleanUp);
}
