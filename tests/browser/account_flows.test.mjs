// The account's own flows in Chromium against the development server. A person makes the usual
// mistakes on the way in: a malformed e-mail address, a domain the suggestions put right, a
// user name's password confirmed wrongly; each is refused with a clear word until it is put
// right. A newcomer then signs up by e-mail code, looks at the security centre's two risky
// operations (neither button works before the person says they understood, and neither leaves
// the page), at the account-security page, changes privacy switches that are kept across leaving
// the page, reloading it and restarting the app, and clears the app's cache, which the storage
// summary then shows.
// Usage: node account_flows.test.mjs <zunora> <zuno_dev_server>
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  args, checkPage, fail, launchChromium, openFromList, runTest, sel, startDevServer, startZunora, tapUntilShown, until,
  usingBrowser,
} from './lib/harness.mjs';
import { enterFromIntro, signUpByEmailCode } from './lib/sign_in.mjs';

const [appPath, serverPath] = args('account_flows.test.mjs', ['zunora', 'zuno_dev_server']);
// Upper bounds on waits, wide enough for a loaded machine and a sanitizer build: a step of the
// page, and one that derives a key from the passphrase.
const step = 60000;
const derivation = 180000;
const newcomer = { email: 'flows.newcomer@gmail.com', nickname: 'Flows Newcomer', passphrase: '8642' };

const codeSentTo = (email) => 'e-mail code for ' + email + ':';
// The notice the wizard shows for its last refusal, by its message.
const notice = (page, message) => page.getByText(message, { exact: true });
const meList = sel('MeRow-privacy');
const back = (page) => page.locator('.navbar .back:visible').last().click({ timeout: step });
const switchOf = (id) => sel(id) + ' input';
const isOn = (page, id) => page.locator(switchOf(id)).isChecked();

// The storage summary's cache figure in bytes: "本地 … · 文档 … · 缓存 300 KB".
function cachedBytes(summary) {
  const m = summary.match(/缓存 (零|[\d.]+) ?(字节|KB|MB|GB)$/);
  if (!m) fail('the storage summary reads "' + summary + '"');
  if (m[1] === '零') return 0;
  return Number(m[1]) * { 字节: 1, KB: 1e3, MB: 1e6, GB: 1e9 }[m[2]];
}

// The code tab's mistakes: the person gets a word and no code until the address is right.
async function emailMistakes(page, server) {
  await page.click('[role="radiogroup"][aria-label="登录方式"] [role="radio"][data-v="邮箱验证码"]', { timeout: step });
  const field = page.getByPlaceholder('邮箱');
  const suggestions = page.locator(sel('EmailDomainSuggestions') + ' [role="button"]');
  // Without a domain the common ones are offered, and no code can be asked for yet.
  await field.fill('flows');
  // Each suggestion by its address (its two symbols are glyphs of the symbol font).
  const offered = async () => (await suggestions.locator('.t').allTextContents()).map((t) => t.trim()).join();
  await until(async () => (await offered()) === 'flows@gmail.com,flows@outlook.com,flows@yahoo.com,flows@icloud.com',
    async () => 'four domains offered for "flows" (offered: ' + (await offered()) + ')', step);
  if (!(await page.locator(sel('发送验证码')).isDisabled())) fail('a code can be asked for an address without "@"');
  // An address without a dot in it is refused when the code is asked for.
  const before = server.text.length;
  await field.fill('flows@example');
  await page.click(sel('发送验证码'), { timeout: step });
  await notice(page, '检查邮箱格式后再发送验证码。').waitFor({ timeout: step });
  await page.getByText('邮箱格式不正确', { exact: true }).waitFor({ timeout: step });
  if (await page.$(sel('OTPDigitCodeField'))) fail('the code entry shows for a malformed address');
  await checkPage(page, 'a malformed address refused');
  // A mistyped domain is put right by its one suggestion; the code goes to the corrected address.
  await field.fill('flows.newcomer@gmail.con');
  await until(async () => (await offered()) === newcomer.email,
    async () => 'the one suggestion "' + newcomer.email + '" for "gmail.con" (offered: ' + (await offered()) + ')', step);
  await suggestions.first().click();
  await until(async () => (await field.inputValue()) === newcomer.email, 'the suggestion taken into the field', step);
  await page.click(sel('发送验证码'), { timeout: step });
  await page.waitForSelector(sel('OTPDigitCodeField'), { timeout: step });
  await server.waitFor(codeSentTo(newcomer.email), { what: 'the code for the corrected address', from: before });
  if (server.text.slice(before).includes(codeSentTo('flows@example'))) fail('a code went to the malformed address');
  if (await notice(page, '检查邮箱格式后再发送验证码。').count()) fail('the malformed address\'s notice stays once it is put right');
}

