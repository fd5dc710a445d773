// What every browser test needs around the page: its command line, programs started and read,
// scratch folders, Debian's Chromium, and the clean-up at the end whatever happened.
//
//   import { runTest, args, start, startDevServer, startZunora, launchChromium, sel, fail } from './lib/harness.mjs';
//   const [appPath, serverPath] = args('name.test.mjs', ['zunora', 'zuno_dev_server']);
//   runTest(async () => { const dev = await startDevServer(serverPath); ... });
//
// The look at the page: on every screen a test reaches, call
//
//   await checkPage(page, 'chat screen');            // or checkPage(page, 'chat', { screenshots: dir })
//
// It asks the host (a build with test hooks) for every control its tree shows (buttons,
// navigation links, menus and their items, toolbar items, links, fields, toggles, pickers,
// alert buttons, row actions) and fails, naming each, where the page does not show one: not
// drawn, drawn outside the window where no scrolling reaches it (a closed menu's items are looked
// at opened; row actions only for their names), without an accessible name, named otherwise than
// its visible label, or disabled in the tree but not on the page. It looks at each of
// `checkSizes` (then gives the page its size back), checks that every control the page draws itself
// has a name too, that nothing a closed layer left takes room undrawn, that no symbol is drawn as
// an empty box, that every control of the browser's own accessibility tree has a name, and that
// the page logged no console error, failed request or markup complaint since the last look (pages
// of a browser from launchChromium are watched from their start). With `screenshots`, the screen
// at 1280x720 is kept there as <what>.png.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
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
// What `selector` matches while it takes taps: a button with a composite label is a div marked
// aria-disabled, not a disabled control.
export const enabled = (selector) => selector + ':not([disabled]):not([aria-disabled="true"])';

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

// What the programs asked to stop printed when they did not end cleanly.
const uncleanStops = [];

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
    // The last lines it printed, for a failure message, and how it ended if it has (a crash
    // prints nothing of its own).
    tail: (lines = 40) => program.text.split('\n').slice(-lines).join('\n') +
      (ended ? '\n[' + path.basename(file) + ' ended: ' + (child.exitCode ?? child.signalCode) + ']' : ''),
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
    // Asked to stop, a program ends cleanly: a crash on the way out (an abort, a fault, a
    // sanitizer's report) or a stop that needed SIGKILL is the test's failure.
    async stop(ms = 10000) {
      if (!program.running()) return exited;
      child.kill('SIGTERM');
      let killed = false;
      const timer = setTimeout(() => { killed = true; child.kill('SIGKILL'); }, ms);
      await exited;
      clearTimeout(timer);
      const clean = !killed && (child.exitCode === 0 || child.signalCode === 'SIGTERM');
      if (!clean) uncleanStops.push(path.basename(file) + (killed ? ' did not stop within ' + ms + ' ms' : ' ended badly when stopped') + ':\n' + program.tail());
    },
  };
  child.stdout.on('data', (chunk) => { program.text += chunk.toString(); });
  child.stderr.on('data', (chunk) => { program.text += chunk.toString(); });
  child.on('error', (e) => { program.text += '\n' + e.message + '\n'; });
  programs.push(program);
  return program;
}

// The development server on a free port: the program and its base address.
export async function startDevServer(serverPath, extraArgs = []) {
  const server = start(serverPath, ['--port', '0', ...extraArgs]);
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
  browser.on('page', watchConsole);
  for (const p of browser.pages()) watchConsole(p);
  const page = browser.pages()[0] || await browser.newPage();
  return { browser, page };
}

// What each page's console said that a person's look at it would count as a fault, for checkPage:
// errors and thrown errors, failed loads, requests that failed or were given up (a browser's
// console shows each as "net::ERR_..."), and the browser's own complaints about the page's markup
// ("[DOM] ...").
const consoleErrors = new WeakMap();
const withoutSecret = (url) => url.replace(/\/[0-9a-f]{64}\//, '/…/');
function watchConsole(page) {
  if (consoleErrors.has(page)) return;
  const list = [];
  consoleErrors.set(page, list);
  page.on('pageerror', (e) => list.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.text().startsWith('[DOM]'))
      list.push(m.text() + (m.location()?.url ? ' (' + withoutSecret(m.location().url) + ')' : ''));
  });
  page.on('requestfailed', (r) => list.push(r.method() + ' ' + withoutSecret(r.url()) + ' ' + (r.failure()?.errorText || 'failed')));
}

