// What a person sees, measured at a desktop window and a phone: a seeded person signs in by e-mail
// code and unlocks (the card as wide as its column), finds the list's times and the sheets'
// "取消" on one line, opens a chat from the list (header and composer inside the window, also
// once the chat is long), and opens the add-friend sheet (its field kept off the sheet's edges,
// typed text readable on it, its close control and section headers shown), and the contacts tab
// (the badge of a stranger's pending request whole inside its row, its count inside its circle).
// Usage: node look.test.mjs <zunora> <zuno_dev_server> <screenshot folder> <zuno_send_friend_request>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, atEachSize, centredIn, checkPage, fail, glyphsAndBox, launchChromium, resizeWindow, runTest, screenshot, sel,
  start, startDevServer, startZunora, until, usingBrowser,
} from './lib/harness.mjs';
import { seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir, requestPath] =
  args('look.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder', 'zuno_send_friend_request']);
const step = 60000;

// The boxes of what `selector` matches, with the lines their text takes.
const boxes = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((el) => {
  const r = el.getBoundingClientRect();
  // The lines of its visible text: the distinct tops of its text's boxes.
  const tops = new Set();
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let t = walk.nextNode(); t; t = walk.nextNode()) {
    if (!t.textContent.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    for (const q of range.getClientRects()) if (q.width > 0) tops.add(Math.round(q.top));
  }
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, lines: tops.size, text: el.textContent.trim() };
}));
// Each measure finds its element and reads it in one call: a redraw landing between a lookup and
// a read would hand the read a replaced element, with no style or box.
// What of the element's box no ancestor clips away, and its box.
const visiblePart = (page, selector) => page.$eval(selector, (el) => {
  const r = el.getBoundingClientRect();
  let v = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  for (let a = el.parentElement; a; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.overflowX === 'visible' && cs.overflowY === 'visible' && !/inset|rect|circle/.test(cs.clipPath)) continue;
    const c = a.getBoundingClientRect();
    v = { left: Math.max(v.left, c.left), top: Math.max(v.top, c.top), right: Math.min(v.right, c.right), bottom: Math.min(v.bottom, c.bottom) };
  }
  return { box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom }, visible: v };
});
const inWindow = (page, b) => b.top >= 0 && b.left >= 0 && b.bottom <= page.viewportSize().height + 0.5 && b.right <= page.viewportSize().width + 0.5;