// The user-name tab: an unknown name is offered its registration; a confirmation that differs
// is refused and keeps the person on the offer (cancelled before the next try, which takes the
// notice away), the matching one goes on to the profile.
async function userNameMistakes(page) {
  await page.click('[role="radiogroup"][aria-label="登录方式"] [role="radio"][data-v="用户名 / 密码"]', { timeout: step });
  // The tab's own fields, once drawn: typing into the field of the tab before would be lost.
  await page.waitForSelector(sel('PasswordField'), { timeout: step });
  await page.fill(sel('CredentialField'), 'flows_user', { timeout: step });
  await page.fill(sel('PasswordField'), 'flows-pass-1');
  const offer = () => tapUntilShown(page, sel('PasswordLoginButton'), 'text=该用户名未注册，再次输入密码即可完成注册',
    'the registration offered to an unknown user name', step);
  const mismatch = notice(page, '两次输入的密码不一致，请重新填写。');
  for (const [confirmation, refused] of [['flows-pass-2', true], ['FLOWS-PASS-1', true], ['flows-pass-1', false]]) {
    await offer();
    await page.fill(sel('RegisterConfirmField'), confirmation, { timeout: step });
    await page.click(sel('注册'));
    if (!refused) break;
    await mismatch.waitFor({ timeout: step });
    if (await page.getByPlaceholder('昵称').count()) fail('"' + confirmation + '" went on to the profile');
    await page.waitForSelector(sel('RegisterConfirmField'), { timeout: step });
    if (confirmation === 'flows-pass-2') await checkPage(page, 'a mismatched confirmation refused');
    await page.getByText('取消', { exact: true }).click({ timeout: step });
    await mismatch.waitFor({ state: 'detached', timeout: step });
  }
  await page.getByPlaceholder('昵称').waitFor({ timeout: step });
  if (await mismatch.count()) fail('the mismatch notice stays once the confirmation matches');
}

// The security centre's risky operations: the button works only once the person says they
// understood. Neither has a call, so a tap on it leaves the person on the page, signed in.
async function riskyOperations(page) {
  await openFromList(page, sel('MeRow-securityCenter'), sel('SecurityCenterScreen'), 'the security centre', step);
  const confirm = page.locator(sel('RiskConfirm'));
  const understood = switchOf('RiskUnderstood');
  // Opened afresh: the page left before is gone, the new one carries its title.
  const open = async (link, title) => {
    await page.waitForSelector(sel('RiskConfirmationScreen'), { state: 'hidden', timeout: step });
    await tapUntilShown(page, sel(link), sel('RiskConfirmationScreen'), 'the confirmation of ' + title, step);
    await page.locator('.navbar:visible:has(.back) .navtitle:text-is("' + title + '")').waitFor({ timeout: step });
  };
  for (const [link, title, carryOut] of [['SecurityFreeze', '冻结账号', true], ['SecurityCloseAccount', '注销账号', false]]) {
    await open(link, title);
    if (await page.isChecked(understood)) fail(title + ': the confirmation starts understood');
    if (!(await confirm.isDisabled())) fail(title + ': the button is enabled before the person understood');
    // A tap on the disabled button does nothing; the switch then turns it on and off again.
    await confirm.click({ force: true });
    await page.click(understood);
    await until(async () => !(await confirm.isDisabled()), title + ' enabled once understood', step);
    await checkPage(page, title + ' confirmation, understood');
    await page.click(understood);
    await until(() => confirm.isDisabled(), title + ' disabled again once the switch is off', step);
    await checkPage(page, title + ' confirmation');
    if (carryOut) {
      await page.click(understood);
      await until(async () => !(await confirm.isDisabled()), title + ' enabled again', step);
      await confirm.click();
      // No dialog, no new page: the confirmation stays as it was, its switch still on.
      await page.waitForSelector(sel('RiskConfirmationScreen'), { timeout: step });
      if (await page.locator('[data-a="alert"]').count()) fail(title + ': the tap opened a dialog');
      if (!(await page.isChecked(understood)) || await confirm.isDisabled()) fail(title + ': the tap changed the page');
    }
    await back(page);
    await page.waitForSelector(sel('SecurityCenterScreen'), { timeout: step });
  }
  // A new visit starts unconfirmed.
  await open('SecurityFreeze', '冻结账号');
  if (await page.isChecked(understood) || !(await confirm.isDisabled()))
    fail('the freeze confirmation keeps the last visit\'s state');
  await back(page);
  await page.waitForSelector(sel('SecurityCenterScreen'), { timeout: step });
  await back(page);
  await page.locator(meList).waitFor({ timeout: step });
}

// The privacy page's switches as the person left them: the two the server keeps, the one of this device.
async function expectPrivacy(page, expected, when) {
  await openFromList(page, meList, sel('PrivacySettingsScreen'), 'the privacy page ' + when, step);
  let seen = {};
  await until(async () => {
    for (const id of Object.keys(expected)) seen[id] = await isOn(page, id);
    return Object.keys(expected).every((id) => seen[id] === expected[id]);
  }, () => 'the privacy switches ' + when + ' to be ' + JSON.stringify(expected) + ' (they are ' + JSON.stringify(seen) + ')', step);
}