// Forgets what the console of `page` said that matches `pattern`: what a test brought about on
// purpose (the app stopped under an open page) is no fault of the page.
export function forgetConsoleErrors(page, pattern) {
  const list = consoleErrors.get(page) || [];
  const kept = list.filter((e) => !pattern.test(e));
  list.splice(0, list.length, ...kept);
}

// A desktop window, a phone, the smallest phone and a short laptop screen.
export const checkSizes = [[1280, 720], [390, 844], [320, 568], [1024, 600]];

// What the page shows of each control, measured in the page (no script of the app runs there:
// this is the test's own look, as a person's eyes and a screen reader would take it).
function lookAtControls(nodes) {
  const hiddenStyle = (el) => { const cs = getComputedStyle(el); return cs.display === 'none' || cs.visibility === 'hidden'; };
  const textOf = (el) => {
    let s = '';
    for (const c of el.childNodes) {
      if (c.nodeType === 3) s += c.textContent;
      if (c.nodeType !== 1 || c.getAttribute('aria-hidden') === 'true' || hiddenStyle(c) || c.matches('input,textarea,select')) continue;
      s += ' ' + ((c.getAttribute('aria-label') || '').trim() || textOf(c)) + ' ';
    }
    return s;
  };
  const nameOf = (el) => {
    const label = (el.getAttribute('aria-label') || '').trim();
    if (label) return label;
    if (el.matches('input,textarea,select')) {
      if (el.labels && el.labels.length) return textOf(el.labels[0]).trim();
      return (el.getAttribute('placeholder') || el.title || '').trim();
    }
    return textOf(el).trim() || (el.title || '').trim();
  };
  // Whether scrolling the element's scroll containers can bring it into the window.
  const reachable = (el) => {
    const box = el.getBoundingClientRect();
    if (!el.getClientRects().length || box.width <= 0 || box.height <= 0) return 'not drawn (no size)';
    let r = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    // What lies in a fixed layer (a cover of the whole window) is clipped only by an ancestor
    // that holds fixed boxes (a transform, a filter, contained paint), not by the app's column.
    let fixed = getComputedStyle(el).position === 'fixed';
    for (let a = el.parentElement; a && a !== document.documentElement && a !== document.body; a = a.parentElement) {
      const cs = getComputedStyle(a);
      if (fixed && cs.transform === 'none' && cs.filter === 'none' && !/paint|strict|content|layout/.test(cs.contain)) continue;
      fixed = cs.position === 'fixed';
      const ar = a.getBoundingClientRect();
      for (const [lo, hi, oLo, oHi, overflow, scroll, size] of [
        ['left', 'right', ar.left, ar.right, cs.overflowX, a.scrollLeft, a.scrollWidth],
        ['top', 'bottom', ar.top, ar.bottom, cs.overflowY, a.scrollTop, a.scrollHeight]]) {
        if (overflow === 'visible') continue;
        if (overflow === 'auto' || overflow === 'scroll') {
          const at = r[lo] - oLo + scroll;  // where it lies in the scrolled content
          if (at + (r[hi] - r[lo]) <= 0 || at >= size) return 'outside what its scroll area holds';
          const extent = Math.min(r[hi] - r[lo], oHi - oLo);
          const start = Math.max(oLo, Math.min(r[lo], oHi - extent));
          r = { ...r, [lo]: start, [hi]: start + extent };
        } else if (r[hi] <= oLo || r[lo] >= oHi) {
          return 'cut off by ' + (a.getAttribute('data-testid') || a.className || a.tagName);
        }
      }
    }
    if (r.right <= 0 || r.left >= innerWidth || r.bottom <= 0 || r.top >= innerHeight) return 'outside the window';
    return '';
  };
  const squash = (s) => s.replace(/\s+/g, '');
  const problems = [];
  const controls = 'button,a[href],input:not([type=hidden]),select,textarea,summary,[role],[data-a]';
  // What a closed layer (a menu, a sheet, a popup) leaves behind takes room and may take taps,
  // though nothing of it is drawn: a person sees nothing there, a screen reader finds controls.
  for (const el of document.querySelectorAll(controls)) {
    const box = el.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0 || el.closest('[aria-hidden="true"]')) continue;
    if (!el.checkVisibility({ contentVisibilityAuto: true, opacityProperty: true, visibilityProperty: true }))
      problems.push(el.tagName.toLowerCase() + '.' + el.className + ' "' + el.textContent.trim().slice(0, 40) + '" ' +
        Math.round(box.width) + 'x' + Math.round(box.height) + ': left in the page, not drawn');
  }
  // A symbol the catalogue lacks is drawn as an empty box.
  for (const el of document.querySelectorAll('.sym.missing')) {
    if (el.checkVisibility()) problems.push('symbol "' + el.getAttribute('data-symbol') + '": drawn as an empty box');
  }
  const menus = [...document.querySelectorAll('details.menu')].filter((d) => !d.open);
  for (const d of menus) d.open = true;
  const named = new Set();
  for (const n of nodes) {
    const what = n.kind + (n.id ? ' ' + n.id : '') + (n.name ? ' "' + n.name + '"' : '');
    const el = document.querySelector('[data-k="' + CSS.escape(n.k) + '"]');
    if (!el) { problems.push(what + ': not on the page'); continue; }
    let ctl = el;
    if (n.kind === 'Toggle') ctl = el.querySelector('input') || el;
    if (n.kind === 'Picker') ctl = el.querySelector('select') || el;
    if (n.kind === 'Menu') ctl = el.querySelector(':scope > summary') || el;
    named.add(ctl);
    const name = nameOf(ctl);
    if (!name) problems.push(what + ': no accessible name');
    else if (n.name && n.kind !== 'TextField' && n.kind !== 'SecureField' && n.kind !== 'TextEditor' && squash(name) !== squash(n.name))
      problems.push(what + ': named "' + name + '" on the page');
    if (n.disabled && !(ctl.disabled || ctl.getAttribute('aria-disabled') === 'true')) problems.push(what + ': disabled, not marked so');
    if (n.where === 'hidden' || n.where === 'row') continue;
    if (hiddenStyle(el)) { problems.push(what + ': hidden on the page'); continue; }
    const why = reachable(el);
    if (why) problems.push(what + ': ' + why);
  }
  // The controls the page draws itself (tab bar, back button) and any other need names too.
  for (const el of document.querySelectorAll('button,a[href],input:not([type=hidden]),select,textarea,summary,[role=button]')) {
    if (named.has(el) || !el.getClientRects().length || el.closest('[aria-hidden="true"]')) continue;
    if (!nameOf(el)) problems.push(el.tagName.toLowerCase() + '.' + el.className + ': no accessible name');
  }
  for (const d of menus) d.open = false;
  return problems;
}

