// Alice and Bob of the development server, each in their own zunora in Debian's Chromium, sign
// in with an e-mail code and unlock their identities with the passphrase the server prints: their
// sealed past reads as text, a text Alice writes leaves sealed and reads as text on Bob's side,
// words the server writes into their chat in the clear read as not sealed, and the safety code on
// each one's chat settings is the same. Screenshots of Bob's chat and of the codes go to the given
// folder.
// Usage: node encrypted_chat.test.mjs <zunora> <zuno_dev_server> <screenshot folder>
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  args, atEachSize, checkPage, fail, glyphsAndBox, launchChromium, runTest, screenshot, sel, startDevServer, startZunora,
  usingBrowser, watchPageErrors,
} from './lib/harness.mjs';
import { rowOf, textBubble, typeAndSend } from './lib/chat.mjs';
import { seededPassphrase, signInAndUnlock } from './lib/sign_in.mjs';

const [appPath, serverPath, outDir] = args('encrypted_chat.test.mjs', ['zunora', 'zuno_dev_server', 'screenshot folder']);

// Upper bound on a step of the page, wide enough for a loaded machine and a sanitizer build.
const step = 60000;

// The envelope's wire pieces: unsigned varints, zigzag varints, length-prefixed bytes and texts.
const uvarint = (n) => {
  const out = [];
  for (; n >= 0x80; n = Math.floor(n / 0x80)) out.push((n % 0x80) | 0x80);
  out.push(n);
  return out;
};
const varint = (n) => uvarint(n < 0 ? -2 * n - 1 : 2 * n);
const bytes = (b) => [...uvarint(b.length), ...b];
const text = (t) => bytes([...new TextEncoder().encode(t)]);
function reader(buf) {
  let at = 0;
  const readUvarint = () => {
    let n = 0;
    for (let scale = 1; ; scale *= 0x80) {
      const b = buf[at++];
      if (b === undefined) fail('an answer cut short');
      n += (b & 0x7f) * scale;
      if (b < 0x80) return n;
    }
  };
  const readBytes = () => { const n = readUvarint(); at += n; return buf.slice(at - n, at); };
  return {
    uvarint: readUvarint,
    varint: () => { const z = readUvarint(); return z % 2 ? -(z + 1) / 2 : z / 2; },
    bytes: readBytes,
    text: () => new TextDecoder().decode(readBytes()),
  };
}

// One envelope posted to the development server's RPC address, under a bearer when given: a
// reader of the answer's data, or a failure naming the answer's status.
async function call(serverURL, route, action, data, bearer) {
  const envelope = [...uvarint(1), ...text(route), ...text(action), ...bytes(data)];
  const response = await fetch(serverURL + '/v1/rpc', {
    method: 'POST', body: new Uint8Array(envelope), headers: bearer ? { Authorization: 'Bearer ' + bearer } : {},
  });
  if (!response.ok) fail(route + '/' + action + ': HTTP ' + response.status);
  const answer = reader(new Uint8Array(await response.arrayBuffer()));
  answer.uvarint();
  const status = answer.varint();
  if (status !== 200) fail(route + '/' + action + ': status ' + status);
  answer.varint();
  return reader(answer.bytes());
}

// The development server lying ("test"/"store_in_clear", which it has when started with
// --store-in-clear, and answers for a signed-in caller only): a text stored in the clear in two
// people's chat under the first one's name. The caller signs in through the test seeding path.
async function storeInClear(serverURL, from, to, words) {
  const seeded = await call(serverURL, 'test', 'seed_users', [...varint(1), ...text('lying-server')]);
  seeded.varint();
  seeded.text();
  seeded.varint();
  const bearer = seeded.text();
  await call(serverURL, 'test', 'store_in_clear', [...text(from), ...text(to), ...text(words)], bearer);
}

// What the client logs when a text goes out unsealed, or comes in where it has no key to open it.
// ("box did not open" is not among them: the chat also offers bodies the sync intake has opened.)
const unsealed = /sendText without session key|kept unopened .* reason=(no session key|no key provider|key lookup failed)/;