runTest(async () => {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const { browser, page } = await launchChromium();
  // Clicks and reads without a bound of their own wait as long as a step.
  page.setDefaultTimeout(step);
  await usingBrowser(browser, async () => {
    // The mistakes on the way in, on a device of their own.
    const first = await startZunora(appPath, serverURL);
    await page.goto(first.url);
    await enterFromIntro(page, { timeout: step });
    await page.click(sel('EmailLoginButton'), { timeout: step });
    await emailMistakes(page, server);
    await userNameMistakes(page);
    // The page leaves before its app goes: its reconnection attempts are no fault of the next one.
    await page.goto('about:blank');
    await first.app.stop();

    // The newcomer signs up for real by an e-mail code.
    let run = await startZunora(appPath, serverURL);
    const root = run.root;
    await page.goto(run.url);
    await signUpByEmailCode(page, server, newcomer, { timeout: step });
    await page.waitForSelector(sel('MainTabShell'), { timeout: derivation });
    await tapUntilShown(page, 'button.tab:has-text("我的")', meList, 'the Me list', step);

    await riskyOperations(page);

    // The account-security page knows the newcomer by the address the code went to.
    await openFromList(page, sel('MeRow-accountSecurity'), sel('AccountSecurityView'), 'the account security page', step);
    const security = page.locator(sel('AccountSecurityView'));
    await security.filter({ hasText: newcomer.email }).filter({ hasText: '邮箱已验证' }).waitFor({ timeout: step });
    await security.filter({ hasText: '设置登录密码' }).waitFor({ timeout: step });
    await checkPage(page, 'the newcomer\'s account security');
    await back(page);
    await page.locator(meList).waitFor({ timeout: step });

    // Privacy: one switch the server keeps and one of this device turned off; the saving
    // indicator goes once the server has it.
    await expectPrivacy(page, { PrivacyAllowByZunoID: true, PrivacyAllowByQR: true, PrivacyPresence: true }, 'at first');
    await page.click(switchOf('PrivacyAllowByQR'));
    await until(async () => !(await isOn(page, 'PrivacyAllowByQR')) && !(await page.locator(sel('PrivacySaving')).count()),
      'the QR switch saved off', step);
    await page.click(switchOf('PrivacyPresence'));
    await until(async () => !(await isOn(page, 'PrivacyPresence')), 'the presence switch off', step);
    await checkPage(page, 'privacy after changes');
    // The authorised mini programs open from here and lead back.
    await tapUntilShown(page, sel('PrivacyMiniApps'), '.navbar:visible .navtitle:text-is("已授权小程序")', 'the authorised mini programs', step);
    await back(page);
    await page.waitForSelector(sel('PrivacySettingsScreen'), { timeout: step });
    await back(page);
    const changed = { PrivacyAllowByZunoID: true, PrivacyAllowByQR: false, PrivacyPresence: false };
    await expectPrivacy(page, changed, 'after leaving it');
    await page.reload();
    await page.waitForSelector(sel('PrivacySettingsScreen'), { timeout: step });
    await until(async () => !(await isOn(page, 'PrivacyAllowByQR')) && !(await isOn(page, 'PrivacyPresence')),
      'the switches as left after reloading the page', step);
    await back(page);
    await page.locator(meList).waitFor({ timeout: step });

    // Storage: what the cache holds is counted; clearing takes only the cache.
    const leftover = path.join(root, 'cache', 'tmp', 'leftover.bin');
    mkdirSync(path.dirname(leftover), { recursive: true });
    writeFileSync(leftover, Buffer.alloc(300000, 7));
    await openFromList(page, sel('MeRow-storage'), sel('StorageManagementScreen'), 'the storage page', step);
    const summary = page.locator(sel('StorageSummary'));
    const summaryText = async () => ((await summary.textContent()) || '').trim();
    // The Me tab measured before the file was written: the page shows those figures until its own
    // measure is in.
    await until(async () => (await summaryText()).startsWith('本地 ') && cachedBytes(await summaryText()) >= 300000,
      async () => 'the cache holding 300 KB to be counted (it reads ' + (await summaryText()) + ')', step);
    const before = cachedBytes(await summaryText());
    await page.click(sel('StorageClear'));
    await until(async () => cachedBytes(await summaryText()) < before - 250000,
      async () => 'the summary to show the cache cleared (it reads ' + (await summaryText()) + ')', step);
    if (existsSync(leftover)) fail('the cleared cache keeps its file');
    await checkPage(page, 'storage after clearing');

    // A restart of the app: still signed in (the account's data was not the cache's), and the
    // switches as they were left.
    await page.goto('about:blank');
    await run.app.stop();
    run = await startZunora(appPath, serverURL, { root });
    await page.goto(run.url);
    await page.waitForSelector(sel('MainTabShell'), { timeout: derivation });
    await tapUntilShown(page, 'button.tab:has-text("我的")', meList, 'the Me list after the restart', step);
    await expectPrivacy(page, changed, 'after a restart');
  });
});
