// Every page the Me tab opens, in Chromium against the development server: Alice signs in and
// opens each of its rows in turn. Each page is looked at with checkPage at every window size
// (what the tree holds is on the page, named, and can be reached), and Alice comes back to the
// Me list from it with the back button. On the encryption page she goes through the identity
// reset's steps, which end in the word that nothing was reset. Last, she searches what she has
// written: she sends Bob a message, then on the search page finds their chat by his name and the
// message by a word of it, titled by the chat's name, and its result opens their chat.
// Usage: node me_pages.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import path from 'node:path';
import { args, checkPage, openFromList, runTest, sel, tapUntilShown, until } from './lib/harness.mjs';
import { inChat, rowOf, typeAndSend } from './lib/chat.mjs';
import { asAlice } from './lib/sign_in.mjs';

const [appPath, serverPath, shots] = args('me_pages.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);
const outDir = path.join(shots, 'me_pages');
const step = 60000;
const sent = '周末去爬山 hiking 吗';

// The rows of the Me list by the test identifier each carries, and what each page is called
// here. The friend list, privacy, block list, account security, developer options, the QR pages
// and the profile editor have tests of their own that look at them.
// Each page is known by the title its bar shows.
const rows = [
  ['MeRow-tags', 'tags', '标签'],
  ['MeRow-devices', 'signed-in devices', '已登录设备'],
  ['MeRow-encryption', 'encryption identity', '加密身份'],
  ['MeRow-securityCenter', 'security center', '安全中心'],
  ['MeRow-notifications', 'notifications', '通知'],
  ['MeRow-systemPermissions', 'system permissions', '系统权限'],
  ['MeRow-authorizedMiniApps', 'authorized mini programs', '已授权小程序'],
  ['MeRow-storage', 'storage', '存储'],
  ['MeRow-favorites', 'favorites', '收藏'],
  ['MeRow-files', 'files', '文件'],
  ['MeRow-appearance', 'appearance', '外观与字体'],
  ['MeRow-settings', 'settings', '设置'],
];

runTest(() => asAlice(appPath, serverPath, async (page) => {
  const meList = sel('MeRow-privacy');
  await tapUntilShown(page, 'button.tab:has-text("我的")', meList, 'the Me list', step);
  for (const [row, what, title] of rows) {
    await openFromList(page, sel(row), '.navbar:visible:has(.back) .navtitle:text-is("' + title + '")', 'the page of ' + what, step);
    if (row === 'MeRow-encryption') {
      // The reset's three steps end in the plain word that nothing was reset.
      await page.click(sel('ResetAcknowledge'), { timeout: step });
      await page.fill(sel('ResetWordField'), 'RESET', { timeout: step });
      await page.click(sel('ResetContinue'), { timeout: step });
      await page.click(sel('ResetConfirm'), { timeout: step });
      await page.waitForSelector(sel('ResetUnavailable') + ':has-text("当前版本无法重置加密身份，身份未更改")', { timeout: step });
    }
    await checkPage(page, what, { screenshots: outDir });
    await page.locator('.navbar .back:visible').last().click({ timeout: step });
    await page.locator(meList).waitFor({ timeout: step });
  }

  // Search: the chat by the friend's name, the message by a word of it.
  await tapUntilShown(page, 'button.tab:has-text("消息")', rowOf('Bob'), 'the chat list', step);
  await page.click(rowOf('Bob'), { timeout: step });
  await typeAndSend(page, sent);
  await page.waitForSelector(inChat(':text("' + sent + '")'), { timeout: step });
  await page.locator(sel('ChatBackButton') + ':visible, .navbar .back:visible').first().click({ timeout: step });
  await tapUntilShown(page, 'button.tab:has-text("我的")', meList, 'the Me list', step);
  await page.locator(sel('GlobalSearchEntry')).click({ timeout: step });
  const field = page.locator(sel('GlobalSearchField'));
  const results = (section) => page.locator(sel('GlobalSearchSection-' + section) + ' [data-testid^="GlobalSearchResult-"]');
  await field.fill('Bob', { timeout: step });
  await results('conversations').filter({ hasText: 'Bob' }).first().waitFor({ timeout: step });
  await checkPage(page, 'search results for a name', { screenshots: outDir });
  // Words the full-text index holds come back marked in an excerpt; others (Chinese, which
  // it does not split into words) find the whole message.
  for (const [words, marked] of [['爬山', ''], ['hiking', 'hiking']]) {
    await field.fill(words, { timeout: step });
    const hit = results('chatHistory').first();
    // Titled as the chat is in the list; read once the results of these words are drawn.
    let title = '', shown = '';
    await until(async () => {
      if (!(await hit.filter({ hasText: sent }).count())) return false;
      title = ((await hit.locator('.t').first().textContent()) || '').trim();
      shown = (await hit.locator('.hl').allTextContents()).join('');
      return title === 'Bob' && shown === marked;
    }, () => '"' + words + '" to find the message titled "Bob" with "' + marked + '" marked (it reads "' + title + '" with "' + shown + '")', step);
  }
  await checkPage(page, 'search results for a message', { screenshots: outDir });
  await results('chatHistory').first().click({ timeout: step });
  await page.waitForSelector(inChat(':text("' + sent + '")'), { timeout: step });
}, { timeout: step }));