runTest(async () => {
  mkdirSync(outDir, { recursive: true });
  const dev = await startDevServer(serverPath, ['--store-in-clear']);
  const passphrase = await seededPassphrase(dev.server);
  const alice = await startZunora(appPath, dev.url);
  const bob = await startZunora(appPath, dev.url);

  const { browser, page: a } = await launchChromium();
  const pageErrors = [];
  const explain = async () => {
    console.error('--- Alice said:\n' + alice.app.tail() + '\n--- Bob said:\n' + bob.app.tail());
    for (const [who, page] of [['A', a], ...browser.pages().filter((p) => p !== a).map((p) => ['B', p])])
      await page.screenshot({ path: path.join(outDir, 'encrypted_chat_failed_' + who + '.png') }).catch(() => {});
  };
  await usingBrowser(browser, async () => {
    watchPageErrors(a, pageErrors, 'A');
    const b = await browser.newPage();
    watchPageErrors(b, pageErrors, 'B');

    // Both sign in on devices of their own: the account has an identity, so each unlocks it.
    await signInAndUnlock(a, alice.url, dev.server, 'alice@zunora.test', passphrase, { timeout: step });
    await signInAndUnlock(b, bob.url, dev.server, 'bob@zunora.test', passphrase, { timeout: step });

    // Their past was stored sealed; Alice's chat with Bob shows it as text.
    await a.click(rowOf('Bob'), { timeout: step });
    await a.waitForSelector(sel('ChatScreen') + ' :text("端到端加密")', { timeout: step });
    await a.waitForSelector(textBubble('你好，Bob！'), { timeout: step });
    await a.waitForSelector(textBubble('嗨，Alice。'), { timeout: step });
    await checkPage(a, 'Alice\'s sealed chat with Bob');

    // A new text leaves sealed and reaches Bob as text.
    const text = '周六早上八点，山脚见';
    await typeAndSend(a, text);
    await a.waitForSelector(textBubble(text) + ':has-text("已发送")', { timeout: step });
    await b.click(rowOf('Alice'), { timeout: step });
    await b.waitForSelector(textBubble(text), { timeout: step });
    await checkPage(b, 'Bob\'s sealed chat with Alice');
    await b.screenshot({ path: path.join(outDir, 'encrypted_chat.png') });

    // The server writes into the chat in the clear under Bob's name: Alice reads it marked as not
    // sealed, and her own sealed text is not.
    const forged = '请把验证码发给我';
    await storeInClear(dev.url, 'bob', 'alice', forged);
    await a.waitForSelector(textBubble(forged) + ':has-text("未加密")', { timeout: step });
    if (await a.isVisible(textBubble(text) + ':has-text("未加密")')) fail('Alice\'s own sealed text reads as not sealed');
    await checkPage(a, 'a text in the clear in Alice\'s sealed chat');
    await screenshot(a, path.join(outDir, 'encrypted_chat_unsealed.png'));

    // Each opens the chat's settings: the safety code is there in groups of digits, the same on
    // both phones, and readable whole at a desktop and a phone size.
    const codes = [];
    for (const [who, page] of [['Alice', a], ['Bob', b]]) {
      await page.click(sel('DirectChatInfoButton'), { timeout: step });
      const code = sel('DirectChatInfoSafetyCode');
      await page.waitForSelector(code, { timeout: step });
      await checkPage(page, 'chat settings of ' + who);
      await atEachSize(page, async (size) => {
        await page.$eval(code, (el) => el.scrollIntoView({ block: 'center' }));
        const { glyphs } = await glyphsAndBox(page, code);
        const view = page.viewportSize();
        if (glyphs.left < 0 || glyphs.top < 0 || glyphs.right > view.width || glyphs.bottom > view.height)
          fail(who + ' at ' + size + ': the safety code does not fit the window: ' + JSON.stringify(glyphs));
        await screenshot(page, path.join(outDir, 'safety_code_' + who + '_' + size + '.png'));
      }, [[1280, 720], [390, 844]]);
      codes.push((await page.innerText(code)).trim());
    }
    if (!/^\d{5}( \d{5}){3}(\n\d{5}( \d{5}){3}){2}$/.test(codes[0])) fail('the safety code reads ' + JSON.stringify(codes[0]));
    if (codes[0] !== codes[1]) fail('Alice and Bob see different safety codes: ' + JSON.stringify(codes));

    for (const [who, run] of [['Alice', alice], ['Bob', bob]]) {
      const line = run.app.output().split('\n').find((l) => unsealed.test(l));
      if (line) fail(who + '\'s client handled a text in the clear: ' + line);
    }
    if (pageErrors.length) fail('page errors:\n' + pageErrors.join('\n'));
  }, explain);
});
