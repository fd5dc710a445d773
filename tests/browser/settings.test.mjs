// Settings in Chromium against the development server: Alice signs in, opens her chat with Bob
// and is asked, naming it, before its history would be cleared; she opens the developer options,
// which name the server the app talks to, syncs the endpoint list from the server and tests the
// server's own endpoint; then on the account-security page she sets a new user name and a first
// password, signs out, and signs in again with that user name and password.
// Usage: node settings.test.mjs <zunora> <zuno_dev_server>
import {
  args, checkPage, launchChromium, openFromList, runTest, sel, startDevServer, startZunora, usingBrowser,
} from './lib/harness.mjs';
import { rowOf, textBubble } from './lib/chat.mjs';
import { seededPassphrase, signInByEmailCode, unlockIdentity } from './lib/sign_in.mjs';

const [appPath, serverPath] = args('settings.test.mjs', ['zunora', 'zuno_dev_server']);
const email = 'alice@zunora.test';
const username = 'alice_settings';
const password = 'settings-pass-1';
const step = 60000;

async function click(page, selector) {
  await page.waitForSelector(selector, { timeout: step });
  await page.click(selector);
}

const clickText = (page, text) => page.getByText(text, { exact: true }).last().click({ timeout: step });

// The page allows no evaluated script: the wait goes through a locator.
const waitForText = (page, testId, text) => page.locator(sel(testId)).filter({ hasText: text }).first().waitFor({ timeout: step });

const back = (page) => page.locator('.navbar .back').last().click({ timeout: step });

runTest(async () => {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const documentURL = (await server.waitFor(/Remote endpoint document: (\S+)/, { what: 'the document address' }))[1];
  const { url } = await startZunora(appPath, serverURL, { env: { ZUNO_REMOTE_CONFIG_URL: documentURL } });
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    await page.goto(url);
    await signInByEmailCode(page, server, email, { timeout: step });
    await unlockIdentity(page, await seededPassphrase(server));

    // Clearing the history of the chat opened last asks first, naming the chat; "取消" keeps it.
    await page.click(rowOf('Bob'), { timeout: step });
    await page.waitForSelector(textBubble('你好，Bob！'), { timeout: step });
    await page.click(sel('ChatBackButton'), { timeout: step });
    await click(page, 'button.tab:has-text("我的")');
    await openFromList(page, sel('MeRow-settings'), sel('SettingsRootScreen'), 'the settings', step);
    await clickText(page, '清空当前会话历史');
    const question = '[data-layer="alert"]:has-text("清空与「Bob」的聊天记录？")';
    await page.waitForSelector(question, { timeout: step });
    await checkPage(page, 'the question before clearing a chat');
    await page.click('[data-layer="alert"] button:has-text("取消")');
    await page.waitForSelector(question, { state: 'detached', timeout: step });
    await waitForText(page, 'SettingsRootScreen', 'idle');
    await back(page);

    // Developer options: the current server is the one the app talks to; the list comes from the
    // server's document; its endpoint passes all four checks.
    await openFromList(page, sel('MeRow-developerOptions'), sel('DeveloperOptionsScreen'), 'the developer options', step);
    await waitForText(page, 'DeveloperOptionsScreen', '当前节点环境变量 ZUNO_API_BASE_URL' + serverURL);
    await clickText(page, '从 ' + new URL(documentURL).host + ' 同步节点');
    await waitForText(page, 'DeveloperOptionsScreen', '已同步');
    await clickText(page, '开发服务器');
    await waitForText(page, 'DeveloperOptionsScreen', '当前节点开发服务器');
    await clickText(page, '测试当前节点');
    await waitForText(page, 'DeveloperOptionsScreen', '全部通过');
    await checkPage(page, 'developer options');
    await back(page);

    // Account security: a new user name and a first password.
    await openFromList(page, sel('MeRow-accountSecurity'), sel('AccountSecurityView'), 'the account security page', step);
    await waitForText(page, 'AccountSecurityView', '退出登录');
    await clickText(page, '@用户名');
    await page.getByPlaceholder('小写字母开头，3-30 位').fill(username.toUpperCase());
    await clickText(page, '保存');
    await waitForText(page, 'AccountSecurityView', '@' + username);
    // Alice has no password yet.
    await waitForText(page, 'AccountSecurityView', '设置登录密码');
    await clickText(page, '设置登录密码');
    await page.getByPlaceholder('新密码（8-72 位）').fill(password);
    await page.getByPlaceholder('确认新密码').fill(password);
    await clickText(page, '保存');
    await waitForText(page, 'AccountSecurityView', '修改密码');
    await checkPage(page, 'account security');

    // Signing out returns to the start; the new user name and password sign in.
    await clickText(page, '退出登录');
    await click(page, sel('进入 Zunora'));
    await click(page, sel('EmailLoginButton'));
    await page.fill(sel('CredentialField'), username);
    await page.fill(sel('PasswordField'), password);
    await click(page, sel('PasswordLoginButton'));
    await page.waitForSelector(sel('MainTabShell') + ',' + sel('UnlockIdentityScreen'), { timeout: step });
    if (await page.$(sel('UnlockIdentityScreen'))) await unlockIdentity(page, await seededPassphrase(server));
    await page.waitForSelector(sel('MainTabShell'), { timeout: step });
  });
});