// The roles of what a person operates, as the browser's accessibility tree names them.
const controlRoles = new Set(['button', 'link', 'textbox', 'searchbox', 'checkbox', 'switch', 'radio', 'combobox', 'listbox',
  'option', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'tab', 'slider', 'spinbutton']);

// Every control in the browser's own accessibility tree of `page` (as a screen reader gets it),
// with its name: one without a name, or named with an icon font's glyph (read out as noise),
// is a fault.
async function unnamedControls(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const problems = [];
    for (const n of nodes) {
      const role = n.role?.value;
      if (n.ignored || !controlRoles.has(role)) continue;
      const name = String(n.name?.value || '');
      const fault = !name.trim() ? 'no accessible name' : /[\uE000-\uF8FF]/u.test(name) ? 'named with an icon glyph ("' + name + '")' : '';
      if (!fault) continue;
      let where = '';
      if (n.backendDOMNodeId) {
        try {
          const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: n.backendDOMNodeId });
          const { result } = await cdp.send('Runtime.callFunctionOn', {
            objectId: object.objectId, returnByValue: true,
            functionDeclaration: 'function () { const t = this.closest("[data-testid]"); const b = this.getBoundingClientRect(); ' +
              'return this.tagName.toLowerCase() + "." + this.className + (t ? " in " + t.getAttribute("data-testid") : "") + ' +
              '" " + Math.round(b.width) + "x" + Math.round(b.height); }',
          });
          where = result.value;
        } catch { where = 'node ' + n.backendDOMNodeId; }
      }
      problems.push(role + ' ' + where + ': ' + fault);
    }
    return problems;
  } finally {
    await cdp.detach().catch(() => {});
  }
}

// A screenshot of a page that may have been behind another one: headless Chromium at times
// draws no frame for a page just brought back to the front, until it is brought there again.
export async function screenshot(page, file) {
  try {
    await page.screenshot({ path: file, timeout: 10000 });
  } catch {
    await page.bringToFront();
    await page.screenshot({ path: file, timeout: 10000 });
  }
}