// Relative luminance contrast of two "rgb(a)" colours, the second drawn over `base`.
function contrast(fg, bg, base) {
  const parse = (c) => c.match(/[\d.]+/g).map(Number);
  const over = (top, under) => { const a = top[3] ?? 1; return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)); };
  const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const b = over(parse(bg), parse(base)), f = over(parse(fg), b);
  const [hi, lo] = [lum(f), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const { server, url } = await startDevServer(serverPath);
  // A stranger's friend request waits for Bob.
  const stranger = start(requestPath, [url, 'zuno_look_stranger', 'Bob']);
  await stranger.waitFor(/^requested \d+$/m, { what: 'the stranger\'s friend request' });
  const app = await startZunora(appPath, url);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    const problems = [];
    const expect = (ok, what) => { if (!ok) problems.push(what); };
    await page.goto(app.url);
    await signInByEmailCode(page, server, 'bob@zunora.test', { timeout: step });

    // The unlock card spans its column (the column's padding and the card's own aside).
    await page.waitForSelector(sel('UnlockIdentityScreen'), { timeout: step });
    await atEachSize(page, async (size) => {
      const [screen] = await boxes(page, sel('UnlockIdentityScreen'));
      const [field] = await boxes(page, sel('UnlockIdentityScreen') + ' input');
      const expected = Math.min(screen.width, 560) - 2 * 20 - 2 * 20;
      expect(Math.abs(field.width - expected) <= 4, size + ': the unlock field is ' + field.width + ' px wide, its column leaves ' + expected);
    });
    await checkPage(page, 'the unlock screen');
    await unlockIdentity(page, await seededPassphrase(server), { timeout: step, derivation: 180000 });

    // The list's times keep one line.
    await page.waitForSelector(sel('ConversationListScreen'), { timeout: step });
    await page.waitForSelector('[data-testid^="ConversationRow-"]:has-text("Alice")', { timeout: step });
    await atEachSize(page, async (size) => {
      for (const b of await boxes(page, '[data-testid^="ConversationRow-"] .t.tn, [data-testid^="ConversationRow-"] .t'))
        if (/^(刚刚|\d+(分钟|小时|天)前|昨天|\d{1,2}:\d{2})$/.test(b.text)) expect(b.lines === 1, size + ': "' + b.text + '" takes ' + b.lines + ' lines');
      // Each row keeps its avatar as drawn (as wide as high) and its words that never cut inside
      // its card: the preview's text gives up the room.
      const rows = await page.$$eval('[data-testid^="ConversationRow-"]', (all) => all.map((row) => {
        const card = row.querySelector(':scope > .h').getBoundingClientRect();
        const avatar = row.querySelector(':scope > .h > .z').getBoundingClientRect();
        const out = [...row.querySelectorAll(':scope > .h .t.tn')].filter((t) => {
          const range = document.createRange();
          range.selectNodeContents(t);
          const r = range.getBoundingClientRect();
          return r.width > 0 && (r.left < card.left - 0.5 || r.right > card.right + 0.5);
        }).map((t) => t.textContent);
        return { text: row.textContent.trim().slice(0, 12), avatar: [avatar.width, avatar.height], out };
      }));
      for (const r of rows) {
        expect(Math.abs(r.avatar[0] - r.avatar[1]) < 1, size + ': the avatar of "' + r.text + '" is drawn ' + r.avatar.join('x'));
        expect(r.out.length === 0, size + ': "' + r.out.join('", "') + '" run out of the card of "' + r.text + '"');
      }
    });
    await checkPage(page, 'the conversation list');

    // A chat opened from the list: its header and composer inside the window, also once long.
    await resizeWindow(page, { width: 1280, height: 720 });
    await page.click('[data-testid^="ConversationRow-"]:has-text("Alice")');
    await page.waitForSelector(sel('ChatScreen'), { timeout: step });
    const chatFits = async (when) => atEachSize(page, async (size) => {
      for (const id of ['ChatBackButton', 'GroupInfoButton', 'DirectChatInfoButton', 'Composer']) {
        for (const b of await boxes(page, sel(id))) expect(inWindow(page, b), size + ' ' + when + ': ' + id + ' reaches outside the window ' + JSON.stringify(b));
      }
    });
    await chatFits('on opening');
    const field = page.locator(sel('Composer') + ' textarea, ' + sel('Composer') + ' input[type="text"]').first();
    for (let i = 1; i <= 24; ++i) {
      await field.fill('第 ' + i + ' 条 line ' + i);
      await page.click(sel('Composer') + ' [aria-label="发送"]');
    }
    await page.waitForSelector(sel('ChatMessageList') + ' :text("第 24 条 line 24")', { timeout: step });
    await chatFits('after 24 messages');
    await screenshot(page, path.join(outDir, 'look_long_chat.png'));
    await checkPage(page, 'a long chat');
    await page.click(sel('ChatBackButton'));
    await page.waitForSelector(sel('ConversationListScreen'), { timeout: step });

    // The add-friend sheet.
    await page.click(sel('ConversationNewChatMenu') + ' > summary');
    await page.click('.menu-items [role="button"]:has-text("添加好友")');
    const sheet = sel('NewChatSheet-addFriend');
    await page.waitForSelector(sheet, { timeout: step });
    const input = page.locator(sheet + ' input[data-a="input"]').first();
    await input.fill('bob@zunora.test');
    await atEachSize(page, async (size) => {
      const panel = await page.$$eval('.layer .panel', (els) => { const r = els[els.length - 1].getBoundingClientRect(); return { left: r.left, right: r.right }; });
      // Measured again when a redraw replaced the field under the measure (a detached element
      // has no computed style).
      let look;
      await until(async () => (look = await page.$eval(sheet + ' input[data-a="input"]', (el) => {
        if (!el.isConnected) return null;
        const cs = getComputedStyle(el);
        // What the field's own grey is drawn over: the first ancestor with a background.
        let base = 'rgb(255,255,255)';
        for (let a = el.parentElement; a; a = a.parentElement) {
          const c = getComputedStyle(a).backgroundColor;
          if (!/rgba\(0, 0, 0, 0\)|transparent/.test(c)) { base = c; break; }
        }
        const r = el.getBoundingClientRect();
        const clip = cs.backgroundClip;
        const inset = clip === 'border-box' ? 0 : parseFloat(cs.borderLeftWidth);
        return { left: r.left + inset, right: r.right - (clip === 'border-box' ? 0 : parseFloat(cs.borderRightWidth)), color: cs.color, bg: cs.backgroundColor, base };
      }).catch(() => null)) && look.color && look.bg, size + ': the search field drawn', 15000);
      expect(look.left - panel.left >= 8 && panel.right - look.right >= 8,
        size + ': the search field is drawn ' + (look.left - panel.left) + ' / ' + (panel.right - look.right) + ' px from the sheet\'s edges');
      const ratio = contrast(look.color, look.bg, look.base);
      expect(ratio >= 4.5, size + ': typed text on the search field has contrast ' + ratio.toFixed(2));
      const headers = (await page.locator(sheet + ' .sech').allTextContents()).map((t) => t.trim());
      for (const h of ['搜索', '好友']) expect(headers.includes(h), size + ': no "' + h + '" header (has ' + JSON.stringify(headers) + ')');
      const [cancel] = await boxes(page, sheet + ' .navbar button:has-text("取消")');
      expect(cancel && inWindow(page, cancel) && cancel.lines === 1, size + ': the sheet\'s "取消" is not one visible line ' + JSON.stringify(cancel));
    });
    await checkPage(page, 'the add-friend sheet', { screenshots: outDir });
    await page.keyboard.press('Escape');
    await page.waitForSelector(sheet, { state: 'detached', timeout: step });

    // The contacts tab: the pending request's badge lies whole inside the "新的朋友" row.
    await page.click('button.tab:has-text("联系人")');
    const badge = sel('ContactsNewFriends') + ' ' + sel('QuickActionBadge');
    await page.waitForSelector(badge, { timeout: step });
    await atEachSize(page, async (size) => {
      const text = (await page.textContent(badge)).trim();
      expect(text === '1', size + ': the badge says "' + text + '", not the one pending request');
      const [row] = await boxes(page, sel('ContactsNewFriends'));
      const { box, visible } = await visiblePart(page, badge);
      const whole = ['left', 'top', 'right', 'bottom'].every((k) => Math.abs(box[k] - visible[k]) <= 0.5);
      expect(whole && box.right - box.left >= 18 && box.bottom - box.top >= 18,
        size + ': the badge is clipped to ' + JSON.stringify(visible) + ' of ' + JSON.stringify(box));
      expect(box.left >= row.left - 0.5 && box.right <= row.right + 0.5 && box.top >= row.top - 0.5 && box.bottom <= row.bottom + 0.5,
        size + ': the badge ' + JSON.stringify(box) + ' reaches outside its row ' + JSON.stringify(row));
      expect(inWindow(page, box), size + ': the badge is outside the window');
      // The count's glyphs sit in the middle of the circle.
      const count = await glyphsAndBox(page, badge);
      expect(centredIn(count), size + ': the count ' + JSON.stringify(count.glyphs) + ' is not in the middle of its circle ' + JSON.stringify(count.box));
    });
    await screenshot(page, path.join(outDir, 'look_contacts_badge.png'));
    await checkPage(page, 'the contacts tab with a pending request');

    if (problems.length) fail('what a person sees is off:\n  ' + problems.join('\n  '));
  });
});
