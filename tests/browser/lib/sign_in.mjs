// The e-mail code road of the sign-in screen, with the code read from the development server's output.
import { launchChromium, sel, startDevServer, startZunora, tapUntilShown, usingBrowser } from './harness.mjs';

// Taps "进入 Zunora" on the intro until the sign-in methods show: a page just loaded may not have
// its connection to the app yet, and a tap before it goes nowhere.
export async function enterFromIntro(page, { timeout = 30000 } = {}) {
  await page.waitForSelector(sel('进入 Zunora'), { timeout });
  await tapUntilShown(page, sel('进入 Zunora'), sel('EmailLoginButton'), 'the sign-in methods after tapping "进入 Zunora"', timeout);
}

// From the intro (unless `fromIntro` is false: the methods already show) through the code tab to
// the code's confirmation. `timeout` bounds each step of the page.
export async function signInByEmailCode(page, server, email, { fromIntro = true, timeout = 30000 } = {}) {
  const click = async (id) => {
    await page.waitForSelector(sel(id), { timeout });
    await page.click(sel(id));
  };
  if (fromIntro) await enterFromIntro(page, { timeout });
  await click('EmailLoginButton');
  await page.click('[role="radiogroup"][aria-label="登录方式"] [role="radio"][data-v="邮箱验证码"]', { timeout });
  await page.getByPlaceholder('邮箱').fill(email);
  const sentFrom = server.text.length;
  await click('发送验证码');
  const pattern = new RegExp('e-mail code for ' + email.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ': (\\d{6})');
  const code = (await server.waitFor(pattern, { what: 'the code', from: sentFrom }))[1];
  await page.waitForSelector(sel('OTPDigitCodeField'), { timeout });
  await page.fill(sel('OTPDigitCodeField'), code);
  await click('验证');
}

// The development server's seeded people unlock their identities with the passphrase it prints.
export async function seededPassphrase(server) {
  return (await server.waitFor(/the passphrase that unlocks their identities is (\S+)\):/, { what: 'the seeded passphrase' }))[1];
}

// The unlock screen a device without the account's identity key shows after sign-in, through to
// the main shell. The passphrase derivation can take long on a loaded machine.
export async function unlockIdentity(page, passphrase, { timeout = 30000, derivation = 120000 } = {}) {
  await page.waitForSelector(sel('UnlockIdentityScreen'), { timeout });
  await page.getByPlaceholder('密语').fill(passphrase);
  await page.click(sel('解锁'));
  await page.waitForSelector(sel('MainTabShell'), { timeout: derivation });
}

// At `url`, signed in by e-mail code and the identity unlocked, through to the main shell.
export async function signInAndUnlock(page, url, server, email, passphrase, { timeout = 30000, derivation = 120000 } = {}) {
  await page.goto(url);
  await signInByEmailCode(page, server, email, { timeout });
  await unlockIdentity(page, passphrase, { timeout, derivation });
}

// A newcomer's sign-up from the intro: the e-mail code, a nickname, a passphrase taken with its
// recovery risk and confirmed, up to the tap that makes the identity (the caller waits for what
// follows: its derivation can take long).
export async function signUpByEmailCode(page, server, { email, nickname, passphrase }, { timeout = 30000 } = {}) {
  await signInByEmailCode(page, server, email, { timeout });
  await page.getByPlaceholder('昵称').fill(nickname);
  await page.click(sel('继续'));
  await page.waitForSelector(sel('PassphraseDigitCodeField'), { timeout });
  await page.fill(sel('PassphraseDigitCodeField'), passphrase);
  await page.click(sel('我已了解恢复风险'));
  await page.waitForSelector(sel('已了解恢复风险'), { timeout });
  await page.click(sel('下一步'));
  await page.waitForSelector(sel('ConfirmPassphraseDigitCodeField'), { timeout });
  await page.fill(sel('ConfirmPassphraseDigitCodeField'), passphrase);
  await page.click(sel('确认'));
}

// The development server and one zunora on it, with Alice of the server's world signed in and
// unlocked in Chromium; `body` is handed her page.
export async function asAlice(appPath, serverPath, body, { timeout = 30000 } = {}) {
  const { server, url: serverURL } = await startDevServer(serverPath);
  const { url } = await startZunora(appPath, serverURL);
  const { browser, page } = await launchChromium();
  await usingBrowser(browser, async () => {
    await signInAndUnlock(page, url, server, 'alice@zunora.test', await seededPassphrase(server), { timeout });
    await body(page);
  });
}