// The host's tree as of the very redraw the page shows, once the host has laid the screen out for
// the window the page now has: a screen still settling (a button enabled a moment later, the
// layout of the size before a resize) is looked at once it has settled, as a person would.
async function settledInventory(page, what) {
  const base = page.url().replace(/[?#].*$/, '').replace(/[^/]*$/, '');
  for (const deadline = Date.now() + 15000; ;) {
    const res = await page.request.get(base + 'inventory.json');
    if (!res.ok()) fail(what + ': the host gave no inventory (' + res.status() + '): a build without test hooks?');
    const inventory = await res.json();
    const { shown, column } = await page.evaluate(() => {
      const r = (document.querySelector('.layer.window') || document.querySelector('.phone') || document.body).getBoundingClientRect();
      return { shown: Number(document.body.getAttribute('data-ready')) || 0, column: { w: Math.round(r.width), h: Math.round(r.height) } };
    });
    const laidOut = inventory.window.w === column.w && inventory.window.h === column.h;
    if (shown === inventory.seq && laidOut) return inventory;
    if (Date.now() > deadline)
      fail(what + ': the page did not take redraw ' + inventory.seq + ' (it has ' + shown + ')' +
        (laidOut ? '' : ', laid out for ' + JSON.stringify(inventory.window) + ' in a column of ' + JSON.stringify(column)));
    await delay(shown > inventory.seq ? 0 : 100);
  }
}

// Gives the page's window another size and waits until the host has drawn the screen for it.
export async function resizeWindow(page, size) {
  await page.setViewportSize(size);
  await settledInventory(page, 'the window at ' + size.width + 'x' + size.height);
}

// The look at the page described at the top of this file.
export async function checkPage(page, what, { sizes = checkSizes, screenshots } = {}) {
  const ready = async () => Number(await page.getAttribute('body', 'data-ready')) || 0;
  const original = page.viewportSize();
  const problems = [];
  try {
    for (const [width, height] of sizes) {
      await page.setViewportSize({ width, height });
      let found;
      for (let tries = 0; ; ++tries) {
        const inventory = await settledInventory(page, what);
        // Measured where things come to rest: after the transitions under way (a sheet sliding in).
        await page.evaluate(() => Promise.all(document.getAnimations()
          .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        found = await page.evaluate(lookAtControls, inventory.nodes);
        if (!found.length || tries === 3 || (await ready()) === inventory.seq) break;
      }
      for (const p of found) problems.push(width + 'x' + height + ' ' + p);
      if (screenshots && width === 1280 && height === 720) {
        mkdirSync(screenshots, { recursive: true });
        await screenshot(page, path.join(screenshots, what.replace(/[^\p{L}\p{N}.-]+/gu, '_') + '.png'));
      }
    }
  } finally {
    if (original) await resizeWindow(page, original);
  }
  for (const p of await unnamedControls(page)) problems.push(p);
  const errors = consoleErrors.get(page) || [];
  for (const e of errors.splice(0)) problems.push('console error: ' + e);
  if (problems.length) fail('the page of ' + what + ' does not show what the tree holds:\n  ' + [...new Set(problems)].join('\n  '));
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

// The pages of a test with several people, each watched for errors (into `into`) under its
// person's name; on a failure `screenshots()` keeps each as <test>_failed_<who>.png in `outDir`.
export function watchedPages(into, outDir, test) {
  const pages = [];
  const watch = (page, who) => {
    pages.push([who, page]);
    watchPageErrors(page, into, who);
  };
  // `page`, watched as `who`, at `url`.
  const show = async (page, who, url) => {
    watch(page, who);
    await page.goto(url);
    return page;
  };
  return {
    watch,
    show,
    // A new page of `browser`, watched as `who`, at `url`.
    open: async (browser, who, url) => show(await browser.newPage(), who, url),
    async screenshots() {
      for (const [who, page] of pages) await page.screenshot({ path: path.join(outDir, test + '_failed_' + who + '.png') }).catch(() => {});
    },
  };
}

// Where the glyphs of the text in what `selector` matches lie, and its box: a text's own box can
// be larger than its words, or its words spill out of it.
export const glyphsAndBox = (page, selector) => page.$eval(selector, (el) => {
  const glyphs = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let t = walk.nextNode(); t; t = walk.nextNode()) {
    const range = document.createRange();
    range.selectNodeContents(t);
    for (const q of range.getClientRects()) {
      if (!q.width) continue;
      glyphs.left = Math.min(glyphs.left, q.left); glyphs.top = Math.min(glyphs.top, q.top);
      glyphs.right = Math.max(glyphs.right, q.right); glyphs.bottom = Math.max(glyphs.bottom, q.bottom);
    }
  }
  const r = el.getBoundingClientRect();
  return { glyphs, box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom } };
});

// Whether `glyphs` sit in the middle of `box`, within `dx` and `dy` pixels.
export const centredIn = ({ glyphs, box }, dx = 1.5, dy = 2.5) => {
  const mid = (b, a, z) => (b[a] + b[z]) / 2;
  return glyphs.left >= box.left && glyphs.right <= box.right && glyphs.top >= box.top - 1 && glyphs.bottom <= box.bottom + 1 &&
    Math.abs(mid(glyphs, 'left', 'right') - mid(box, 'left', 'right')) <= dx && Math.abs(mid(glyphs, 'top', 'bottom') - mid(box, 'top', 'bottom')) <= dy;
};

// Runs `body(size)` at each window size (its name as "WxH"), once two frames have been drawn at
// it, and gives the page its size back after.
export async function atEachSize(page, body, sizes = checkSizes) {
  const original = page.viewportSize();
  try {
    for (const [width, height] of sizes) {
      await resizeWindow(page, { width, height });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await body(width + 'x' + height);
    }
  } finally {
    await resizeWindow(page, original);
  }
}

// The file chooser that `open` brings up. A chooser opens only right after a tap: on a machine
// so loaded that the page hears of it too late, it asks for one more tap first.
export async function chooseFiles(page, open, timeout = 30000) {
  const chooser = page.waitForEvent('filechooser', { timeout });
  const prompt = sel('FilePickerPrompt');
  page.waitForSelector(prompt, { timeout }).then(() => page.click(prompt + ' button:has-text("选择文件")')).catch(() => {});
  await open();
  return chooser;
}

// Drags from the middle of the element by (dx, dy), through a midpoint, in steps the page hears as moves.
export async function drag(page, selector, dx, dy) {
  const box = await (await page.$(selector)).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}

// Taps `target` until `shown` shows: a tap the page lost (one before its connection to the app,
// one a redraw swallowed) is tapped again, as a person would. `afterMiss` runs before each retry.
export async function tapUntilShown(page, target, shown, what, timeout = 30000, { afterMiss } = {}) {
  for (const deadline = Date.now() + timeout; ;) {
    await page.click(target, { timeout: 3000 }).catch(() => {});
    if (await page.waitForSelector(shown, { timeout: 3000 }).then(() => true, () => false)) return;
    if (Date.now() > deadline) fail('waited in vain for ' + what);
    if (afterMiss) await afterMiss();
  }
}

// Opens the page `shown` by tapping `target` on a list page, as tapUntilShown does. A tap the list
// moved under (a section that appeared above the row) opens a neighbour's page instead: that page
// is left by its back button and the row tapped again.
export const openFromList = (page, target, shown, what, timeout = 60000) => tapUntilShown(page, target, shown, what, timeout, {
  afterMiss: () => page.locator('.navbar .back:visible').last().click({ timeout: 3000 }).catch(() => {}),
});

// Polls a condition from here (the app's page allows no evaluated script). `what` may be a
// function, asked at the failure, to say what the page held then.
export async function until(condition, what, timeout = 15000) {
  for (const deadline = Date.now() + timeout; !(await condition());) {
    if (Date.now() > deadline) fail('waited in vain for ' + (typeof what === 'function' ? await what() : what));
    await delay(100);
  }
}

async function cleanUp() {
  await Promise.all(programs.map((p) => p.stop()));
  for (const dir of folders) rmSync(dir, { recursive: true, force: true });
}

// Runs the test's body, always stops every program and removes every folder, and reports it: a
// program that crashed on its way out fails a test whose body passed.
export function runTest(body) {
  let failure = null;
  body()
    .catch((e) => { failure = e; })
    .then(cleanUp)
    .then(() => {
      if (failure) console.error(failure);
      if (uncleanStops.length) console.error(uncleanStops.join('\n\n'));
      if (failure || uncleanStops.length) process.exitCode = 1;
      else console.log('1 passed, 0 failed');
    });
}
