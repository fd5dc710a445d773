// Loads the demo screens through the web host in Debian's Chromium, drives them like a user
// and checks the page after each step. Usage: node web_host.test.mjs <demo executable> <output dir>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { checkPage, fail, forgetConsoleErrors, launchChromium, runTest, start, usingBrowser } from './lib/harness.mjs';
import { startForeignSite } from './lib/foreign_site.mjs';

const [demoPath, outDir = '.'] = process.argv.slice(2);
if (!demoPath) {
  console.error('usage: web_host.test.mjs <demo executable> [output dir]');
  process.exit(2);
}

// Waits for the next redraw the host pushes after an action.
async function afterRedraw(page, action) {
  const before = await page.evaluate(() => document.body.getAttribute('data-ready'));
  await action();
  await page.waitForFunction((b) => document.body.getAttribute('data-ready') !== b, before, { timeout: 5000 });
}

async function checkRefusals(browser, url) {
  const page = await browser.newPage();
  try {
    const origin = new URL(url).origin;
    for (const target of [origin + '/', origin + '/app.js', origin + '/' + '0'.repeat(64) + '/']) {
      const res = await page.goto(target);
      if (res.status() !== 403) fail('an address without the secret was served: ' + target + ' ' + res.status());
      if ((await page.content()).includes('data-testid')) fail('a refusal showed the app: ' + target);
    }
    const wsUrl = url.replace(/^http:/, 'ws:') + 'ws';
    const foreign = await startForeignSite(wsUrl);
    try {
      await page.goto('http://127.0.0.1:' + foreign.address().port + '/');
      await page.waitForFunction(() => document.title !== 'pending', null, { timeout: 10000 });
      const outcome = await page.title();
      if (outcome !== 'refused') fail('a WebSocket from another origin was ' + outcome);
    } finally {
      foreign.close();
    }
  } finally {
    await page.close();
  }
}

runTest(async () => {
  const demo = start(demoPath);
  const url = (await demo.waitFor(/LISTENING (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)/, { what: 'the demo address', timeout: 20000 }))[1];
  const { child } = demo;
  const { browser } = await launchChromium({
    bypassCSP: true,  // the test's own probes are evaluated scripts
    extraArgs: ['--disable-quic'],
  });
  await usingBrowser(browser, async () => {
    await checkRefusals(browser, url);

    const page = browser.pages()[0] || await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(url);
    await page.waitForFunction(() => document.body.getAttribute('data-ready'), null, { timeout: 10000 });

    // A device request runs the page's handler by name; its bytes come back by upload.
    await page.click('[data-testid="DeviceButton"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="DeviceResult"]').textContent === '5 HELLO',
      null, { timeout: 10000 });

    // A media address under the secret loads in the page; without the secret it is refused.
    const picture = (testId) => {
      const el = document.querySelector(`[data-testid="${testId}"]`);
      const img = el && (el.tagName === 'IMG' ? el : el.querySelector('img'));
      return img && img.complete && img.naturalWidth === 2 ? img.src : '';
    };
    await page.waitForFunction(picture, 'ServedPicture', { timeout: 10000 });
    const src = await page.evaluate(picture, 'ServedPicture');
    if (!src.startsWith(url + 'media/')) fail('the picture is not under the secret: ' + src);
    // A picture the screen has as bytes is served the same way, not drawn as a placeholder.
    await page.waitForFunction(picture, 'BytesPicture', { timeout: 10000 });
    const bytesSrc = await page.evaluate(picture, 'BytesPicture');
    if (!bytesSrc.startsWith(url + 'media/') || bytesSrc === src) fail('the picture from bytes has no address of its own: ' + bytesSrc);
    const bare = await page.evaluate(async (s) => (await fetch(s.replace(/\/[0-9a-f]{64}\//, '/'))).status, src);
    if (bare !== 403) fail('a media address without the secret answered ' + bare);
    forgetConsoleErrors(page, /status of 403/);
    await checkPage(page, 'the demo list');

    // Escaped data stays text.
    const row3 = await page.textContent('[data-testid="NoteRow-3"]');
    if (!row3.includes('<b>不是粗体</b> & "引号"')) fail('markup in data was not shown as text: ' + row3);
    if (await page.$('[data-testid="NoteRow-3"] b')) fail('markup in data became an element');

    // Tap a button: the count label changes, and only by a patch.
    const listBefore = await page.evaluateHandle(() => document.querySelector('[data-testid="NoteList"]'));
    await afterRedraw(page, () => page.click('[data-testid="IncrementButton"]'));
    await afterRedraw(page, () => page.click('[data-testid="IncrementButton"]'));
    const count = await page.textContent('[data-testid="CountLabel"]');
    if (count.trim() !== '计数 2') fail('count label after two taps: ' + count);
    const sameList = await page.evaluate((el) => el === document.querySelector('[data-testid="NoteList"]'), listBefore);
    if (!sameList) fail('the redraw rebuilt the list instead of patching the label');

    // Type into a field: the greeting follows, and the field keeps the focus.
    await page.click('[data-testid="NameField"]');
    await afterRedraw(page, () => page.keyboard.type('小明'));
    await page.waitForFunction(() => document.querySelector('[data-testid="Greeting"]').textContent === '你好，小明');
    const focused = await page.evaluate(() => document.activeElement && document.activeElement.getAttribute('data-testid'));
    if (focused !== 'NameField') fail('typing lost the focus to ' + focused);

    // A code field behind its row, with a host slower than the page: the redraws of the first
    // keys reach the page after the person tapped elsewhere and draw the field anew. The keys
    // typed after the next tap on the row follow the first ones.
    const codeIs = (text) => page.waitForFunction((t) => document.querySelector('[data-testid="CodeShown"]').textContent === t,
      text, { timeout: 5000 }).catch(async () => fail('the code shown is "' +
        await page.textContent('[data-testid="CodeShown"]') + '", not "' + text + '"'));
    child.kill('SIGSTOP');
    try {
      await page.click('[data-testid="CodeBoxes"]');
      await page.keyboard.type('12');
      await page.click('[data-testid="CountLabel"]');
    } finally {
      child.kill('SIGCONT');
    }
    await codeIs('12');
    await page.click('[data-testid="CodeBoxes"]');
    await page.keyboard.type('34');
    await codeIs('1234');
    const code = await page.inputValue('[data-testid="CodeField"]');
    if (code !== '1234') fail('the code field holds "' + code + '"');

    // Open a sheet, use it, dismiss it by the grabber.
    await afterRedraw(page, () => page.click('[data-testid="NoteRow-1"]'));
    await page.waitForSelector('[data-layer="sheet"] [data-testid="SheetTitle"]');
    const title = await page.textContent('[data-testid="SheetTitle"]');
    if (title !== '第一条') fail('sheet title: ' + title);
    await afterRedraw(page, () => page.click('[data-testid="LikeButton"]'));
    const likes = await page.textContent('[data-testid="LikeButton"]');
    if (!likes.includes('点赞 1')) fail('like button after a tap: ' + likes);
    await checkPage(page, 'a sheet');

    // One screenshot with Chinese text, which must be drawn in a CJK font.
    mkdirSync(outDir, { recursive: true });
    const shot = path.join(outDir, 'web_host_sheet_zh.png');
    await page.screenshot({ path: shot });
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '[data-testid="ChineseText"]' });
    await cdp.send('CSS.enable');
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    const cjk = fonts.filter((f) => /CJK|Noto Sans SC|Noto Serif SC|WenQuanYi|Droid Sans Fallback/i.test(f.familyName));
    if (cjk.length === 0) fail('Chinese text is not drawn in a CJK font: ' + JSON.stringify(fonts));

    await afterRedraw(page, () => page.click('[data-layer="sheet"] .grabber'));
    if (await page.$('[data-layer="sheet"]')) fail('the sheet is still shown after the swipe-down');

    // Reopen it and close it by its own button; the alert and navigation work too.
    await afterRedraw(page, () => page.click('[data-testid="NoteRow-2"]'));
    await afterRedraw(page, () => page.click('[data-testid="CloseSheet"]'));
    if (await page.$('[data-layer="sheet"]')) fail('the sheet is still shown after its close button');

    await afterRedraw(page, () => page.click('[data-testid="ResetButton"]'));
    await page.waitForSelector('[data-layer="alert"]');
    await checkPage(page, 'an alert');
    await afterRedraw(page, () => page.click('[data-layer="alert"] .alert-btn.destructive'));
    const reset = await page.textContent('[data-testid="CountLabel"]');
    if (reset.trim() !== '计数 0') fail('count after reset: ' + reset);

    await afterRedraw(page, () => page.click('[data-testid="AboutLink"]'));
    await page.waitForSelector('[data-testid="AboutTitle"]');
    // A column framed to all the room it is offered sits in the middle of it, as on the device.
    const about = await page.$eval('[data-testid="AboutPage"]', (el) => {
      const box = (e) => e.getBoundingClientRect();
      return { page: box(el), title: box(el.querySelector('[data-testid="AboutTitle"]')), link: box(el.querySelector('.link')) };
    });
    const contentMiddle = (about.title.top + about.link.bottom) / 2;
    const pageMiddle = (about.page.top + about.page.bottom) / 2;
    if (about.page.height < 300 || Math.abs(contentMiddle - pageMiddle) > 2)
      fail('the about column is not in the middle of its page: ' + JSON.stringify(about));
    await checkPage(page, 'a pushed page');
    await afterRedraw(page, () => page.click('.navbar .back'));
    await page.waitForSelector('[data-testid="CountLabel"]');

    // Choosing an item of a row's context menu closes the menu, and the item's tap reaches the host.
    await page.click('[data-testid="NoteRow-1"]', { button: 'right' });
    await page.waitForSelector('.ctx-menu.open');
    await afterRedraw(page, () => page.click('.ctx-menu.open .btn'));
    const copies = await page.textContent('[data-testid="CopyCount"]');
    if (copies.trim() !== '复制 1') fail('the context menu item was heard as: ' + copies);
    if (await page.$('.ctx-menu.open')) fail('the context menu stayed open after its item was chosen');
    await checkPage(page, 'the list after a context menu');

    // A press whose element a redraw replaces before the release is still one tap on it, by
    // mouse or by finger; a release where that element no longer lies is none, not even on
    // what lies there now.
    await afterRedraw(page, () => page.click('[data-testid="TapsLink"]'));
    await page.waitForSelector('[data-testid="PressedButton"]');
    await checkPage(page, 'the taps page');
    const hits = async () => Number((await page.textContent('[data-testid="PressCount"]')).replace(/\D/g, ''));
    // A tap sent after the others is drawn once the host has handled all of them.
    const settle = async () => {
      const title = await page.textContent('[data-testid="PressedButton"]');
      await page.click('[data-testid="TickButton"]');
      await page.waitForFunction((t) => document.querySelector('[data-testid="PressedButton"]').textContent !== t, title,
        { timeout: 5000 });
    };
    const pointers = {
      mouse: {
        down: async (x, y) => { await page.mouse.move(x, y); await page.mouse.down(); },
        up: () => page.mouse.up(),
      },
      touch: {
        down: (x, y) => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }),
        up: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
      },
    };
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const pressCases = [
      { name: 'a button left alone, by mouse', pointer: 'mouse', at: '[data-testid="PressedButton"]', by: null, taps: 1 },
      { name: 'a button left alone, by finger', pointer: 'touch', at: '[data-testid="PressedButton"]', by: null, taps: 1 },
      { name: 'a button drawn anew, by mouse', pointer: 'mouse', at: '[data-testid="PressedButton"]', by: 'TickButton', taps: 1 },
      { name: 'a button drawn anew, by finger', pointer: 'touch', at: '[data-testid="PressedButton"]', by: 'TickButton', taps: 1 },
      { name: 'a button drawn anew further down, by mouse', pointer: 'mouse', at: '[data-testid="PressedButton"]', by: 'ShoveButton', taps: 0 },
      { name: 'a button drawn anew further down, by finger', pointer: 'touch', at: '[data-testid="PressedButton"]', by: 'ShoveButton', taps: 0 },
      { name: 'a tab of a tab bar drawn anew', pointer: 'mouse', at: '.tabbar .tab[data-i="1"]', by: 'TickButton', shows: 'SecondTab' },
    ];
    for (const c of pressCases) {
      const before = await hits();
      const el = await page.$(c.at);
      const box = await el.boundingBox();
      const pointer = pointers[c.pointer];
      if (c.by) {
        // The host hears the other tap only after the press: its redraw lands between press and release.
        child.kill('SIGSTOP');
        try {
          await page.click(`[data-testid="${c.by}"]`);
          await pointer.down(box.x + box.width / 2, box.y + box.height / 2);
        } finally {
          child.kill('SIGCONT');
        }
        await page.waitForFunction((e) => !e.isConnected, el, { timeout: 5000 })
          .catch(() => fail(c.name + ': the pressed element was not drawn anew'));
      } else {
        await pointer.down(box.x + box.width / 2, box.y + box.height / 2);
      }
      await pointer.up();
      if (c.shows) {
        await page.waitForSelector(`[data-testid="${c.shows}"]`, { timeout: 5000 }).catch(() => fail(c.name + ': the tap was lost'));
        continue;
      }
      await settle();
      const taps = (await hits()) - before;
      if (taps !== c.taps) fail(c.name + ': ' + taps + ' taps reached the host, not ' + c.taps);
    }

    // A press held past its long press's hold time is that long press alone: its release taps
    // nothing. A short press on the same element still taps it.
    await page.click('.tabbar .tab[data-i="0"]');
    await page.waitForSelector('[data-testid="HoldTarget"]');
    const holds = async () => Number((await page.textContent('[data-testid="HoldTarget"]')).replace(/\D/g, ''));
    for (const pointer of ['mouse', 'touch']) {
      const box = await (await page.$('[data-testid="HoldTarget"]')).boundingBox();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      const before = { hits: await hits(), holds: await holds() };
      await pointers[pointer].down(x, y);
      await page.waitForFunction((n) => Number(document.querySelector('[data-testid="HoldTarget"]').textContent.replace(/\D/g, '')) > n,
        before.holds, { timeout: 5000 }).catch(() => fail('a held press by ' + pointer + ' was no long press'));
      await pointers[pointer].up();
      await pointers[pointer].down(x, y);
      await pointers[pointer].up();
      await settle();
      const taps = (await hits()) - before.hits;
      if (taps !== 1) fail('a long press and a tap by ' + pointer + ' reached the host as ' + taps + ' taps, not 1');
      if ((await holds()) - before.holds !== 1) fail('a long press and a tap by ' + pointer + ' made ' + ((await holds()) - before.holds) + ' long presses');
    }
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });

    if (errors.length) fail('page errors: ' + errors.join('; '));
    console.log('screenshot ' + shot + '; CJK font ' + cjk.map((f) => f.familyName).join(', '));
  });
});
